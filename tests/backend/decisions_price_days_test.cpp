// A decision's two sides valued on one footing: each leg's shares are counted
// by the splits after its trade day and up to the day of the price it is
// valued with (a close's date, a positions file's date, the day a lookup
// file or an edit set the price). Through the dispatcher, against a fake
// chart service on 127.0.0.1; every fixture is written by the test, its days
// counted from today (UTC).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "commands/decisions/price_days.h"
#include "decision_chart_fixtures.h"

namespace {

using wendle_finance_lib::Json;
using wendle_finance_lib::commands::allocation_decisions::trading_day;
using wendle_test::AppFixture;
using wendle_test::FakeChartServer;
using wendle_test::decisions::today;
using namespace wendle_test::decisions;

constexpr const char* kLookupHeader =
    "Symbol,Description,Category,number_of_shares,PE(TTM),Yield (TTM),current_price\n";

struct Case {
  const char* name;
  std::vector<Trade> trades;
  std::vector<Leg> legs;
  const char* type;
  const char* positions;  // data rows of a positions file, or none
  int positions_day;
  const char* lookup;  // data rows of a lookup file, or none
  std::vector<Answer> answers;
  const char* fetched;  // the symbol of "Fetch <symbol> price", or none for "Refresh now"
  std::vector<std::string> asked;
  double counterfactual;  // C, by hand
  double actual;          // A, by hand
};

// Days from today: -23 stands for 11-24 when today is 12-17, as in the cases
// reported; each price's day is noted beside it.
const Case kCases[] = {
    {"a purchase valued by a positions file dated before the destination's split",
     // Sold 60 SRC3 for 6,000 on 11-24, bought 50 DSTY @ 120 on 11-25; the
     // file of 12-01 holds DSTY at 120; DSTY split 2:1 on 12-10; "Refresh now".
     {{1, -23, "SRC3", "SELL", -60, 100, 6000}, {2, -22, "DSTY", "BUY", 50, 120, -6000}},
     {{1, "source", 6000}, {2, "destination", 6000}},
     "security",
     "X0001,DSTY,Dest Y,50,$120.00,\"$6,000.00\",\"$6,000.00\",$0.00,0.00%\n",
     -16,
     nullptr,
     {{"SRC3", -23, 102, {}}, {"DSTY", -22, 60, {{-7, 2, 1}}}},
     nullptr,
     {"SRC3", "DSTY"},
     // C = 60 × 102 = 6,120 (yesterday's close, no split).
     6120,
     // A = 50 × 120 = 6,000: the 12-10 split is after the file's 12-01.
     // Δ = 6,000 − 6,120 = −120, −120 / 6,120 = −1.96 %.
     6000},
    {"a held source and destination valued on the day of the fetch's closes, not the file's",
     // 10 HSRC sold on 11-20 for 1,200 that bought 10 HDST @ 120; the file of
     // 12-01 holds both at 120; HSRC split 2:1 on 12-10; "Fetch HSRC price"
     // (close 61), which asks HDST too (close 120).
     {{1, -27, "HSRC", "SELL", -10, 120, 1200}, {2, -27, "HDST", "BUY", 10, 120, -1200}},
     {{1, "source", 1200}, {2, "destination", 1200}},
     "security",
     "X0001,HSRC,Held Source,20,$120.00,\"$2,400.00\",\"$2,400.00\",$0.00,0.00%\n"
     "X0001,HDST,Held Dest,10,$120.00,\"$1,200.00\",\"$1,200.00\",$0.00,0.00%\n",
     -16,
     nullptr,
     {{"HSRC", -27, 61, {{-7, 2, 1}}}, {"HDST", -27, 120, {}}},
     "HSRC",
     {"HSRC", "HDST"},
     // Both on yesterday's closes: C = 10 × 2 × 61 = 1,220 (the split is
     // before that day).
     1220,
     // A = 10 × 120 = 1,200; Δ −20, −1.64 %.
     1200},
    {"fetching a source's price asks the bought symbol's splits too",
     // 80 QOLD sold on 11-02 for 8,200 (7,950 attributed), bought 75 QNEW @ 106
     // on 11-05; QOLD 4:1 on 11-16 (close 27.50), QNEW 2:1 on 11-30; the file
     // of 12-05 holds 150 QNEW @ 54; "Fetch QOLD price" only.
     {{1, -45, "QOLD", "SELL", -80, 102.5, 8200}, {2, -42, "QNEW", "BUY", 75, 106, -7950}},
     {{1, "source", 7950}, {2, "destination", 7950}},
     "security",
     "X0001,QNEW,Q New,150,$54.00,\"$8,100.00\",\"$7,950.00\",$150.00,1.89%\n",
     -12,
     nullptr,
     {{"QOLD", -45, 27.50, {{-31, 4, 1}}}, {"QNEW", -42, 54, {{-17, 2, 1}}}},
     "QOLD",
     {"QOLD", "QNEW"},
     // C = 80 × 7,950 / 8,200 × 4 × 27.50 = 77.561 × 110 = 8,531.71.
     80.0 * 7950 / 8200 * 4 * 27.50,
     // A = 75 × 2 × 54 = 8,100: the 11-30 split is before the file's 12-05.
     // Δ = 8,100 − 8,531.71 = −431.71, −431.71 / 8,531.71 = −5.06 %.
     8100},
    {"a held source valued at its newest price, the fetch's close after its split",
     // 10 HELD sold for 1,200 on 11-20 and kept in cash; HELD split 2:1 on
     // 11-27; the file of 12-01 holds it at 61, the fetch's close is 60.
     {{1, -27, "HELD", "SELL", -10, 120, 1200}},
     {{1, "source", 1200}},
     "cash",
     "X0001,HELD,Held,20,$61.00,\"$1,220.00\",\"$2,400.00\",-$1180.00,-49.17%\n",
     -16,
     nullptr,
     {{"HELD", -27, 60, {{-20, 2, 1}}}},
     "HELD",
     {"HELD"},
     // C = 10 × 2 × 60 = 1,200.
     1200,
     // A = the 1,200 kept.
     1200},
    {"a destination bought after its split, priced by an older file, is asked from the file's day",
     // 10 SRCZ sold on 12-11 for 1,000 that bought 20 DSTZ @ 50 on 12-12, after
     // DSTZ's 2:1 of 12-10; the file of 12-01 still holds DSTZ at 100, so
     // DSTZ's splits are asked from 12-01.
     {{1, -6, "SRCZ", "SELL", -10, 100, 1000}, {2, -5, "DSTZ", "BUY", 20, 50, -1000}},
     {{1, "source", 1000}, {2, "destination", 1000}},
     "security",
     "X0001,DSTZ,Dest Z,5,$100.00,$500.00,$500.00,$0.00,0.00%\n",
     -16,
     nullptr,
     {{"SRCZ", -6, 100, {}}, {"DSTZ", -5, 50, {{-7, 2, 1}}}},
     nullptr,
     {"SRCZ", "DSTZ"},
     // Both on yesterday's closes: C = 10 × 100 = 1,000.
     1000,
     // A = 20 × 50 = 1,000 (the split is before the trade).
     1000},
    {"a lookup-file price is of the day it was written",
     // 10 LSRC sold for 600 on 11-17 that bought 15 LKP @ 40 the same day; LKP
     // split 2:1 on 12-07; a lookup file gives LKP's price, 21, today.
     {{1, -30, "LSRC", "SELL", -10, 60, 600}, {2, -30, "LKP", "BUY", 15, 40, -600}},
     {{1, "source", 600}, {2, "destination", 600}},
     "security",
     nullptr,
     0,
     "LKP,Lookup Fund,U.S. Equity,,,,$21.00\n",
     {{"LSRC", -30, 55, {}}, {"LKP", -30, 21, {{-10, 2, 1}}}},
     nullptr,
     {"LSRC", "LKP"},
     // C = 10 × 55 = 550.
     550,
     // A = 15 × 2 × 21 = 630.
     630},
    {"a split whose ratio is no finite number is passed over",
     // 10 NFN sold for 1,000 on 11-17 and kept in cash; the service lists a
     // 2:1 on 12-01 and two entries whose ratios divide to infinity and to 0.
     {{1, -30, "NFN", "SELL", -10, 100, 1000}},
     {{1, "source", 1000}},
     "cash",
     nullptr,
     0,
     nullptr,
     {{"NFN", -30, 52, {{-16, 2, 1}, {-12, 1e308, 1e-308}, {-9, 1e-300, 1e300}}}},
     "NFN",
     {"NFN"},
     // C = 10 × 2 × 52 = 1,040.
     1040,
     // A = the 1,000 kept.
     1000},
};

TEST(DecisionPriceDays, EachLegCountsTheSplitsUpToItsPricesDay) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    FakeChartServer fake;
    AppFixture app(wendle_test::charts_at(fake.base_url()));
    for (const Trade& t : c.trades) insert_trade(app, t);
    Json id = confirm(app, c.legs, c.type);
    if (c.positions) import_positions(app, c.positions, c.positions_day);
    if (c.lookup) {
      wendle_test::exec(app, "INSERT INTO symbols (symbol, description) VALUES ('LKP', 'Lookup Fund')");
      auto lookup = app.write("lookup.csv", std::string(kLookupHeader) + c.lookup);
      app.reply("enrich_portfolio_with_categories", {{"lookupCsvPath", lookup.string()}});
    }
    // A symbol's range starts at its first trade, or at its file price's
    // day when that is earlier (and never later than a week ago).
    auto asked_target = [&](const Answer& a) {
      auto from = today() + std::chrono::days(std::min(a.first_trade_day, -kWindowDays));
      const bool in_file = c.positions && std::string(c.positions).find(std::string(",") + a.symbol + ",") !=
                                              std::string::npos;
      if (in_file) from = std::min(from, trading_day(today() + std::chrono::days(c.positions_day)));
      return target_from(a.symbol, from);
    };
    for (const Answer& a : c.answers) fake.respond_to(asked_target(a), 200, answer_body(a));

