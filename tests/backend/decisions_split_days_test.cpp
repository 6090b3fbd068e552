// A symbol's splits count as checked for a decision valued on day D only
// when its stored answer's request started early enough and the answer came
// on or after D (New York's day); checks and the day's refresh share the
// requests in flight and store all their answers at once; the refresh asks
// side by side and not again a symbol answered after New York's last close.
// Through the dispatcher, against a fake chart service on 127.0.0.1;
// fixtures written by the test, days counted from today (New York): "06-30"
// below stands for today, "06-15" for day -15, and so on.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "commands/decisions/split_requests.h"
#include "db/connection.h"
#include "decision_chart_fixtures.h"
#include "error/error.h"
#include "util/clock.h"

namespace {

using wendle_finance_lib::Json;
using wendle_test::AppFixture;
using wendle_test::FakeChartServer;
using namespace wendle_test::decisions;

Json unchecked(AppFixture& app, const Json& id) {
  return app.reply("get_counterfactual", {{"decisionId", id}})["splits_unchecked_symbols"];
}

std::string rfc3339(long long t) {
  return portfolio_core::util::rfc3339_utc(std::chrono::system_clock::time_point(std::chrono::seconds(t)));
}

// QXRT → QVTI confirmed on 04-30 (day -61): 40 QXRT sold at 240.0045 =
// 9,600.18, all of it into 61 QVTI at 157.38 = 9,600.18.
Json confirm_qxrt_to_qvti(AppFixture& app) {
  insert_trade(app, {1, -61, "QXRT", "SELL", -40, 240.0045, 9600.18});
  insert_trade(app, {2, -61, "QVTI", "BUY", 61, 157.38, -9600.18});
  return confirm_only(app, {{1, "source", 9600.18}, {2, "destination", 9600.18}}, "security")["id"];
}

// The 06-30 file: 120 QXRT at $121 (the 80 sold shares' 2:1 split), 61 QVTI
// at $155.51.
const char* const kJuneFile =
    "X0001,QXRT,Q X R T,120,$121.00,\"$14,520.00\",\"$9,000.00\",\"$5,520.00\",61.33%\n"
    "X0001,QVTI,Q V T I,61,$155.51,\"$9,486.11\",\"$9,600.18\",-$114.07,-1.19%\n";

// The day's refresh answers on 05-12 (no split yet); QXRT splits 2:1 on
// 06-15; the 06-30 file is imported while the service is down. The 05-12
// answer knows nothing of 06-15: no verdict until a check answers again.
TEST(DecisionSplitDays, AnAnswerFromBeforeTheSplitLeavesALaterFilesDayUnchecked) {
  FakeChartServer fake;
  AppFixture app(wendle_test::charts_at(fake.base_url()));
  Json id = confirm_qxrt_to_qvti(app);
  fake.respond_to(target("QXRT", -61), 200, bars_body({}, {}));
  fake.respond_to(target("QVTI", -61), 200, bars_body({}, {}));
  ASSERT_EQ(check(app, Json::array({"QVTI", "QXRT"}))["symbols_answered"].size(), 2u);
  // That answer came on 05-12 (day -49), after its close.
  wendle_test::exec(app, "UPDATE price_split_answers SET answered_on = '" + day(-49) + "', answered_at = '" +
                             rfc3339(new_york_time(-49, 17, 0)) + "'");

  fake.respond(503, "down");
  fake.respond_to(target("QXRT", -61), 503, "down");
  fake.respond_to(target("QVTI", -61), 503, "down");
  import_positions(app, kJuneFile, 0);
  EXPECT_EQ(unchecked(app, id), Json::array({"QVTI", "QXRT"}));
  EXPECT_EQ(check(app, Json::array({"QVTI", "QXRT"}))["symbols_answered"], Json::array());
  EXPECT_EQ(unchecked(app, id), Json::array({"QVTI", "QXRT"}));

  fake.respond_to(target("QXRT", -61), 200, bars_body({}, {{-15, 2, 1}}));
  fake.respond_to(target("QVTI", -61), 200, bars_body({}, {}));
  EXPECT_EQ(check(app, Json::array({"QVTI", "QXRT"}))["symbols_answered"], Json::array({"QVTI", "QXRT"}));
  const Json cf = app.reply("get_counterfactual", {{"decisionId", id}});
  SCOPED_TRACE(cf.dump());
  EXPECT_EQ(cf["splits_unchecked_symbols"], Json::array());
  // Held course: the 40 shares are 80 since 06-15, 80 × 121 = 9,680; actual
  // 61 × 155.51 = 9,486.11; Δ = −193.89, −193.89 / 9,680 = −2.00 %.
  EXPECT_NEAR(cf["sources"][0]["counterfactual_value"].get<double>(), 9680, 1e-6);
  EXPECT_NEAR(cf["actual_value"].get<double>(), 9486.11, 1e-6);
  EXPECT_NEAR(cf["decision_delta"].get<double>(), -193.89, 1e-6);
  EXPECT_NEAR(cf["decision_delta_percent"].get<double>(), -2.003, 0.0005);
}

// The day an answer counts through is New York's: one at 20:00 New York on
// 06-14 (00:00 UTC on 06-15) is of 06-14, so a 06-15 file's day is after
// it. An answer stored by the version before was dated by UTC's day: it
// counts through the day before. A check dates its answers by New York's
// day (the day a positions file written now is of).
TEST(DecisionSplitDays, AnAnswerCountsThroughItsNewYorkDay) {
  FakeChartServer fake;
  AppFixture app(wendle_test::charts_at(fake.base_url()));
  // The file's day is a weekday (a weekend's prices count for the Friday).
  int f = 0;
  auto weekend = [](int d) {
    const std::chrono::weekday w{today() + std::chrono::days(d)};
    return w == std::chrono::Saturday || w == std::chrono::Sunday;
  };
  while (weekend(f)) --f;
  Json id = confirm_qxrt_to_qvti(app);
  import_positions_at(app, kJuneFile, new_york_time(f, 13, 0));
  struct Case {
    const char* name;
    std::string answered_on;
    std::string answered_at;  // SQL: a text or NULL
    bool checked;
  };
  const std::string evening = "'" + rfc3339(new_york_time(f - 1, 20, 0)) + "'";
  const std::string afternoon = "'" + rfc3339(new_york_time(f, 16, 30)) + "'";
  const Case cases[] = {
      {"20:00 New York the day before the file", day(f - 1), evening, false},
      {"after the file's session", day(f), afternoon, true},
      {"the version before's UTC day of the file", day(f), "NULL", false},
      {"the version before's UTC day after the file", day(f + 1), "NULL", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    wendle_test::exec(app,
                      "DELETE FROM price_split_answers; INSERT INTO price_split_answers (symbol, "
                      "answered_on, asked_from, answered_at) VALUES ('QXRT', '" +
                          c.answered_on + "', '" + day(-61) + "', " + c.answered_at + "), ('QVTI', '" +
                          c.answered_on + "', '" + day(-61) + "', " + c.answered_at + ")");
    EXPECT_EQ(unchecked(app, id), c.checked ? Json::array() : Json::array({"QVTI", "QXRT"}));
  }

  fake.respond(200, bars_body({}, {}));
  const std::string before = portfolio_core::util::now_rfc3339_utc();
  check(app, Json::array({"QXRT"}));
  const std::string after = portfolio_core::util::now_rfc3339_utc();
  const std::string stored = wendle_test::dump(app,
                                               "SELECT answered_on, answered_at FROM price_split_answers "
                                               "WHERE symbol = 'QXRT'");
  EXPECT_EQ(stored.substr(0, 11), day(0) + "|") << stored;
  const std::string at = stored.substr(11, stored.size() - 12);
  EXPECT_LE(before, at);
  EXPECT_LE(at, after);
}

// An answer stored without its request's start (by a version that kept no
// starts) counts from the symbol's first trade in a confirmed decision, or
// from a week before its answer when that is earlier. Both symbols traded
// on day -61; answered on day 0 (known through day -1, a version before's
// UTC day): from day -61 while the decision is confirmed, so checked; once
// no confirmed decision trades them, from day -7, after their day -61 trade.
TEST(DecisionSplitDays, AnAnswerWithoutItsStartCountsFromTheFirstConfirmedTrade) {
  AppFixture app;
  Json id = confirm_qxrt_to_qvti(app);
  wendle_test::exec(app,
                    "INSERT INTO price_split_answers (symbol, answered_on, asked_from, answered_at) VALUES "
                    "('QXRT', '" +
                        day(0) + "', NULL, NULL), ('QVTI', '" + day(0) + "', NULL, NULL)");
  EXPECT_EQ(unchecked(app, id), Json::array());
  wendle_test::exec(app, "UPDATE allocation_decisions SET status = 'dismissed'");
  EXPECT_EQ(unchecked(app, id), Json::array({"QVTI", "QXRT"}));
}

// Decision 1 trades QJA 20 days ago, decision 2 (confirmed while the first
// check's request is out) 100 days ago: the second check does not take the
// first's shorter answer for its own, it waits for it and asks its range.
// A check that joins a request covering its need takes that answer.
TEST(DecisionSplitDays, ACheckJoinsOnlyARequestThatCoversItsNeed) {
  FakeChartServer fake;
  fake.respond(200, bars_body({}, {}));
  AppFixture app(wendle_test::charts_at(fake.base_url()));
  insert_trade(app, {1, -21, "QJS", "SELL", -10, 100, 1000});
  insert_trade(app, {2, -20, "QJA", "BUY", 10, 100, -1000});
  Json one = confirm_only(app, {{1, "source", 1000}, {2, "destination", 1000}}, "security")["id"];

  fake.set_mode(FakeChartServer::Mode::Hold);
  Json first;
  std::thread a([&] { first = check(app, Json::array({"QJA"})); });
  ASSERT_TRUE(wait_until([&] { return fake.requests().size() == 1; }));
  insert_trade(app, {3, -101, "QJT", "SELL", -5, 100, 500});
  insert_trade(app, {4, -100, "QJA", "BUY", 5, 100, -500});
  Json two = confirm_only(app, {{3, "source", 500}, {4, "destination", 500}}, "security")["id"];
  namespace ad = wendle_finance_lib::commands::allocation_decisions;
  Json second;
  std::thread b([&] { second = check(app, Json::array({"QJA"})); });
  ASSERT_TRUE(wait_until([] { return ad::waiting_for_requests_in_flight() == 1; }));
  fake.release();
  a.join();
  b.join();
  EXPECT_EQ(first["symbols_answered"], Json::array({"QJA"}));
  EXPECT_EQ(second["symbols_answered"], Json::array({"QJA"}));
  EXPECT_EQ(targets_since(fake, 0), (std::vector<std::string>{target("QJA", -20), target("QJA", -100)}));
  EXPECT_EQ(wendle_test::dump(app, "SELECT asked_from FROM price_split_answers WHERE symbol = 'QJA'"),
            day(-100) + "\n");
  check(app, Json::array({"QJS", "QJT"}));
  EXPECT_EQ(unchecked(app, one), Json::array());
  EXPECT_EQ(unchecked(app, two), Json::array());

  // Two checks of one need: one request, both answered.
  fake.set_mode(FakeChartServer::Mode::Hold);
  const size_t before = fake.requests().size();
  Json third, fourth;
  std::thread c([&] { third = check(app, Json::array({"QJA"})); });
  ASSERT_TRUE(wait_until([&] { return fake.requests().size() == before + 1; }));
  std::thread d([&] { fourth = check(app, Json::array({"QJA"})); });
  ASSERT_TRUE(wait_until([] { return ad::waiting_for_requests_in_flight() == 1; }));
  fake.release();
  c.join();
  d.join();
  EXPECT_EQ(third["symbols_answered"], Json::array({"QJA"}));
  EXPECT_EQ(fourth["symbols_answered"], Json::array({"QJA"}));
  EXPECT_EQ(fake.requests().size(), before + 1);
}

// 52 decisions of 104 symbols, checked once, then the day's refresh: each
// symbol is asked once that day. The refresh writes each source's close from
// the check's answer (given after New York's last close) as its market
// price. A refresh of symbols never answered asks them side by side, at
// most four at once, and once each.
TEST(DecisionSplitDays, TheDaysRefreshAsksEachSymbolOnceADay) {
  FakeChartServer fake;
  // Every answer has today's bar: a close of 20.5 (at least the day of New
  // York's last close, which is never after New York's day).
  fake.respond(200, bars_body({{0, 20.5}}, {}));
  AppFixture app(wendle_test::charts_at(fake.base_url()));
  Json symbols = Json::array();
  for (int i = 0; i < 52; ++i) {
    const std::string n = std::to_string(100 + i);
    const std::string sold = "QS" + n;
    const std::string bought = "QB" + n;
    insert_trade(app, {2 * i + 1, -30, sold.c_str(), "SELL", -10, 100, 1000});
    insert_trade(app, {2 * i + 2, -29, bought.c_str(), "BUY", 50, 20, -1000});
    wendle_test::exec(
        app, "INSERT INTO symbols (symbol, description) VALUES ('" + sold +
                 "', 's'); INSERT INTO market_data (symbol, current_price, price_date) VALUES ('" + sold +
                 "', 90, '" + day(-30) + "')");
    confirm_only(app, {{2 * i + 1, "source", 1000}, {2 * i + 2, "destination", 1000}}, "security");
    symbols.push_back(bought);
    symbols.push_back(sold);
  }
  EXPECT_EQ(check(app, symbols)["symbols_answered"].size(), 104u);
  const Json summary = app.reply("refresh_decision_source_prices");
  EXPECT_EQ(summary["symbols_attempted"].size(), 52u);
  EXPECT_EQ(summary["symbols_succeeded"].size(), 52u);
  EXPECT_EQ(fake.requests().size(), 104u);
  EXPECT_EQ(wendle_test::dump(app,
                              "SELECT DISTINCT current_price, price_date FROM market_data "
                              "WHERE symbol LIKE 'QS%'"),
            "20.5|" + day(0) + "\n");

  // Never answered: asked side by side, four at once, each once.
  wendle_test::exec(app, "DELETE FROM price_split_answers");
  fake.set_mode(FakeChartServer::Mode::Hold);
  Json again;
  std::thread refresh([&] { again = app.reply("refresh_decision_source_prices"); });
  ASSERT_TRUE(wait_until([&] { return fake.requests().size() == 108u; }));
  EXPECT_EQ(fake.requests().size(), 108u);
  fake.release();
  refresh.join();
  EXPECT_EQ(again["symbols_succeeded"].size(), 52u);
  EXPECT_EQ(fake.requests().size(), 208u);
  app.reply("refresh_decision_source_prices");
  EXPECT_EQ(fake.requests().size(), 208u);
}

// A command's answers are stored in one write once its requests are done:
// while another program holds the file past the wait, nothing is stored and
// every answered symbol is named with the busy file's sentence.
TEST(DecisionSplitDays, AnswersThatCannotBeStoredAreAllNamed) {
  FakeChartServer fake;
  fake.respond(200, bars_body({{0, 20.5}}, {}));
  AppFixture app(wendle_test::charts_at(fake.base_url()));
  insert_trade(app, {1, -30, "QBS", "SELL", -10, 100, 1000});
  insert_trade(app, {2, -29, "QBB", "BUY", 50, 20, -1000});
  confirm_only(app, {{1, "source", 1000}, {2, "destination", 1000}}, "security");
  auto other = portfolio_core::db::open_connection(app.portfolio_path().string());
  ASSERT_TRUE(other);
  ASSERT_TRUE(other->execute_batch("BEGIN IMMEDIATE; CREATE TABLE other_program (x);"));

  const std::string busy = wendle_finance_lib::error::kAnotherProgramUsing;
  const Json checked = check(app, Json::array({"QBB", "QBS"}));
  EXPECT_EQ(checked["symbols_answered"], Json::array());
  EXPECT_EQ(checked["symbols_not_answered"],
            Json::array({Json::array({"QBB", busy}), Json::array({"QBS", busy})}));
  const Json refreshed = app.reply("refresh_decision_source_prices");
  EXPECT_EQ(refreshed["symbols_succeeded"], Json::array());
  EXPECT_EQ(refreshed["symbols_failed"], Json::array({Json::array({"QBS", busy})}));
  EXPECT_EQ(fake.requests().size(), 4u);
  ASSERT_TRUE(other->execute_batch("ROLLBACK"));
  EXPECT_EQ(wendle_test::scalar(app, "SELECT count(*) FROM price_split_answers"), 0);
  EXPECT_EQ(wendle_test::scalar(app, "SELECT count(*) FROM counterfactual_prices"), 0);
}

}  // namespace
