// The room the long sleeve-history replies reserve per record: a record at
// its longest (every number at its longest text) fits in it beside its
// texts, the first of a list as well as one after a comma.
#include "commands/sleeve_history_records.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

namespace {

namespace history = wendle_finance_lib::commands::sleeve_history;
using portfolio_core::util::JsonWriter;

// The longest text a double takes ("-1.2345678901234567e-308", 24 bytes).
constexpr double kLongestNumber = -1.2345678901234567e-308;

std::string number_text(double d) {
  std::string out;
  portfolio_core::util::append_json_number(out, d);
  return out;
}

TEST(SleeveHistoryRecords, TheLongestRecordsFitTheirRoom) {
  ASSERT_EQ(number_text(kLongestNumber).size(), 24u);
  const std::string date = history::json_string("2024-01-02"), symbol = history::json_string("BRK.B"),
                    action = history::json_string("SELL");
  const std::string value = number_text(kLongestNumber);
  const history::TradeFigures figures{kLongestNumber, kLongestNumber, std::numeric_limits<int32_t>::min()};
  for (size_t records : {1u, 2u, 5u}) {
    JsonWriter members, trades;
    members.begin_array();
    trades.begin_array();
    for (size_t i = 0; i < records; ++i) {
      history::write_member_value(members, date, symbol, value);
      history::write_trade(trades, date, symbol, action, figures);
    }
    members.end_array();
    trades.end_array();
    const std::string member_text = std::move(members).finish().text,
                      trade_text = std::move(trades).finish().text;
    EXPECT_LE(member_text.size(), 2 + records * (history::kSymbolRecordRoom + date.size() + symbol.size()))
        << member_text;
    EXPECT_LE(trade_text.size(),
              2 + records * (history::kTradeRecordRoom + date.size() + symbol.size() + action.size()))
        << trade_text;
  }
}

}  // namespace