    const size_t before = fake.requests().size();  // none: a confirmation sends no request
    if (c.fetched) {
      Json price = app.reply("fetch_current_price", {{"symbol", c.fetched}});
      // Its own reply is as it always was.
      EXPECT_EQ(price["symbol"], c.fetched);
      EXPECT_EQ(price["as_of_date"], day(-1));
    } else {
      Json summary = app.reply("refresh_decision_source_prices");
      EXPECT_EQ(summary["symbols_failed"], Json::array()) << summary.dump();
    }
    std::vector<std::string> asked = targets_since(fake, before);
    std::vector<std::string> expected_asked;
    for (const std::string& s : c.asked) {
      auto a =
          std::find_if(c.answers.begin(), c.answers.end(), [&](const Answer& x) { return s == x.symbol; });
      expected_asked.push_back(asked_target(*a));
    }
    // Side by side: in no fixed order.
    std::sort(asked.begin(), asked.end());
    std::sort(expected_asked.begin(), expected_asked.end());
    EXPECT_EQ(asked, expected_asked);

    Json cf = app.reply("get_counterfactual", {{"decisionId", id}});
    ASSERT_TRUE(cf["actual_value"].is_number()) << cf.dump();
    ASSERT_TRUE(cf["decision_delta"].is_number()) << cf.dump();
    double c_total = 0;
    for (const Json& s : cf["sources"]) c_total += s["counterfactual_value"].get<double>();
    EXPECT_NEAR(c_total, c.counterfactual, 1e-9);
    EXPECT_NEAR(cf["actual_value"].get<double>(), c.actual, 1e-9);
    EXPECT_NEAR(cf["decision_delta"].get<double>(), c.actual - c.counterfactual, 1e-9);
    EXPECT_NEAR(cf["decision_delta_percent"].get<double>(),
                (c.actual - c.counterfactual) / c.counterfactual * 100, 1e-9);
  }
}

