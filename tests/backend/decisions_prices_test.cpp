// Price fetching for decisions and the benchmark history, through the
// dispatcher, against a fake chart service on 127.0.0.1.
#include <gtest/gtest.h>

#include "commands/decisions/calendar.h"
#include "market/chart_request.h"
#include "support/app_fixture.h"
#include "support/fake_chart_server.h"

namespace {

using portfolio_core::db::Connection;
using portfolio_core::db::Row;
using wendle_finance_lib::Json;
using wendle_finance_lib::commands::allocation_decisions::format_ymd;
using wendle_finance_lib::commands::allocation_decisions::new_york_today;
using wendle_test::AppFixture;
using wendle_test::AppFixtureOptions;
using wendle_test::FakeChartServer;

// Runs the SQL as one batch on the portfolio database. The ASSERT only leaves this helper, not the
// test, and its message shows the database's text and the SQL.
void run_sql(AppFixture& app, const std::string& sql) {
  auto r = app.portfolio([&](Connection& c) { return c.execute_batch(sql); });
  ASSERT_TRUE(r) << r.error().text() << "\n" << sql;
}

// Gives each row as its columns joined by '|', one line per row. A failed query gives an empty
// string, so the caller's comparison fails instead of the test stopping.
std::string rows(AppFixture& app, const std::string& sql) {
  auto r = app.portfolio([&](Connection& c) {
    return c.query_all(sql, [](const Row& row) -> portfolio_core::db::DbResult<std::string> {
      std::string line;
      for (int i = 0; i < row.column_count(); ++i) {
        auto t = row.get<std::optional<std::string>>(i);
        auto d = row.get<std::optional<double>>(i);
        if (i) line += '|';
        // Text is preferred; otherwise the number goes through Json, so a real 20 prints as "20.0"
        // and COUNT(*) of 3 as "3.0", as the expectations below show. Anything else prints NULL.
        line += t && *t ? **t : d && *d ? Json(**d).dump() : std::string("NULL");
      }
      return line;
    });
  });
  std::string out;
  if (r) {
    for (const auto& l : *r) out += l + "\n";
  }
  return out;
}

// Unix seconds at midnight of the New York day that lies the given number of days from today. The
// bars below sit 52,200 s (14 h 30 min) into such a day.
long long midnight(int days_from_today) {
  return wendle_finance_lib::market::unix_midnight(new_york_today() + std::chrono::days(days_from_today));
}

TEST(FetchCurrentPrice, NormalisesTheSymbolAndStoresTheLastClose) {
  FakeChartServer fake;
  // Two bars, 4 and 2 days back; the later close, 472.25, is the one reported and stored, dated by
  // its bar's day.
  fake.respond(200, wendle_test::chart_body({{midnight(-4) + 52200, 470.5}, {midnight(-2) + 52200, 472.25}}));
  AppFixture app(wendle_test::charts_at(fake.base_url()));
  // Padding and lower case are removed, so the symbol is asked and stored as SPY.
  Json price = app.reply("fetch_current_price", {{"symbol", "  spy "}});
  const std::string day = format_ymd(new_york_today() - std::chrono::days(2));
  EXPECT_EQ(price.dump(), R"({"symbol":"SPY","as_of_date":")" + day + R"(","price":472.25})");
  ASSERT_EQ(fake.requests().size(), 1u);
  // The window runs from midnight 7 days back to midnight tomorrow, with split events asked.
  EXPECT_EQ(fake.requests()[0].target,
            "/v8/finance/chart/SPY?interval=1d&period1=" + std::to_string(midnight(-7)) +
                "&period2=" + std::to_string(midnight(1)) + "&events=split");
  EXPECT_EQ(rows(app, "SELECT symbol, as_of_date, price FROM counterfactual_prices"),
            "SPY|" + day + "|472.25\n");

  // A second close for the same day replaces the first: still one row, now 480.0.
  fake.respond(200, wendle_test::chart_body({{midnight(-2) + 52200, 480.0}}));
  app.reply("fetch_current_price", {{"symbol", "SPY"}});
  EXPECT_EQ(rows(app, "SELECT symbol, as_of_date, price FROM counterfactual_prices"),
            "SPY|" + day + "|480.0\n");

  // A symbol that is blank after trimming fails before any request.
  EXPECT_EQ(app.error("fetch_current_price", {{"symbol", " \t "}}), "symbol required");
  // A bar whose close is null counts as no prices at all.
  fake.respond(200, wendle_test::chart_body({{midnight(-2), std::nullopt}}));
  EXPECT_EQ(app.error("fetch_current_price", {{"symbol", "spy"}}),
            "The price service returned no prices for SPY");
  fake.respond(200, wendle_test::chart_body({{midnight(-2), 1.0}}));
  EXPECT_EQ(app.error("fetch_current_price", {{"symbol", "SPY"}, {"source", "Demo"}}),
            "demo portfolio is read-only");
  // Four requests: the two good fetches, the null close and the demo fetch.
  EXPECT_EQ(fake.requests().size(), 4u);  // none for the blank symbol; the demo fetch is made, then refused
  // The chart error's code is passed on in the message.
  fake.respond(404, R"({"chart":{"result":null,"error":{"code":"Not Found"}}})");
  EXPECT_EQ(app.error("fetch_current_price", {{"symbol", "NOPE"}}), "The price service reported: Not Found");
}

// Only confirmed decisions' sources are attempted. BBB comes from decision 1 and AAA from decision
// 2, once though it has two legs. DDD belongs to a dismissed decision, and CCC is only a
// destination.
TEST(RefreshDecisionSourcePrices, FetchesEveryConfirmedSourceSymbolOnce) {
  FakeChartServer fake;
  AppFixture app(wendle_test::charts_at(fake.base_url()));
  Json empty = app.reply("refresh_decision_source_prices");
  EXPECT_EQ(empty["symbols_attempted"], Json::array());
  EXPECT_EQ(empty["symbols_failed"], Json::array());
  EXPECT_TRUE(fake.requests().empty());

  run_sql(
      app,
      "INSERT INTO transactions (id, order_date, settlement_date, symbol, quantity, price, action_type, "
      "amount, "
      "account_id) VALUES (1,'2024-01-02','2024-01-02','BBB',-1,10,'SELL',10,'X0001'),"
      "(2,'2024-01-03','2024-01-03','AAA',-1,10,'SELL',10,'X0001'),"
      "(3,'2024-01-04','2024-01-04','CCC',1,10,'BUY',-10,'X0001'),"
      "(4,'2024-01-05','2024-01-05','DDD',-1,10,'SELL',10,'X0001'),"
      "(5,'2024-01-06','2024-01-06','AAA',-2,10,'SELL',20,'X0001');"
      "INSERT INTO allocation_decisions (id, account_id, status) VALUES (1,'X0001','confirmed'),"
      "(2,'X0001','confirmed'),(3,'X0001','dismissed');"
      "INSERT INTO allocation_decision_legs (decision_id, transaction_id, role, amount_attributed) VALUES "
      "(1,1,'source',10),(1,3,'destination',10),(2,2,'source',10),(2,5,'source',20),(3,4,'source',10);"
      "INSERT INTO symbols (symbol, description) VALUES ('AAA','a');"
      "INSERT INTO market_data (symbol, current_price) VALUES ('AAA', 1)");
  // A bar of yesterday, served for every target without its own answer.
  const long long bar = midnight(-1) + 52200;
  fake.respond(200, wendle_test::chart_body({{bar, 12.5}}));
  // BBB's window starts at the unix midnight of its first trade day, 2024-01-02 (1704153600). An
  // answer without bars makes it the one failure.
  fake.respond_to("/v8/finance/chart/BBB?interval=1d&period1=1704153600&period2=" +
                      std::to_string(midnight(1)) + "&events=split",
                  200, wendle_test::chart_body({}));
  Json summary = app.reply("refresh_decision_source_prices");
  EXPECT_EQ(summary["symbols_attempted"], Json::array({"AAA", "BBB"}));
  EXPECT_EQ(summary["symbols_succeeded"], Json::array({"AAA"}));
  EXPECT_EQ(summary["symbols_failed"].dump(), R"([["BBB","The price service returned no prices for BBB"]])");
  EXPECT_TRUE(summary["completed_at"].get<std::string>().ends_with("+00:00"));
  // Three requests for two attempted symbols: the third is CCC, asked as decision 1's destination,
  // as its stored price below shows.
  EXPECT_EQ(fake.requests().size(), 3u);
  // Only AAA had a market_data row, so only AAA's current price is updated.
  EXPECT_EQ(rows(app, "SELECT symbol, current_price FROM market_data"), "AAA|12.5\n");
  // The last bar of every answer is kept, the bought CCC's too (its market price is untouched).
  EXPECT_EQ(rows(app, "SELECT symbol, price FROM counterfactual_prices"), "AAA|12.5\nCCC|12.5\n");

  Json demo = app.reply("refresh_decision_source_prices", {{"source", "Demo"}});
  EXPECT_EQ(demo["symbols_attempted"], Json::array());  // the demo database has no decisions
}

// The benchmark's window comes from the portfolio snapshots.
TEST(Benchmark, FetchStoresTheSnapshotSpanAndReportsStatus) {
  FakeChartServer fake;
  AppFixture app(wendle_test::charts_at(fake.base_url()));
  // With no snapshots it fails before any request.
  EXPECT_EQ(app.error("fetch_benchmark_data_cmd"), "No portfolio snapshots found; nothing to fetch.");
  EXPECT_TRUE(fake.requests().empty());

  run_sql(app,
          "INSERT INTO portfolio_snapshots (snapshot_date, total_value, in_market_value, ballast_value, "
          "num_holdings) VALUES ('2024-01-02', 1, 1, 0, 1), ('2024-01-05', 1, 1, 0, 1)");
  // period1 is midnight of the first snapshot day (2024-01-02), and period2 is midnight of the day
  // after the last one (2024-01-06).
  const std::string target = "/v8/finance/chart/%5EGSPC?interval=1d&period1=1704153600&period2=1704499200";
  fake.respond_to(
      target, 200,
      wendle_test::chart_body({{1704205800, 4700.5}, {1704292200, 4705.0}, {1704378600, 4690.25}}));
  // The message gives the snapshot span, while the status gives the bars' own days, ending on
  // 2024-01-04.
  EXPECT_EQ(app.reply("fetch_benchmark_data_cmd"),
            "Fetched and stored 3 S&P 500 daily prices (2024-01-02 to 2024-01-05).");
  EXPECT_EQ(fake.requests().back().target, target);
  EXPECT_EQ(app.reply("get_benchmark_status_cmd", {{"indexSymbol", "^GSPC"}}).dump(),
            R"({"has_data":true,"record_count":3,"earliest_date":"2024-01-02","latest_date":"2024-01-04"})");

  // A new fetch replaces each day's close: 4800.0 and 1.0 overwrite the old values.
  fake.respond_to(target, 200,
                  wendle_test::chart_body({{1704205800, 4800.0}, {1704292200, 4705.0}, {1704378600, 1.0}}));
  app.reply("fetch_benchmark_data_cmd");
  Json series = app.reply("get_benchmark_data_cmd",
                          {{"indexSymbol", "^GSPC"}, {"startDate", "2024-01-03"}, {"endDate", "2024-01-03"}});
  EXPECT_EQ(series.dump(), R"([{"price_date":"2024-01-02","close_price":4800.0},)"
                           R"({"price_date":"2024-01-03","close_price":4705.0},)"
                           R"({"price_date":"2024-01-04","close_price":1.0}])");
  // Still three rows after the second fetch, all named S&P 500 Index.
  EXPECT_EQ(rows(app, "SELECT COUNT(*), MIN(index_name) FROM market_index_history"), "3.0|S&P 500 Index\n");

  // A null close is a reply, not an error, and it stores nothing.
  fake.respond_to(target, 200, wendle_test::chart_body({{1704205800, std::nullopt}}));
  EXPECT_EQ(app.reply("fetch_benchmark_data_cmd"), "Yahoo Finance returned no data for the requested range.");
  fake.respond_to(target, 200, wendle_test::chart_body({{1704205800, 1.0}}));
  // The demo database has no snapshots, so it gets the same error as an empty portfolio.
  EXPECT_EQ(app.error("fetch_benchmark_data_cmd", {{"source", "Demo"}}),
            "No portfolio snapshots found; nothing to fetch.");
  // A non-200 status fails with that status.
  fake.respond_to(target, 502, "<html>down</html>");
  EXPECT_EQ(app.error("fetch_benchmark_data_cmd"), "Yahoo Finance answered HTTP 502");

  // An index with no rows reports nulls and an empty series, not an error.
  EXPECT_EQ(app.reply("get_benchmark_status_cmd", {{"indexSymbol", "^DJI"}}).dump(),
            R"({"has_data":false,"record_count":0,"earliest_date":null,"latest_date":null})");
  EXPECT_EQ(app.reply("get_benchmark_data_cmd", {{"indexSymbol", "^DJI"}}), Json::array());

  run_sql(app,
          "INSERT INTO portfolio_snapshots (snapshot_date, total_value, in_market_value, ballast_value, "
          "num_holdings) VALUES ('2024-1-9x', 1, 1, 0, 1)");
  // As text, '2024-1-9x' sorts after '2024-01-05', so it becomes the max snapshot date and the
  // date parse fails on it.
  EXPECT_EQ(app.error("fetch_benchmark_data_cmd"), "Bad max snapshot date '2024-1-9x': trailing input");
}

// The demo database gets one snapshot, so the fetch reaches the service before the write is
// refused.
TEST(Benchmark, DemoFetchContactsTheServiceThenRefusesTheWrite) {
  FakeChartServer fake;
  AppFixtureOptions o = wendle_test::charts_at(fake.base_url());
  o.demo = [](Connection& c) {
    auto r = c.execute_batch(
        "INSERT INTO portfolio_snapshots (snapshot_date, total_value, in_market_value, "
        "ballast_value, num_holdings) VALUES ('2024-01-02', 1, 1, 0, 1)");
    ASSERT_TRUE(r);
  };
  AppFixture app(o);
  fake.respond(200, wendle_test::chart_body({{1704205800, 1.0}}));
  EXPECT_EQ(app.error("fetch_benchmark_data_cmd", {{"source", "Demo"}}), "demo portfolio is read-only");
  ASSERT_EQ(fake.requests().size(), 1u);
  // With one snapshot, period2 is midnight of the next day, 2024-01-03.
  EXPECT_EQ(fake.requests()[0].target,
            "/v8/finance/chart/%5EGSPC?interval=1d&period1=1704153600&period2=1704240000");
}

// " S1 " is trimmed and matches S1; a null trailing_pe leaves its 20 in place. NOPE has no symbols
// row and fails. S2 gets a new row of nulls. "s1" fails, so matching is by case. total_updated
// counts the entries sent.
TEST(MarketDataUpdates, UpdatesOrInsertsAndCountsFailures) {
  AppFixture app;
  run_sql(app,
          "INSERT INTO symbols (symbol, description) VALUES ('S1','one'), ('S2','two');"
          "INSERT INTO market_data (symbol, trailing_pe, current_price) VALUES ('S1', 20, 10)");
  Json summary = app.reply("update_market_data_fields",
                           {{"updates",
                             {{{"symbol", " S1 "}, {"current_price", 12.5}, {"trailing_pe", nullptr}},
                              {{"symbol", "NOPE"}},
                              {{"symbol", "S2"}},
                              {{"symbol", "s1"}}}}});
  EXPECT_EQ(summary.dump(),
            R"({"total_updated":4,"successful":2,"failed":2,"message":"Updated 2 records, 2 failed"})");
  EXPECT_EQ(
      rows(app, "SELECT symbol, trailing_pe, current_price, trailing_yield FROM market_data ORDER BY symbol"),
      "S1|20.0|12.5|NULL\nS2|NULL|NULL|NULL\n");

  // An empty list gets a message of its own.
  EXPECT_EQ(
      app.reply("update_market_data_fields", {{"updates", Json::array()}}).dump(),
      R"({"total_updated":0,"successful":0,"failed":0,"message":"Successfully updated 0 market data records"})");
  EXPECT_EQ(app.error("update_market_data_fields", {{"updates", Json::array()}, {"source", "Demo"}}),
            "demo portfolio is read-only");
  // An entry without a symbol fails argument parsing for the whole command.
  EXPECT_EQ(app.error("update_market_data_fields", {{"updates", {{{"current_price", 1}}}}}),
            "invalid args `updates` for command `update_market_data_fields`: missing field `symbol`");
}

}  // namespace
