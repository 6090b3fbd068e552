// Decisions valued in today's shares: the price commands ask the chart
// service for split events and store them, and the valuation counts each
// leg's shares by the splits after its trade day. Through the dispatcher,
// against a fake chart service on 127.0.0.1.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "commands/decisions/calendar.h"
#include "market/chart_request.h"
#include "sql_seed.h"
#include "support/app_fixture.h"
#include "support/fake_chart_server.h"

namespace {

using portfolio_core::db::Connection;
using wendle_finance_lib::Json;
using wendle_finance_lib::commands::allocation_decisions::format_ymd;
using wendle_finance_lib::commands::allocation_decisions::new_york_today;
using wendle_test::AppFixture;
using wendle_test::AppFixtureOptions;
using wendle_test::FakeChartServer;

constexpr long long kSessionOpen = 48600;  // 13:30 UTC, a New York session's first minute

long long midnight(int days_from_today) {
  return wendle_finance_lib::market::unix_midnight(new_york_today() + std::chrono::days(days_from_today));
}

// "/v8/finance/chart/<symbol>?…" from the Unix time of `first_day` to today, with splits.
std::string target(const std::string& symbol, long long first_day) {
  return "/v8/finance/chart/" + symbol + "?interval=1d&period1=" + std::to_string(first_day) +
         "&period2=" + std::to_string(midnight(1)) + "&events=split";
}

const Json kNewYork = {{"symbol", "X"}, {"exchangeTimezoneName", "America/New_York"}, {"gmtoffset", -18000}};

// A split entry as the service writes it, keyed by its timestamp.
Json split(long long ts, double numerator, double denominator, const char* ratio) {
  return {{"date", ts}, {"numerator", numerator}, {"denominator", denominator}, {"splitRatio", ratio}};
}

// Days at 00:00 UTC.
constexpr long long k2021_06_01 = 1622505600;
constexpr long long k2021_06_02 = 1622592000;
constexpr long long k2021_07_20 = 1626739200;
constexpr long long k2022_07_18 = 1658102400;
constexpr long long k2024_06_10 = 1717977600;

// NVX split 4:1 on 2021-07-20 and 10:1 on 2024-06-10; its closes are
// adjusted for both, the last one 22.84. Three malformed entries beside
// them are passed over.
std::string nvx_answer() {
  Json splits = {
      {std::to_string(k2021_07_20 + kSessionOpen), split(k2021_07_20 + kSessionOpen, 4, 1, "4:1")},
      {std::to_string(k2024_06_10 + kSessionOpen), split(k2024_06_10 + kSessionOpen, 10, 1, "10:1")},
      {"1700000000", split(1700000000, 0, 1, "0:1")},
      {"1700100000", {{"date", 1700100000}, {"numerator", 3}, {"splitRatio", "3:"}}},
      {"1700200000", {{"date", "soon"}, {"numerator", 2}, {"denominator", 1}}},
  };
  return wendle_test::chart_body({{midnight(-1) + kSessionOpen, 22.84}}, kNewYork, splits);
}

void insert_trade(AppFixture& app, int id, const char* date, const char* symbol, const char* action,
                  double qty, double price, double amount) {
  wendle_test::exec(app, std::string("INSERT INTO transactions (id, order_date, settlement_date, symbol, "
                                     "quantity, price, action_type, amount, account_id) VALUES (") +
                             std::to_string(id) + ",'" + date + "','" + date + "','" + symbol + "'," +
                             Json(qty).dump() + "," + Json(price).dump() + ",'" + action + "'," +
                             Json(amount).dump() + ",'X0001')");
}

Json leg(int transaction, const char* role, double amount) {
  return {{"transaction_id", transaction}, {"role", role}, {"amount_attributed", amount}};
}

// `legs` is a list, so one leg in braces is a list of one on every
// compiler (a Json from a one-element brace list may be the element itself).
Json confirm(AppFixture& app, const std::vector<Json>& legs, const char* type) {
  Json input = {{"account_id", "X0001"},
                {"idle_start", "2021-06-01"},
                {"legs", Json(legs)},
                {"destination_type", type}};
  return app.reply("confirm_allocation_decision", {{"input", input}})["id"];
}

std::string stored_splits(AppFixture& app) {
  return wendle_test::text(app,
                           "SELECT group_concat(symbol || '|' || split_date || '|' || numerator || '/' || "
                           "denominator, ' ') FROM (SELECT * FROM price_splits ORDER BY symbol, split_date)");
}

TEST(DecisionSplits, ASaleBeforeTwoSplitsIsValuedInTodaysShares) {
  FakeChartServer fake;
  AppFixture app(wendle_test::charts_at(fake.base_url()));
  // 10 NVX sold at $650 on 2021-06-01; the $6,500 bought 20 QQZ at $325 the
  // next day, and QQZ split 2:1 on 2022-07-18.
  insert_trade(app, 1, "2021-06-01", "NVX", "SELL", -10, 650, 6500);
  insert_trade(app, 2, "2021-06-02", "QQZ", "BUY", 20, 325, -6500);
  wendle_test::exec(app,
                    "INSERT INTO symbols (symbol, description) VALUES ('QQZ', 'q');"
                    "INSERT INTO market_data (symbol, current_price, price_date) VALUES ('QQZ', 150, '" +
                        format_ymd(new_york_today() - std::chrono::days(30)) + "')");
  Json id = confirm(app, {leg(1, "source", 6500), leg(2, "destination", 6500)}, "security");

  fake.respond_to(target("NVX", k2021_06_01), 200, nvx_answer());
  fake.respond_to(target("QQZ", k2021_06_02), 200,
                  wendle_test::chart_body({{midnight(-1) + kSessionOpen, 151.0}}, kNewYork,
                                          {{"1658151000", split(k2022_07_18 + kSessionOpen, 2, 1, "2:1")}}));
  const size_t confirmed_asked = fake.requests().size();  // none: a confirmation sends no request
  Json summary = app.reply("refresh_decision_source_prices");
  // The destination symbol is asked for its splits: not listed, its market
  // price untouched, its last bar kept in the decisions' prices.
  EXPECT_EQ(summary["symbols_attempted"], Json::array({"NVX"}));
  EXPECT_EQ(summary["symbols_succeeded"], Json::array({"NVX"}));
  EXPECT_EQ(summary["symbols_failed"], Json::array());
  auto requests = fake.requests();
  requests.erase(requests.begin(), requests.begin() + static_cast<long>(confirmed_asked));
  ASSERT_EQ(requests.size(), 2u);
  // Side by side: in no fixed order.
  std::vector<std::string> asked = {requests[0].target, requests[1].target};
  std::sort(asked.begin(), asked.end());
  EXPECT_EQ(asked, (std::vector<std::string>{target("NVX", k2021_06_01), target("QQZ", k2021_06_02)}));
  EXPECT_EQ(stored_splits(app), "NVX|2021-07-20|4.0/1.0 NVX|2024-06-10|10.0/1.0 QQZ|2022-07-18|2.0/1.0");
  EXPECT_EQ(wendle_test::text(app, "SELECT group_concat(symbol) FROM counterfactual_prices"), "NVX,QQZ");
  EXPECT_EQ(
      wendle_test::text(app, "SELECT CAST(current_price AS TEXT) FROM market_data WHERE symbol = 'QQZ'"),
      "150.0");

  Json cf = app.reply("get_counterfactual", {{"decisionId", id}});
  // 10 shares sold are 10 × 4 × 10 = 400 shares today: 400 × 22.84 = 9,136.
  EXPECT_EQ(cf["sources"].dump(),
            R"([{"symbol":"NVX","attributed_shares":10.0,"split_factor":40.0,"attributed_capital":6500.0,)"
            R"("current_price":22.84,"price_needed":false,"counterfactual_value":9136.0}])");
  // Both on yesterday's closes (the market price of 150 is of 30 days ago):
  // 20 QQZ bought are 40 then: 20 × (6500 / 6500) × 2 × 151 = 6,040.
  EXPECT_EQ(cf["actual_value"].dump(), "6040.0");
  // 6,040 − 9,136 = −3,096, that is −3,096 / 9,136 × 100 ≈ −33.89 %.
  EXPECT_EQ(cf["decision_delta"].dump(), "-3096.0");
  EXPECT_DOUBLE_EQ(cf["decision_delta_percent"].get<double>(), -3096.0 / 9136.0 * 100);

  // A later answer replaces the stored ratio of that day.
  fake.respond_to(
      target("NVX", k2021_06_01), 200,
      wendle_test::chart_body({{midnight(-1) + kSessionOpen, 22.84}}, kNewYork,
                              {{"1718026200", split(k2024_06_10 + kSessionOpen, 20, 1, "20:1")}}));
  app.reply("refresh_decision_source_prices");
  EXPECT_EQ(stored_splits(app), "NVX|2021-07-20|4.0/1.0 NVX|2024-06-10|20.0/1.0 QQZ|2022-07-18|2.0/1.0");
}

TEST(DecisionSplits, EachLegCountsTheSplitsAfterItsOwnTradeDay) {
  FakeChartServer fake;
  AppFixture app(wendle_test::charts_at(fake.base_url()));
  // Three sales of NVX kept in cash: before both splits, between them, and
  // on the day of the second (whose price already counts it).
  insert_trade(app, 1, "2021-06-01", "NVX", "SELL", -10, 650, 6500);
  insert_trade(app, 2, "2022-01-03 10:30", "NVX", "SELL", -4, 300, 1200);
  insert_trade(app, 3, "2024-06-10", "NVX", "SELL", -5, 120, 600);
  Json id = confirm(app, {leg(1, "source", 6500), leg(2, "source", 1200), leg(3, "source", 600)}, "cash");

  const size_t confirmed_asked = fake.requests().size();  // the confirmation's own, unanswered
  fake.respond(200, nvx_answer());
  Json price = app.reply("fetch_current_price", {{"symbol", "nvx"}});
  EXPECT_EQ(price["price"].dump(), "22.84");
  ASSERT_EQ(fake.requests().size(), confirmed_asked + 1);
  EXPECT_EQ(fake.requests().back().target, target("NVX", k2021_06_01));  // from the first leg's trade
  EXPECT_EQ(stored_splits(app), "NVX|2021-07-20|4.0/1.0 NVX|2024-06-10|10.0/1.0");

  Json cf = app.reply("get_counterfactual", {{"decisionId", id}});
  const Json& s = cf["sources"][0];
  // Sold: 10 + 4 + 5 = 19 shares; today: 10 × 40 + 4 × 10 + 5 × 1 = 445.
  EXPECT_EQ(s["attributed_shares"].dump(), "19.0");
  EXPECT_DOUBLE_EQ(s["split_factor"].get<double>(), 445.0 / 19.0);
  // 19 × (445 / 19) × 22.84 ≈ 445 × 22.84 = 10,163.80.
  EXPECT_NEAR(s["counterfactual_value"].get<double>(), 10163.80, 1e-9);
  // Kept in cash: 6,500 + 1,200 + 600 = 8,300, against 10,163.80: −1,863.80.
  EXPECT_EQ(cf["actual_value"].dump(), "8300.0");
  EXPECT_NEAR(cf["decision_delta"].get<double>(), -1863.80, 1e-9);
}

TEST(DecisionSplits, ADatabaseWithoutTheTableHasNoSplits) {
  // The demo database of an older version is never migrated.
  AppFixtureOptions o;
  o.demo = [](Connection& c) {
    wendle_test::exec(c,
                      "DROP TABLE price_splits;"
                      "INSERT INTO transactions (id, order_date, settlement_date, symbol, quantity, price, "
                      "action_type, amount, account_id) VALUES (1, '2021-06-01', '2021-06-01', 'NVX', -10, "
                      "650, 'SELL', 6500, 'X0001');"
                      "INSERT INTO allocation_decisions (id, account_id, status, destination_type) VALUES "
                      "(1, 'X0001', 'confirmed', 'cash');"
                      "INSERT INTO allocation_decision_legs (decision_id, transaction_id, role, "
                      "amount_attributed) VALUES (1, 1, 'source', 6500);"
                      "INSERT INTO counterfactual_prices (symbol, as_of_date, price) VALUES ('NVX', "
                      "'2024-07-01', 22.84)");
  };
  AppFixture app(o);
  Json cf = app.reply("get_counterfactual", {{"decisionId", 1}, {"source", "Demo"}});
  // 10 × 1 × 22.84 = 228.40.
  EXPECT_EQ(cf["sources"][0]["split_factor"].dump(), "1.0");
  EXPECT_EQ(cf["sources"][0]["counterfactual_value"].dump(), "228.4");
}

// A close is stored with the splits it is valued with, or not at all: when
// storing a split fails, the symbol's new close is not kept either (a
// post-split close without its split would value the sale ten times too low).
TEST(DecisionSplits, ACloseIsNotKeptWithoutItsSplits) {
  FakeChartServer fake;
  AppFixture app(wendle_test::charts_at(fake.base_url()));
  insert_trade(app, 1, "2021-06-01", "NVX", "SELL", -10, 650, 6500);
  confirm(app, {leg(1, "source", 6500)}, "cash");
  wendle_test::exec(app,
                    "INSERT INTO symbols (symbol, description) VALUES ('NVX', 'n') ON CONFLICT DO NOTHING;"
                    "INSERT INTO market_data (symbol, current_price) VALUES ('NVX', 300);"
                    "CREATE TRIGGER refuse_splits BEFORE INSERT ON price_splits "
                    "BEGIN SELECT RAISE(ABORT, 'splits refused'); END;");
  fake.respond_to(target("NVX", k2021_06_01), 200, nvx_answer());
  for (const char* command : {"refresh_decision_source_prices", "fetch_current_price"}) {
    const Json args =
        std::string(command) == "fetch_current_price" ? Json{{"symbol", "NVX"}} : Json::object();
    const wendle_test::Answer answer = app.call(command, args);
    if (std::string(command) == "fetch_current_price") {
      EXPECT_FALSE(answer);
    } else {
      ASSERT_TRUE(answer);
      EXPECT_EQ((*answer)["symbols_failed"].size(), 1u) << answer->dump();
    }
    EXPECT_EQ(wendle_test::scalar(app, "SELECT count(*) FROM counterfactual_prices"), 0) << command;
    EXPECT_EQ(
        wendle_test::text(app, "SELECT CAST(current_price AS TEXT) FROM market_data WHERE symbol = 'NVX'"),
        "300.0")
        << command;
    EXPECT_EQ(stored_splits(app), "<null>") << command;
  }
}

}  // namespace
