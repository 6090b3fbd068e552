// A decision is valued only with prices from its last trade day on (prices
// from before it say nothing of how it fared since); a symbol without any
// price is named with what the chart service last said of it; a decision
// that is gone is named. Through the dispatcher, against a fake chart
// service on 127.0.0.1; fixtures written by the test, days counted from
// today (UTC).
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "commands/decisions/price_days.h"
#include "decision_chart_fixtures.h"

namespace {

using wendle_finance_lib::Json;
using wendle_finance_lib::commands::allocation_decisions::format_ymd;
using wendle_finance_lib::commands::allocation_decisions::today_utc;
using wendle_finance_lib::commands::allocation_decisions::trading_day;
using wendle_test::AppFixture;
using wendle_test::FakeChartServer;
using namespace wendle_test::decisions;

std::chrono::sys_days at(int d) { return today_utc() + std::chrono::days(d); }

// The nearest day on or before `d` that is a trading day (no weekend).
int weekday_on_or_before(int d) {
  while (trading_day(at(d)) != at(d)) --d;
  return d;
}

// A close in the decisions' price store, as a chart answer's last bar puts it.
void store_close(AppFixture& app, const std::string& symbol, int d, double close) {
  wendle_test::exec(app, "INSERT INTO counterfactual_prices (symbol, as_of_date, price) VALUES ('" + symbol +
                             "', '" + day(d) + "', " + Json(close).dump() + ")");
}

Json counterfactual(AppFixture& app, const Json& id) {
  return app.reply("get_counterfactual", {{"decisionId", id}});
}

// 10 QCS sold for cash @ 100 on a weekday s (1,000 of proceeds); the service
// answers its splits without bars. Its prices come one by one: a close a
// week before the sale, then one of the sale's day, then one a week after.
TEST(DecisionPriceSince, ADecisionToCashIsValuedOnADayOnOrAfterItsSale) {
  FakeChartServer fake;
  fake.respond(200, bars_body({}, {}));
  AppFixture app(wendle_test::charts_at(fake.base_url()));
  const int sale = weekday_on_or_before(-37);
  insert_trade(app, {1, sale, "QCS", "SELL", -10, 100, 1000});
  Json id = confirm(app, {{1, "source", 1000}}, "cash");

  // A week before the sale only (90): no verdict, whatever that price says.
  store_close(app, "QCS", sale - 7, 90);
  Json before = counterfactual(app, id);
  SCOPED_TRACE(before.dump());
  EXPECT_TRUE(before["valued_on"].is_null());
  EXPECT_EQ(before["last_trade_day"], day(sale));
  EXPECT_EQ(before["newest_price_days"], Json::array({Json::array({"QCS", day(sale - 7)})}));
  EXPECT_TRUE(before["decision_delta"].is_null());
  EXPECT_TRUE(before["sources"][0]["counterfactual_value"].is_null());
  EXPECT_EQ(before["price_needed_symbols"], Json::array());
  EXPECT_EQ(before["splits_unchecked_symbols"], Json::array());

  struct Later {
    const char* name;
    int day;
    double close;
    double delta;  // A − C
    double percent;
  };
  const Later later[] = {
      // The sale's own day counts: C = 10 × 95 = 950; A = 1,000; Δ +50, +5.26 %.
      {"the sale's day", sale, 95, 50, 50.0 / 950 * 100},
      // A week after: C = 10 × 110 = 1,100; A = 1,000; Δ −100, −9.09 %.
      {"a week after", sale + 7, 110, -100, -100.0 / 1100 * 100},
  };
  for (const Later& l : later) {
    SCOPED_TRACE(l.name);
    store_close(app, "QCS", l.day, l.close);
    Json cf = counterfactual(app, id);
    SCOPED_TRACE(cf.dump());
    EXPECT_EQ(cf["valued_on"], day(l.day));
    EXPECT_EQ(cf["actual_value"].dump(), "1000.0");
    EXPECT_NEAR(cf["decision_delta"].get<double>(), l.delta, 1e-9);
    EXPECT_NEAR(cf["decision_delta_percent"].get<double>(), l.percent, 1e-9);
  }
}

// QSS (priced) sold for QNOD, which has no price at all: what the service
// last said of QNOD is named, a failure in its own words; a later answer
// replaces it.
TEST(DecisionPriceSince, ASymbolWithoutAnyPriceSaysWhatTheServiceSaid) {
  FakeChartServer fake;
  AppFixture app(wendle_test::charts_at(fake.base_url()));
  insert_trade(app, {1, -30, "QSS", "SELL", -10, 100, 1000});
  insert_trade(app, {2, -29, "QNOD", "BUY", 25, 40, -1000});
  store_close(app, "QSS", -1, 105);
  Json id = confirm_only(app, {{1, "source", 1000}, {2, "destination", 1000}}, "security")["id"];
  // Never asked: nothing to say yet.
  EXPECT_EQ(counterfactual(app, id)["no_price_sentences"], Json::array());

  const std::string no_data =
      "No price for QNOD: the price service reported no data (the symbol may be delisted)";
  struct Said {
    const char* name;
    int status;
    std::string body;
    std::string sentence;
  };
  const Said said[] = {
      {"busy", 503, "<html>busy</html>",
       "No price for QNOD: the price service answered 503 Service Unavailable"},
      {"not found", 404, kNotFoundBody, no_data},
      {"busy again", 503, "<html>busy</html>",
       "No price for QNOD: the price service answered 503 Service Unavailable"},
      {"an answer without bars", 200, bars_body({}, {}), no_data},
  };
  for (const Said& s : said) {
    SCOPED_TRACE(s.name);
    fake.respond(s.status, s.body);
    app.reply("check_decision_splits", {{"symbols", Json::array({"QNOD"})}});
    Json cf = counterfactual(app, id);
    SCOPED_TRACE(cf.dump());
    EXPECT_EQ(cf["no_price_sentences"], Json::array({s.sentence}));
    EXPECT_TRUE(cf["valued_on"].is_null());
    EXPECT_TRUE(cf["decision_delta"].is_null());
  }

  // QOLD → QSS, QOLD never asked by this process but answered before (its
  // answer is stored) and without any price: sold, it needs a price, and the
  // stored answer tells why it has none.
  insert_trade(app, {3, -20, "QOLD", "SELL", -5, 200, 1000});
  insert_trade(app, {4, -19, "QSS", "BUY", 10, 100, -1000});
  wendle_test::exec(
      app, "INSERT INTO price_split_answers (symbol, answered_on, asked_from) VALUES ('QOLD', '" + day(-2) +
               "', '" + day(-20) + "')");
  Json old = counterfactual(
      app, confirm_only(app, {{3, "source", 1000}, {4, "destination", 1000}}, "security")["id"]);
  EXPECT_EQ(old["price_needed_symbols"], Json::array({"QOLD"}));
  EXPECT_EQ(
      old["no_price_sentences"],
      Json::array({"No price for QOLD: the price service reported no data (the symbol may be delisted)"}));
}

TEST(DecisionPriceSince, ADeletedDecisionIsNamed) {
  AppFixture app;
  insert_trade(app, {1, -20, "QDEL", "SELL", -10, 100, 1000});
  Json id = confirm_only(app, {{1, "source", 1000}}, "cash")["id"];
  EXPECT_TRUE(counterfactual(app, id)["decision_id"] == id);
  app.reply("delete_allocation_decision", {{"id", id}});
  EXPECT_EQ(app.error("get_counterfactual", {{"decisionId", id}}), "No decision " + id.dump());
  EXPECT_EQ(app.error("get_counterfactual", {{"decisionId", 987654}}), "No decision 987654");
}

}  // namespace
