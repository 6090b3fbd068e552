// Transaction queries end to end: one symbol's trades with and without date
// bounds, the per-day aggregation, the net flows per symbol, strict row
// reading, and the demo source.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "sql_seed.h"
#include "support/app_fixture.h"

namespace {

using wendle_test::AppFixture;
using wendle_test::AppFixtureOptions;
using wendle_test::exec;
using wendle_test::Json;

constexpr const char* kTradesColumns =
    "INSERT INTO transactions (order_date, settlement_date, symbol, description, quantity, price, "
    "action_type,"
    " transaction_type, amount, commission, fees, account_id, account_name) VALUES ";

// AAA: three trades on 2024-03-01 (two buys at different prices, one sell)
// and a buy on 2024-03-05 in a second account. BBB: only a sell.
const std::string kTrades =
    std::string(kTradesColumns) +
    "('2024-03-01', '2024-03-04', 'AAA', 'ALPHA', 10, 100, 'BUY', 'Cash', -1000, 0, 0, "
    "'Z12345678', NULL),"
    "('2024-03-01', '2024-03-04', 'AAA', 'ALPHA', 30, 200, 'BUY', 'Cash', -6000, 0, 0, "
    "'Z12345678', NULL),"
    "('2024-03-01', '2024-03-04', 'AAA', 'ALPHA', -5, 210, 'SELL', 'Cash', 1050, 0, 0, "
    "'Z12345678', NULL),"
    "('2024-03-05', '2024-03-07', 'AAA', 'ALPHA', 1, 300, 'BUY', 'Margin', -300, 1.5, 0.25, "
    "'Y87654321', 'Joint'),"
    "('2024-03-02', '2024-03-04', 'BBB', 'BETA', -4, 50, 'SELL', 'Cash', 200, 0, 0, "
    "'Z12345678', NULL);";

TEST(TransactionQueries, TradesOfOneSymbolWithAndWithoutBounds) {
  AppFixture app;
  exec(app, kTrades);

  struct Case {
    Json args;
    std::vector<std::string> dates;  // order dates of the answer, in order
  };
  const Case cases[] = {
      {{{"symbol", "AAA"}}, {"2024-03-05", "2024-03-01", "2024-03-01", "2024-03-01"}},
      {{{"symbol", "AAA"}, {"startDate", "2024-03-01"}, {"endDate", "2024-03-01"}},
       {"2024-03-01", "2024-03-01", "2024-03-01"}},
      {{{"symbol", "AAA"}, {"startDate", "2024-03-02"}}, {"2024-03-05"}},
      {{{"symbol", "AAA"}, {"endDate", "2024-03-04"}, {"startDate", nullptr}},
       {"2024-03-01", "2024-03-01", "2024-03-01"}},
      {{{"symbol", "AAA"}, {"startDate", ""}}, {"2024-03-05", "2024-03-01", "2024-03-01", "2024-03-01"}},
      {{{"symbol", "AAA"}, {"endDate", ""}}, {}},
      {{{"symbol", "aaa"}}, {}},  // bound as sent, no case folding
      {{{"symbol", " AAA"}}, {}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> dates;
    for (const Json& t : app.reply("get_transactions_for_symbol", c.args)) dates.push_back(t["order_date"]);
    EXPECT_EQ(dates, c.dates) << c.args.dump();
  }

  Json newest = app.reply("get_transactions_for_symbol", {{"symbol", "AAA"}})[0];
  EXPECT_EQ(
      newest.dump(),
      R"({"order_date":"2024-03-05","settlement_date":"2024-03-07","symbol":"AAA","description":"ALPHA",)"
      R"("action_type":"BUY","quantity":1.0,"price":300.0,"transaction_type":"Margin","amount":-300.0,)"
      R"("commission":1.5,"fees":0.25,"account_id":"Y87654321","account_name":"Joint"})");
  EXPECT_EQ(app.reply("get_transactions_for_symbol", {{"symbol", "BBB"}})[0]["quantity"], -4.0);

  // A NULL where the record needs a number fails the whole list.
  exec(app, "UPDATE transactions SET amount = NULL WHERE symbol = 'BBB'");
  EXPECT_EQ(app.error("get_transactions_for_symbol", {{"symbol", "BBB"}}),
            "database error: Invalid column type Null at index: 8, name: amount");
}

TEST(TransactionQueries, AggregatesAndNetFlows) {
  AppFixture app;
  exec(app, kTrades);

  Json groups = app.reply("get_aggregated_transactions_for_symbol", {{"symbol", "AAA"}});
  ASSERT_EQ(groups.size(), 3u);
  // The buy and sell groups of one date come in no defined order.
  std::vector<std::string> first_day = {groups[0].dump(), groups[1].dump()};
  std::sort(first_day.begin(), first_day.end());
  EXPECT_EQ(first_day[0],
            R"({"order_date":"2024-03-01","symbol":"AAA","action_type":"BUY","net_quantity":40.0,)"
            R"("weighted_avg_price":175.0,"num_orders":2})");
  EXPECT_EQ(first_day[1],
            R"({"order_date":"2024-03-01","symbol":"AAA","action_type":"SELL","net_quantity":5.0,)"
            R"("weighted_avg_price":210.0,"num_orders":1})");
  EXPECT_EQ(groups[2]["order_date"], "2024-03-05");
  EXPECT_EQ(
      app.reply("get_aggregated_transactions_for_symbol", {{"symbol", "AAA"}, {"startDate", "2024-03-02"}})
          .size(),
      1u);

  Json flows = app.reply("get_net_flows_by_symbol", {{"startDate", "2024-03-01"}, {"endDate", "2024-03-31"}});
  std::vector<std::string> rows;
  for (const Json& f : flows) rows.push_back(f.dump());
  std::sort(rows.begin(), rows.end());  // no defined order
  EXPECT_EQ(rows, (std::vector<std::string>{
                      R"({"symbol":"AAA","buyCost":7300.0,"sellProceeds":1050.0,"netQuantity":36.0})",
                      R"({"symbol":"BBB","buyCost":0.0,"sellProceeds":200.0,"netQuantity":-4.0})"}));
  EXPECT_EQ(
      app.reply("get_net_flows_by_symbol", {{"startDate", "2024-03-03"}, {"endDate", "2024-03-31"}}).size(),
      1u);
  EXPECT_EQ(
      app.error("get_net_flows_by_symbol", {{"startDate", "2024-03-01"}}),
      "invalid args `endDate` for command `get_net_flows_by_symbol`: command get_net_flows_by_symbol missing "
      "required key endDate");
}

// A day and side whose average price is no finite number reads 0 in both
// lists of days, the symbol's and the sleeve's, so one such day cannot make
// either list unreadable; the quantity is answered as summed. The sleeve's
// days come from the statement where a member has an infinite price, and
// from the trades the connection keeps where all are finite.
TEST(TransactionQueries, ADayWhoseAverageIsNoNumberReadsZero) {
  struct Case {
    const char* symbol;
    std::vector<std::pair<const char*, const char*>> trades;  // quantity, price; one day, buys
    Json net_quantity;
    double average;
  };
  const Case cases[] = {
      {"ZERO", {{"0", "50"}}, 0.0, 0.0},                          // 0 x 50 / 0: NULL in SQL
      {"BIG", {{"1e308", "1"}, {"1e308", "1"}}, nullptr, 0.0},    // 1e308 + 1e308 = inf (null), over inf
      {"NEG", {{"-1e308", "1"}, {"-1e308", "1"}}, nullptr, 0.0},  // |-1e308| + |-1e308| = inf (null)
      {"HUGE", {{"1e308", "10"}}, 1e308, 0.0},                    // 1e308 x 10 = inf, over 1e308
      {"PLAIN", {{"10", "100"}, {"30", "200"}}, 40.0, 175.0},     // (1,000 + 6,000) / 40 = 175
      {"INF", {{"1", "9e999"}, {"1", "-9e999"}}, 2.0, 0.0},       // (inf - inf) / 2
  };
  AppFixture app;
  std::string seed = "INSERT INTO sleeves (sleeve_id, name) VALUES ('all', 'All'), ('finite', 'Finite');";
  for (const Case& c : cases) {
    const std::string symbol = c.symbol;
    seed += "INSERT INTO symbols (symbol, description) VALUES ('" + symbol + "', 'x');";
    seed += "INSERT INTO sleeve_symbols (sleeve_id, symbol) VALUES ('all', '" + symbol + "');";
    int account = 0;
    for (const auto& [quantity, price] : c.trades)
      seed += std::string(kTradesColumns) + "('2024-03-01', '2024-03-04', '" + symbol + "', 'X', " +
              quantity + ", " + price + ", 'BUY', 'Cash', 0, 0, 0, 'Z" + std::to_string(++account) +
              "', NULL);";
  }
  // A symbol belongs to one sleeve: the finite sleeve gets copies.
  seed +=
      "INSERT INTO symbols (symbol, description) SELECT symbol || '.F', 'x' FROM symbols;"
      "INSERT INTO sleeve_symbols (sleeve_id, symbol) SELECT 'finite', symbol || '.F' FROM sleeve_symbols "
      "WHERE symbol <> 'INF';"
      "INSERT INTO transactions (order_date, settlement_date, symbol, description, quantity, price, "
      "action_type, transaction_type, amount, commission, fees, account_id) SELECT order_date, "
      "settlement_date, symbol || '.F', description, quantity, price, action_type, transaction_type, amount, "
      "commission, fees, account_id FROM transactions;";
  exec(app, seed);
  auto check = [](const Json& day, const Case& c) {
    EXPECT_EQ(day["net_quantity"].dump(), c.net_quantity.dump());  // as the page reads it
    EXPECT_EQ(day["weighted_avg_price"], c.average) << day.dump();
    EXPECT_EQ(day["num_orders"], c.trades.size()) << day.dump();
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.symbol);
    const Json days = app.reply("get_aggregated_transactions_for_symbol", {{"symbol", c.symbol}});
    ASSERT_EQ(days.size(), 1u);
    check(days[0], c);
  }
  for (const char* sleeve : {"all", "finite"}) {
    const Json days = app.reply("get_sleeve_transactions", {{"sleeveId", sleeve}});
    for (const Case& c : cases) {
      const std::string symbol = std::string(c.symbol) + (std::string(sleeve) == "finite" ? ".F" : "");
      if (symbol == "INF.F") continue;
      SCOPED_TRACE(symbol);
      auto day = std::find_if(days.begin(), days.end(), [&](const Json& d) { return d["symbol"] == symbol; });
      ASSERT_NE(day, days.end()) << days.dump();
      check(*day, c);
    }
  }
}

TEST(TransactionQueries, DemoSourceReadsTheDemoDatabase) {
  AppFixtureOptions options;
  options.demo = [](portfolio_core::db::Connection& c) {
    exec(c, std::string(kTradesColumns) +
                "('2023-06-01', '2023-06-03', 'AAA', 'DEMO', 2, 10, 'BUY', 'Cash', -20, 0, 0, 'Z00000001', "
                "NULL)");
  };
  AppFixture app(options);
  exec(app, kTrades);
  Json demo = app.reply("get_transactions_for_symbol", {{"symbol", "AAA"}, {"source", "Demo"}});
  ASSERT_EQ(demo.size(), 1u);
  EXPECT_EQ(demo[0]["description"], "DEMO");
  EXPECT_EQ(
      app.reply("get_aggregated_transactions_for_symbol", {{"symbol", "AAA"}, {"source", "Demo"}}).size(),
      1u);
  EXPECT_EQ(app.reply("get_net_flows_by_symbol",
                      {{"startDate", "2023-01-01"}, {"endDate", "2023-12-31"}, {"source", "Demo"}})
                .size(),
            1u);
}

}  // namespace