// Each writer of market_data's price writes its day with it: a positions
// file its date (a row without a price no day), the lookup enrichment and an
// edit today, the refresh the close's date; an edit of the yields alone
// leaves the day.
TEST(DecisionPriceDays, EachWriterOfAPriceWritesItsDay) {
  FakeChartServer fake;
  wendle_test::AppFixtureOptions options = wendle_test::charts_at(fake.base_url());
  // The lookup and the edit act at 18:00 UTC today: 13:00 or 14:00 in New
  // York, after the open, so their prices are of today (day 0).
  options.now = [] {
    return std::chrono::system_clock::time_point(std::chrono::seconds(midnight(0) + 18 * 3600));
  };
  AppFixture app(options);
  const std::string written = day(0);
  auto price_days = [&] {
    return wendle_test::dump(app,
                             "SELECT symbol, current_price, coalesce(price_date, 'none') FROM market_data "
                             "ORDER BY symbol");
  };
  import_positions(app,
                   "X0001,AAA,Alpha,10,$50.00,$500.00,$400.00,$100.00,25.00%\n"
                   "X0001,BBB,Beta,10,,$300.00,$300.00,$0.00,0.00%\n"
                   "X0001,CCC,Gamma,1,$7.00,$7.00,$7.00,$0.00,0.00%\n"
                   "X0001,SRC,Sold,1,$9.00,$9.00,$9.00,$0.00,0.00%\n",
                   -16);
  EXPECT_EQ(price_days(),
            "AAA|50|" + day(-16) + "\nBBB|null|none\nCCC|7|" + day(-16) + "\nSRC|9|" + day(-16) + "\n");

  // An older file does not replace the present: its prices and days stay.
  import_positions(app, "X0001,AAA,Alpha,10,$40.00,$400.00,$400.00,$0.00,0.00%\n", -20);
  auto lookup = app.write("lookup.csv", std::string(kLookupHeader) +
                                            "AAA,Alpha,Equity,,,,$51.00\n"
                                            "BBB,Beta,Equity,,,,$30.00\n");
  app.reply("enrich_portfolio_with_categories", {{"lookupCsvPath", lookup.string()}});
  EXPECT_EQ(price_days(), "AAA|50|" + day(-16) + "\nBBB|30|" + written + "\nCCC|7|" + day(-16) + "\nSRC|9|" +
                              day(-16) + "\n");

  Json edits = Json::array(
      {{{"symbol", "CCC"}, {"current_price", 8.0}}, {{"symbol", "AAA"}, {"trailing_yield", 1.5}}});
  EXPECT_EQ(app.reply("update_market_data_fields", {{"updates", edits}})["successful"], 2);
  EXPECT_EQ(price_days(), "AAA|50|" + day(-16) + "\nBBB|30|" + written + "\nCCC|8|" + written + "\nSRC|9|" +
                              day(-16) + "\n");

  // SRC is sold in a confirmed decision and still held: the refresh writes its close and the close's day.
  insert_trade(app, {1, -30, "SRC", "SELL", -1, 9, 9});
  confirm(app, {{1, "source", 9}}, "cash");
  fake.respond_to(target("SRC", -30), 200, answer_body({"SRC", -30, 9.5, {}}));
  app.reply("refresh_decision_source_prices");
  EXPECT_EQ(price_days(), "AAA|50|" + day(-16) + "\nBBB|30|" + written + "\nCCC|8|" + written + "\nSRC|9.5|" +
                              day(-1) + "\n");
}

