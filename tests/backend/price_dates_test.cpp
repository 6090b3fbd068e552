// The day of a price that a positions file, a lookup file or a hand edit
// sets: the New York trading day of the moment (the day before when before
// the 09:30 open), never UTC's calendar day. The day function over a table
// of instants, then the lookup and the edit through the dispatcher, with the
// application's clock pinned, and the valuation that day gives.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <string>

#include "commands/decisions/calendar.h"
#include "commands/decisions/price_days.h"
#include "commands/price_date.h"
#include "sql_seed.h"
#include "support/app_fixture.h"

namespace {

using wendle_finance_lib::Json;
using wendle_finance_lib::commands::price_date_at;
using wendle_finance_lib::commands::allocation_decisions::format_ymd;
using wendle_finance_lib::commands::allocation_decisions::parse_ymd;
using wendle_finance_lib::commands::allocation_decisions::trading_day;
using wendle_test::AppFixture;
using wendle_test::AppFixtureOptions;

// 2026-12-17 is a Thursday; New York is UTC−5 in December, UTC−4 in June.
constexpr std::time_t kThu2011NewYork = 1797556260;  // 2026-12-18 01:11 UTC
constexpr std::time_t kThu0800NewYork = 1797512400;  // 2026-12-17 13:00 UTC

TEST(PriceDate, IsNewYorksTradingDayOfTheMoment) {
  struct Case {
    const char* moment;
    std::time_t t;
    const char* day;      // the price's day
    const char* trading;  // the trading day it counts for
  };
  const Case cases[] = {
      {"Thu 20:11 New York, Fri 01:11 UTC", kThu2011NewYork, "2026-12-17", "2026-12-17"},
      {"Thu 08:00 New York: before the open", kThu0800NewYork, "2026-12-16", "2026-12-16"},
      {"Thu 09:29:59 New York", 1797517799, "2026-12-16", "2026-12-16"},
      {"Thu 09:30 New York: the open", 1797517800, "2026-12-17", "2026-12-17"},
      {"Sat 14:00 New York", 1797706800, "2026-12-19", "2026-12-18"},
      {"Mon 08:00 New York: Sunday's", 1797858000, "2026-12-20", "2026-12-18"},
      {"Sun 20:00 New York summer time, Mon 00:00 UTC", 1781481600, "2026-06-14", "2026-06-12"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.moment);
    const std::string day = price_date_at(c.t);
    EXPECT_EQ(day, c.day);
    EXPECT_EQ(price_date_at(std::chrono::system_clock::from_time_t(c.t)), c.day);
    EXPECT_EQ(format_ymd(trading_day(*parse_ymd(day))), c.trading);
  }
}

// An application whose clock reads `now` (Unix seconds), which the test moves.
AppFixtureOptions clock_at(const std::atomic<std::time_t>& now) {
  AppFixtureOptions options;
  options.now = [&now] { return std::chrono::system_clock::from_time_t(now.load()); };
  return options;
}

// QLS2 → QLD2: 10 QLS2 sold @ 50 on 12-01 for 500, which bought 5 QLD2 @ 100
// on 12-02. QLS2 is priced 55 on 12-17 (the decisions' price store); QLD2 is
// priced 101 by the lookup or the edit under test.
Json seed_qls2_qld2(AppFixture& app) {
  wendle_test::exec(
      app,
      "INSERT INTO symbols (symbol, description) VALUES ('QLS2', 'Q L S 2'), ('QLD2', 'Q L D 2');"
      "INSERT INTO transactions (id, order_date, settlement_date, symbol, quantity, price, "
      "action_type, amount, account_id) VALUES "
      "(1, '2026-12-01', '2026-12-02', 'QLS2', -10, 50, 'SELL', 500, 'X0001'),"
      "(2, '2026-12-02', '2026-12-03', 'QLD2', 5, 100, 'BUY', -500, 'X0001');"
      "INSERT INTO counterfactual_prices (symbol, as_of_date, price) VALUES ('QLS2', '2026-12-17', 55);");
  Json legs = {{{"transaction_id", 1}, {"role", "source"}, {"amount_attributed", 500}},
               {{"transaction_id", 2}, {"role", "destination"}, {"amount_attributed", 500}}};
  Json input = {{"account_id", "X0001"}, {"idle_start", "2026-12-01"}, {"legs", legs}};
  return app.reply("confirm_allocation_decision", {{"input", input}})["id"];
}

// Both sides at the prices of 12-17: held course 10 × 55 = 550 against
// 5 × 101 = 505: −45, −45 / 550 = −8.18 %.
void expect_valued_on_the_17th(AppFixture& app, const Json& id) {
  Json cf = app.reply("get_counterfactual", {{"decisionId", id}});
  SCOPED_TRACE(cf.dump());
  EXPECT_EQ(cf["valued_on"], "2026-12-17");
  ASSERT_TRUE(cf["decision_delta"].is_number());
  EXPECT_NEAR(cf["actual_value"].get<double>(), 505, 1e-9);
  EXPECT_NEAR(cf["decision_delta"].get<double>(), -45, 1e-9);
  EXPECT_NEAR(cf["decision_delta_percent"].get<double>(), -45.0 / 550 * 100, 1e-9);
}

std::string qld2_price_date(AppFixture& app) {
  return wendle_test::text(app, "SELECT price_date FROM market_data WHERE symbol = 'QLD2'");
}

TEST(PriceDate, ALookupFilesPriceIsOfTheImportsNewYorkDay) {
  std::atomic<std::time_t> now = kThu2011NewYork;
  AppFixture app(clock_at(now));
  Json id = seed_qls2_qld2(app);
  // A row with a yield but no price: the file fills the price (and its day).
  wendle_test::exec(app, "INSERT INTO market_data (symbol, trailing_yield) VALUES ('QLD2', 1.5)");
  auto lookup = app.write("symbols_with_categories.csv",
                          "Symbol,Description,Category,number_of_shares,PE(TTM),Yield (TTM),current_price\n"
                          "QLD2,Q L D 2,U.S. Equity,,,,$101.00\n");
  Json summary = app.reply("enrich_portfolio_with_categories", {{"lookupCsvPath", lookup.string()}});
  EXPECT_EQ(summary["market_data_updated"], 1);
  EXPECT_EQ(qld2_price_date(app), "2026-12-17");  // not the UTC 12-18
  expect_valued_on_the_17th(app, id);
}

TEST(PriceDate, AnEditedPriceIsOfTheEditsNewYorkDay) {
  std::atomic<std::time_t> now = kThu0800NewYork;
  AppFixture app(clock_at(now));
  Json id = seed_qls2_qld2(app);
  auto edit = [&](Json update) {
    Json summary = app.reply("update_market_data_fields", {{"updates", Json::array({update})}});
    EXPECT_EQ(summary["successful"], 1) << summary.dump();
  };
  // Before Thursday's open the edit inserts the row, at Wednesday's day.
  edit({{"symbol", "QLD2"}, {"current_price", 99}});
  EXPECT_EQ(qld2_price_date(app), "2026-12-16");
  // That evening it updates the price and its day; a yield alone keeps both.
  now = kThu2011NewYork;
  edit({{"symbol", "QLD2"}, {"current_price", 101}});
  EXPECT_EQ(qld2_price_date(app), "2026-12-17");
  now = kThu2011NewYork + 3 * 86400;
  edit({{"symbol", "QLD2"}, {"trailing_yield", 1.5}});
  EXPECT_EQ(qld2_price_date(app), "2026-12-17");
  expect_valued_on_the_17th(app, id);
}

}  // namespace
