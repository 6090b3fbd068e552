// The two long sleeve-history records, each written by one function that
// both readers call (the kept values' and the plain statements'):
//   - a member-series record {"snapshotDate","symbol","totalValue"};
//   - a trade record {"order_date","symbol","action_type","net_quantity",
//     "weighted_avg_price","num_orders"}.
// Their texts come already written as JSON (json_string), so that a date,
// symbol or action repeated over many records is escaped once.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "commands/sleeve_history.h"
#include "util/json_writer.h"

namespace wendle_finance_lib::commands::sleeve_history {

// `text` as a JSON string.
std::string json_string(std::string_view text);

// `value` is the total value's JSON number.
void write_member_value(portfolio_core::util::JsonWriter& out, std::string_view date, std::string_view symbol,
                        std::string_view value);

void write_trade(portfolio_core::util::JsonWriter& out, std::string_view date, std::string_view symbol,
                 std::string_view action, const TradeFigures& figures);

// Room for one record in a list beside its texts, to reserve a reply up
// front: the keys and punctuation, the comma before it and the longest texts
// its numbers take ("-1.2345678901234567e-308", a 32-bit count).
inline constexpr size_t kSymbolRecordRoom = 41 + 1 + 24;
inline constexpr size_t kTradeRecordRoom = 92 + 1 + 2 * 24 + 11;

}  // namespace wendle_finance_lib::commands::sleeve_history