// Asking the other symbols of a decision for their splits changes nothing
// when one of them fails, nor the fetched symbol's reply; a symbol in no
// confirmed decision with the fetched one is not asked.
TEST(DecisionPriceDays, AFailedSplitsRequestLeavesThatSymbolAsItWas) {
  FakeChartServer fake;
  AppFixture app(wendle_test::charts_at(fake.base_url()));
  for (const Trade& t : std::vector<Trade>{{1, -30, "FSRC", "SELL", -10, 100, 1000},
                                           {2, -29, "FOK", "BUY", 5, 100, -500},
                                           {3, -29, "FBAD", "BUY", 5, 100, -500},
                                           {4, -20, "OTHER", "SELL", -1, 10, 10}})
    insert_trade(app, t);
  confirm(app, {{1, "source", 1000}, {2, "destination", 500}, {3, "destination", 500}}, "security");
  confirm(app, {{4, "source", 10}}, "cash");
  wendle_test::exec(app,
                    "INSERT INTO price_splits (symbol, split_date, numerator, denominator) VALUES "
                    "('FBAD', '" +
                        day(-25) + "', 3, 1)");
  fake.respond_to(target("FSRC", -30), 200, answer_body({"FSRC", -30, 101, {}}));
  fake.respond_to(target("FOK", -29), 200, answer_body({"FOK", -29, 50, {{-15, 2, 1}}}));
  fake.respond_to(target("FBAD", -29), 503, "<html>busy</html>");

  const size_t before = fake.requests().size();  // the confirmations' own requests
  Json price = app.reply("fetch_current_price", {{"symbol", "fsrc"}});
  EXPECT_EQ(price.dump(), R"({"symbol":"FSRC","as_of_date":")" + day(-1) + R"(","price":101.0})");
  // The fetched symbol first, then the others side by side, in either order.
  std::vector<std::string> asked = targets_since(fake, before);
  ASSERT_EQ(asked.size(), 3u);
  std::sort(asked.begin() + 1, asked.end());
  EXPECT_EQ(asked, (std::vector<std::string>{target("FSRC", -30), target("FBAD", -29), target("FOK", -29)}));
  EXPECT_EQ(wendle_test::dump(app, "SELECT symbol, split_date, numerator FROM price_splits ORDER BY symbol"),
            "FBAD|" + day(-25) + "|3\nFOK|" + day(-15) + "|2\n");
  // The last bar of each answer is kept (FBAD got none).
  EXPECT_EQ(wendle_test::text(app, "SELECT group_concat(symbol) FROM counterfactual_prices"), "FOK,FSRC");
}

// A split stored before its ratio was checked, whose ratio divides to
// infinity, counts for nothing; the row stays.
TEST(DecisionPriceDays, AStoredSplitWithoutAFiniteRatioCountsForNothing) {
  AppFixture app;
  insert_trade(app, {1, -30, "NFS", "SELL", -10, 100, 1000});
  Json id = confirm(app, {{1, "source", 1000}}, "cash");
  wendle_test::exec(app,
                    "INSERT INTO price_splits (symbol, split_date, numerator, denominator) VALUES "
                    "('NFS', '" +
                        day(-20) + "', 1e308, 1e-308), ('NFS', '" + day(-10) +
                        "', 3, 2);"
                        "INSERT INTO counterfactual_prices (symbol, as_of_date, price) VALUES ('NFS', '" +
                        day(-1) + "', 40)");
  Json cf = app.reply("get_counterfactual", {{"decisionId", id}});
  // 10 × 3 / 2 × 40 = 600.
  EXPECT_EQ(cf["sources"][0]["split_factor"].dump(), "1.5");
  EXPECT_EQ(cf["sources"][0]["counterfactual_value"].dump(), "600.0");
  EXPECT_EQ(wendle_test::scalar(app, "SELECT count(*) FROM price_splits"), 2);
}

// A market price stored without its day (before the column, or by a demo
// database of an older version that lacks it) counts every later split.
TEST(DecisionPriceDays, AMarketPriceWithoutItsDayCountsEverySplit) {
  wendle_test::AppFixtureOptions o;
  o.demo = [](portfolio_core::db::Connection& c) {
    wendle_test::exec(c,
                      "ALTER TABLE market_data DROP COLUMN price_date;"
                      "INSERT INTO transactions (id, order_date, settlement_date, symbol, quantity, price, "
                      "action_type, amount, account_id) VALUES (1, '" +
                          day(-30) + "', '" + day(-30) +
                          "', 'OLDS', -10, 100, 'SELL', 1000, 'X0001'), (2, '" + day(-30) + "', '" +
                          day(-30) +
                          "', 'OLDD', 10, 100, 'BUY', -1000, 'X0001');"
                          "INSERT INTO symbols (symbol, description) VALUES ('OLDS', 's'), ('OLDD', 'd');"
                          "INSERT INTO holdings (symbol, account_name, quantity) VALUES ('OLDS', 'X0001', 5);"
                          "INSERT INTO market_data (symbol, current_price) VALUES ('OLDS', 45), ('OLDD', 60);"
                          "INSERT INTO price_splits (symbol, split_date, numerator, denominator) VALUES "
                          "('OLDS', '" +
                          day(-20) + "', 2, 1), ('OLDD', '" + day(-20) +
                          "', 2, 1);"
                          "INSERT INTO allocation_decisions (id, account_id, status) VALUES (1, 'X0001', "
                          "'confirmed');"
                          "INSERT INTO allocation_decision_legs (decision_id, transaction_id, role, "
                          "amount_attributed) VALUES (1, 1, 'source', 1000), (1, 2, 'destination', 1000)");
  };
  AppFixture app(o);
  Json cf = app.reply("get_counterfactual", {{"decisionId", 1}, {"source", "Demo"}});
  // C = 10 × 2 × 45 = 900; A = 10 × 2 × 60 = 1,200.
  EXPECT_EQ(cf["sources"][0]["counterfactual_value"].dump(), "900.0");
  EXPECT_EQ(cf["actual_value"].dump(), "1200.0");
}

}  // namespace
