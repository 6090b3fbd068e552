// A decision's two sides are valued with the prices of one day: the newest
// trading day on which every symbol of it has a stored price (a positions
// file's, or the last bar of a chart answer). A confirmation answers at once
// with the symbols it reaches, and check_decision_splits asks them side by
// side. Through the dispatcher, against a fake chart service on 127.0.0.1;
// fixtures written by the test, days counted from today (New York): "12-17"
// below stands for today, "06-30" for day -170, and so on.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "commands/decisions/price_days.h"
#include "decision_chart_fixtures.h"

namespace {

using wendle_finance_lib::Json;
using wendle_finance_lib::commands::allocation_decisions::format_ymd;
using wendle_finance_lib::commands::allocation_decisions::trading_day;
using wendle_test::AppFixture;
using wendle_test::FakeChartServer;
using wendle_test::decisions::today;
using namespace wendle_test::decisions;

std::chrono::sys_days at(int d) { return today() + std::chrono::days(d); }
// The trading day a price of the day `d` counts for.
std::string trading(int d) { return format_ymd(trading_day(at(d))); }

// The valuation: its day, held course C, actual A, and the delta.
void expect_valued(const Json& cf, const std::string& day, double held, double actual) {
  SCOPED_TRACE(cf.dump());
  EXPECT_EQ(cf["valued_on"], day);
  double c = 0;
  for (const Json& s : cf["sources"]) c += s["counterfactual_value"].get<double>();
  EXPECT_NEAR(c, held, 1e-6);
  ASSERT_TRUE(cf["actual_value"].is_number());
  EXPECT_NEAR(cf["actual_value"].get<double>(), actual, 1e-6);
  EXPECT_NEAR(cf["decision_delta"].get<double>(), actual - held, 1e-6);
  EXPECT_NEAR(cf["decision_delta_percent"].get<double>(), (actual - held) / held * 100, 1e-9);
}

void expect_no_day(const Json& cf, const Json& newest) {
  SCOPED_TRACE(cf.dump());
  EXPECT_TRUE(cf["valued_on"].is_null());
  EXPECT_EQ(cf["newest_price_days"], newest);
  EXPECT_TRUE(cf["actual_value"].is_null());
  EXPECT_TRUE(cf["decision_delta"].is_null());
  EXPECT_TRUE(cf["decision_delta_percent"].is_null());
  EXPECT_EQ(cf["price_needed_symbols"], Json::array());
}

std::vector<std::string> sorted(std::vector<std::string> v) {
  std::sort(v.begin(), v.end());
  return v;
}

// QXRT → QVTI: 80 QXRT sold @ 118 on 01-01 for 9,440, which bought
// 29.830533 QVTI @ 316.45 on 01-03. The last positions file is of 06-30: it
// prices QXRT at 121 (10 still held) and QVTI at 318.
void seed_qxrt_qvti(AppFixture& app) {
  insert_trade(app, {1, -350, "QXRT", "SELL", -80, 118, 9440});
  insert_trade(app, {2, -348, "QVTI", "BUY", 29.830533, 316.45, -9440});
  import_positions(app,
                   "X0001,QXRT,Q X R T,10,$121.00,\"$1,210.00\",\"$1,180.00\",$30.00,2.54%\n"
                   "X0001,QVTI,Q V T I,29.830533,$318.00,\"$9,486.11\",\"$9,440.00\",$46.11,0.49%\n",
                   -170);
}

const std::vector<Leg> kQxrtQvti = {{1, "source", 9440}, {2, "destination", 9440}};

TEST(DecisionPriceDay, BothSidesAtTheClosesOfTheRefreshsDay) {
  FakeChartServer fake;
  AppFixture app(wendle_test::charts_at(fake.base_url()));
  seed_qxrt_qvti(app);
  fake.respond_to(target("QXRT", -350), 200, bars_body({{0, 132}}, {}));
  fake.respond_to(target("QVTI", -348), 200, bars_body({{0, 330}}, {}));

  // The confirmation answers with its symbols and sends nothing.
  Json confirmed = confirm_only(app, kQxrtQvti, "security");
  EXPECT_EQ(confirmed["symbols"], Json::array({"QVTI", "QXRT"}));
  EXPECT_TRUE(fake.requests().empty());
  Json id = confirmed["id"];
  // Only the 06-30 file so far: C = 80 × 121 = 9,680; A = 29.830533 × 318 =
  // 9,486.109494; Δ = −193.89, −2.00 %.
  expect_valued(app.reply("get_counterfactual", {{"decisionId", id}}), trading(-170), 9680, 9486.109494);

  // The 12-17 refresh asks QXRT (sold) and QVTI (bought), both answered:
  // C = 80 × 132 = 10,560; A = 29.830533 × 330 = 9,844.07589; Δ = −715.92,
  // −6.78 %.
  app.reply("refresh_decision_source_prices");
  // Side by side: in either order.
  EXPECT_EQ(sorted(targets_since(fake, 0)), sorted({target("QXRT", -350), target("QVTI", -348)}));
  Json cf = app.reply("get_counterfactual", {{"decisionId", id}});
  expect_valued(cf, trading(0), 10560, 9844.07589);
  EXPECT_EQ(cf["splits_unchecked_symbols"], Json::array());
}

TEST(DecisionPriceDay, NoCommonDayWhenOneSidesRequestFails) {
  FakeChartServer fake;
  fake.respond(503, "<html>busy</html>");
  AppFixture app(wendle_test::charts_at(fake.base_url()));
  seed_qxrt_qvti(app);
  fake.respond_to(target("QXRT", -350), 200, bars_body({{0, 132}}, {}));
  Json id = confirm_only(app, kQxrtQvti, "security")["id"];
  app.reply("refresh_decision_source_prices");
  // QXRT's price is of 12-17 only (the refresh wrote its market price too);
  // QVTI's of the 06-30 file only: no day has both.
  expect_no_day(app.reply("get_counterfactual", {{"decisionId", id}}),
                Json::array({Json::array({"QVTI", trading(-170)}), Json::array({"QXRT", trading(0)})}));
}

// A held destination priced only by the 11-01 file (20 QDP @ 120), QDP 2:1
// on 11-05; 50 QSP sold 11-10 @ 50 (priced 50 in that file); 40 QDP bought
// 11-12 with the 2,500, post-split shares. The chart answers the splits
// without bars: both symbols' prices are from before the decision, which
// then has no verdict; the splits are still asked from the prices' day.
TEST(DecisionPriceDay, NoVerdictFromPricesBeforeTheDecision) {
  FakeChartServer fake;
  AppFixture app(wendle_test::charts_at(fake.base_url()));
  insert_trade(app, {1, -37, "QSP", "SELL", -50, 50, 2500});
  insert_trade(app, {2, -35, "QDP", "BUY", 40, 62.5, -2500});
  import_positions(app,
                   "X0001,QSP,Q S P,10,$50.00,$500.00,$400.00,$100.00,25.00%\n"
                   "X0001,QDP,Q D P,20,$120.00,\"$2,400.00\",\"$2,000.00\",$400.00,20.00%\n",
                   -46);
  const auto from = trading_day(at(-46));
  fake.respond_to(target_from("QSP", from), 200, bars_body({}, {}));
  fake.respond_to(target_from("QDP", from), 200, bars_body({}, {{-42, 2, 1}}));

  Json id = confirm_only(app, {{1, "source", 2500}, {2, "destination", 2500}}, "security")["id"];
  // Never answered: both unchecked.
  EXPECT_EQ(app.reply("get_counterfactual", {{"decisionId", id}})["splits_unchecked_symbols"],
            Json::array({"QDP", "QSP"}));

  Json summary = check(app, Json::array({"QDP", "QSP"}));
  EXPECT_EQ(summary.dump(), R"({"symbols_answered":["QDP","QSP"],"symbols_not_answered":[]})");
  EXPECT_EQ(sorted(targets_since(fake, 0)),
            (std::vector<std::string>{target_from("QDP", from), target_from("QSP", from)}));
  // The prices of 11-01 say nothing of how the 11-12 decision fared.
  Json cf = app.reply("get_counterfactual", {{"decisionId", id}});
  expect_no_day(cf, Json::array({Json::array({"QDP", trading(-46)}), Json::array({"QSP", trading(-46)})}));
  EXPECT_EQ(cf["last_trade_day"], day(-35));
  EXPECT_EQ(cf["no_price_sentences"], Json::array());
  EXPECT_EQ(cf["splits_unchecked_symbols"], Json::array());

  // Today's closes arrive (QSP 52, QDP 63): C = 50 × 52 = 2,600; A = 40 × 63
  // = 2,520 (the split was before the purchase); Δ −80, −3.08 %.
  fake.respond_to(target_from("QSP", from), 200, bars_body({{0, 52}}, {}));
  fake.respond_to(target_from("QDP", from), 200, bars_body({{0, 63}}, {{-42, 2, 1}}));
  check(app, Json::array({"QDP", "QSP"}));
  expect_valued(app.reply("get_counterfactual", {{"decisionId", id}}), trading(0), 2600, 2520);
}

// Two decisions confirmed while the service is down stay unchecked; once it
// is back, the page's next check (and "Check splits now", the same command)
// asks them again.
TEST(DecisionPriceDay, UncheckedConfirmationsAreAskedAgain) {
  FakeChartServer fake;
  fake.respond(503,
               R"({"chart":{"result":null,"error":{"code":"Service Unavailable","description":"down"}}})");
  AppFixture app(wendle_test::charts_at(fake.base_url()));
  // A: 10 QEA sold @ 100, 20 QEB bought @ 50. B: 5 QEC sold @ 200, 25 QED bought @ 40.
  insert_trade(app, {1, -20, "QEA", "SELL", -10, 100, 1000});
  insert_trade(app, {2, -19, "QEB", "BUY", 20, 50, -1000});
  insert_trade(app, {3, -15, "QEC", "SELL", -5, 200, 1000});
  insert_trade(app, {4, -14, "QED", "BUY", 25, 40, -1000});
  Json a = confirm_only(app, {{1, "source", 1000}, {2, "destination", 1000}}, "security");
  Json failed = check(app, a["symbols"]);
  const std::string down = "The price service answered 503 Service Unavailable";
  EXPECT_EQ(failed["symbols_answered"], Json::array());
  EXPECT_EQ(failed["symbols_not_answered"],
            Json::array({Json::array({"QEA", down}), Json::array({"QEB", down})}));
  Json b = confirm_only(app, {{3, "source", 1000}, {4, "destination", 1000}}, "security");
  check(app, b["symbols"]);
  EXPECT_EQ(app.reply("get_counterfactual", {{"decisionId", b["id"]}})["splits_unchecked_symbols"],
            Json::array({"QEC", "QED"}));

  fake.respond_to(target("QEA", -20), 200, bars_body({{0, 110}}, {}));
  fake.respond_to(target("QEB", -19), 200, bars_body({{0, 60}}, {}));
  fake.respond_to(target("QEC", -15), 200, bars_body({{0, 190}}, {}));
  fake.respond_to(target("QED", -14), 200, bars_body({{0, 44}}, {}));
  // "Check splits now" on A's card: C = 10 × 110 = 1,100; A = 20 × 60 =
  // 1,200; Δ +100, +9.09 %.
  EXPECT_EQ(check(app, Json::array({"QEA", "QEB"}))["symbols_answered"], Json::array({"QEA", "QEB"}));
  expect_valued(app.reply("get_counterfactual", {{"decisionId", a["id"]}}), trading(0), 1100, 1200);
  // The page's check of what is still unchecked: C = 5 × 190 = 950; A = 25
  // × 44 = 1,100; Δ +150, +15.79 %.
  check(app, Json::array({"QEC", "QED"}));
  Json cf = app.reply("get_counterfactual", {{"decisionId", b["id"]}});
  expect_valued(cf, trading(0), 950, 1100);
  EXPECT_EQ(cf["splits_unchecked_symbols"], Json::array());
}

// A service that never answers holds neither the confirmation nor the page:
// the confirmation sends nothing, the check gives up on each request after
// 10 s, all at once; a later check that is answered brings the verdict.
TEST(DecisionPriceDay, AConfirmationNeverWaitsForASilentService) {
  FakeChartServer fake;
  fake.set_mode(FakeChartServer::Mode::Hold);
  AppFixture app(wendle_test::charts_at(fake.base_url()));
  insert_trade(app, {1, -20, "QFA", "SELL", -10, 100, 1000});
  insert_trade(app, {2, -19, "QFB", "BUY", 20, 50, -1000});
  Json confirmed = confirm_only(app, {{1, "source", 1000}, {2, "destination", 1000}}, "security");
  EXPECT_EQ(confirmed["symbols"], Json::array({"QFA", "QFB"}));
  EXPECT_TRUE(fake.requests().empty());

  const auto started = std::chrono::steady_clock::now();
  Json silent = check(app, confirmed["symbols"]);
  const auto took = std::chrono::steady_clock::now() - started;
  const std::string timed_out = "The price service did not answer (timed out)";
  EXPECT_EQ(silent["symbols_not_answered"],
            Json::array({Json::array({"QFA", timed_out}), Json::array({"QFB", timed_out})}));
  EXPECT_EQ(fake.requests().size(), 2u);
  // Side by side: two 10 s limits that run together, not one after the other.
  EXPECT_LT(took, std::chrono::seconds(19));
  EXPECT_EQ(app.reply("get_counterfactual", {{"decisionId", confirmed["id"]}})["splits_unchecked_symbols"],
            Json::array({"QFA", "QFB"}));

  fake.set_mode(FakeChartServer::Mode::Answer);
  fake.respond_to(target("QFA", -20), 200, bars_body({{0, 90}}, {}));
  fake.respond_to(target("QFB", -19), 200, bars_body({{0, 55}}, {}));
  check(app, confirmed["symbols"]);
  // C = 10 × 90 = 900; A = 20 × 55 = 1,100; Δ +200, +22.22 %.
  expect_valued(app.reply("get_counterfactual", {{"decisionId", confirmed["id"]}}), trading(0), 900, 1100);
}

// A symbol that one check is asking is not asked by another at the same
// time: the second waits for the answer and stores it too. A check asks at
// most four symbols at once.
TEST(DecisionPriceDay, ChecksShareTheRequestsInFlight) {
  FakeChartServer fake;
  fake.respond(200, bars_body({{0, 10}}, {}));
  fake.set_mode(FakeChartServer::Mode::Hold);
  AppFixture app(wendle_test::charts_at(fake.base_url()));
  Json first, second;
  std::thread one([&] { first = check(app, Json::array({"QSHARED"})); });
  ASSERT_TRUE(wait_until([&] { return fake.requests().size() == 1; }));
  std::thread two([&] { second = check(app, Json::array({"QSHARED", "QOWN"})); });
  // The second check's own symbol is asked: it has passed QSHARED by.
  ASSERT_TRUE(wait_until([&] { return fake.requests().size() == 2; }));
  fake.release();
  one.join();
  two.join();
  EXPECT_EQ(first["symbols_answered"], Json::array({"QSHARED"}));
  EXPECT_EQ(second["symbols_answered"], Json::array({"QSHARED", "QOWN"}));
  auto asked = targets_since(fake, 0);
  EXPECT_EQ(std::count_if(asked.begin(), asked.end(),
                          [](const std::string& t) { return t.find("/QSHARED?") != std::string::npos; }),
            1);
  EXPECT_EQ(wendle_test::scalar(app, "SELECT count(*) FROM counterfactual_prices"), 2);

  fake.set_mode(FakeChartServer::Mode::Hold);
  const size_t before = fake.requests().size();
  Json six;
  std::thread many([&] { six = check(app, Json::array({"Q1", "Q2", "Q3", "Q4", "Q5", "Q6"})); });
  ASSERT_TRUE(wait_until([&] { return fake.requests().size() == before + 4; }));
  EXPECT_EQ(fake.requests().size(), before + 4);
  fake.release();
  many.join();
  EXPECT_EQ(six["symbols_answered"].size(), 6u);
  EXPECT_EQ(fake.requests().size(), before + 6);
}

// A Saturday file's price is Friday's, and so is that of a file written on
// Monday at 08:00 New York time (before the open: Sunday's, the day before).
TEST(DecisionPriceDay, APriceCountsForTheLastTradingDayOnOrBeforeItsDay) {
  int saturday = -10;
  while (std::chrono::weekday{at(saturday)} != std::chrono::Saturday) --saturday;
  const int friday = saturday - 1;
  struct FileCase {
    const char* name;
    long long written;
  };
  const FileCase cases[] = {
      {"a Saturday file", midnight(saturday) + 64800},
      {"a Monday 08:00 file", new_york_time(saturday + 2, 8, 0)},
  };
  for (const FileCase& c : cases) {
    SCOPED_TRACE(c.name);
    FakeChartServer fake;
    AppFixture app(wendle_test::charts_at(fake.base_url()));
    // 10 QIS sold @ 100 and 50 QID bought @ 20; the file prices QIS at 105,
    // the chart QID at 22 on Friday; QIS is unknown to the service (404).
    insert_trade(app, {1, saturday - 20, "QIS", "SELL", -10, 100, 1000});
    insert_trade(app, {2, saturday - 19, "QID", "BUY", 50, 20, -1000});
    import_positions_at(app, "X0001,QIS,Q I S,5,$105.00,$525.00,$500.00,$25.00,5.00%\n", c.written);
    fake.respond(404, kNotFoundBody);
    fake.respond_to(target("QID", saturday - 19), 200, bars_body({{friday, 22}}, {}));
    Json id = confirm(app, {{1, "source", 1000}, {2, "destination", 1000}}, "security");
    // C = 10 × 105 = 1,050; A = 50 × 22 = 1,100; Δ +50, +4.76 %.
    Json cf = app.reply("get_counterfactual", {{"decisionId", id}});
    expect_valued(cf, format_ymd(at(friday)), 1050, 1100);
    EXPECT_EQ(cf["splits_unchecked_symbols"], Json::array());
  }
}

// A symbol the service does not know (404) is checked but gets no close: the
// decision has a day only where its file price shares one with the other side.
TEST(DecisionPriceDay, ASymbolWithoutACloseSharesOnlyItsFilesDay) {
  for (bool both_in_file : {false, true}) {
    SCOPED_TRACE(both_in_file ? "both in the file" : "only the sold symbol in the file");
    FakeChartServer fake;
    AppFixture app(wendle_test::charts_at(fake.base_url()));
    // 10 QJS sold @ 100, 25 QJD bought @ 40; the file of day -20 prices QJS
    // at 95 (and QJD at 42); the chart knows QJD only (44 today).
    insert_trade(app, {1, -30, "QJS", "SELL", -10, 100, 1000});
    insert_trade(app, {2, -29, "QJD", "BUY", 25, 40, -1000});
    std::string rows = "X0001,QJS,Q J S,5,$95.00,$475.00,$500.00,-$25.00,-5.00%\n";
    if (both_in_file) rows += "X0001,QJD,Q J D,25,$42.00,\"$1,050.00\",\"$1,000.00\",$50.00,5.00%\n";
    import_positions(app, rows, -20);
    fake.respond(404, kNotFoundBody);
    fake.respond_to(target("QJD", -29), 200, bars_body({{0, 44}}, {}));
    Json id = confirm(app, {{1, "source", 1000}, {2, "destination", 1000}}, "security");
    Json cf = app.reply("get_counterfactual", {{"decisionId", id}});
    EXPECT_EQ(cf["splits_unchecked_symbols"], Json::array());
    if (both_in_file) {
      // On day -20: C = 10 × 95 = 950; A = 25 × 42 = 1,050; Δ +100, +10.53 %.
      expect_valued(cf, trading(-20), 950, 1050);
    } else {
      expect_no_day(cf, Json::array({Json::array({"QJD", trading(0)}), Json::array({"QJS", trading(-20)})}));
    }
  }
}

// A = QKA → QKB and B = QKB → QKC, QKC's request failing: A is valued on
// today's closes; B, on the file's day, stays unchecked for QKC.
TEST(DecisionPriceDay, AChainWithOneFailedRequest) {
  FakeChartServer fake;
  fake.respond(503, "<html>busy</html>");
  AppFixture app(wendle_test::charts_at(fake.base_url()));
  // A: 10 QKA sold @ 100 on day -40, 40 QKB bought @ 25. B: 20 of them sold
  // @ 25 on day -30, 25 QKC bought @ 20. The file of day -20 prices QKB at
  // 26 and QKC at 21.
  insert_trade(app, {1, -40, "QKA", "SELL", -10, 100, 1000});
  insert_trade(app, {2, -39, "QKB", "BUY", 40, 25, -1000});
  insert_trade(app, {3, -30, "QKB", "SELL", -20, 25, 500});
  insert_trade(app, {4, -29, "QKC", "BUY", 25, 20, -500});
  import_positions(app,
                   "X0001,QKB,Q K B,20,$26.00,$520.00,$500.00,$20.00,4.00%\n"
                   "X0001,QKC,Q K C,25,$21.00,$525.00,$500.00,$25.00,5.00%\n",
                   -20);
  fake.respond_to(target("QKA", -40), 200, bars_body({{0, 105}}, {}));
  fake.respond_to(target("QKB", -39), 200, bars_body({{0, 27}}, {}));
  Json a = confirm(app, {{1, "source", 1000}, {2, "destination", 1000}}, "security");
  Json b = confirm(app, {{3, "source", 500}, {4, "destination", 500}}, "security");
  // A: C = 10 × 105 = 1,050; A = 40 × 27 = 1,080; Δ +30, +2.86 %.
  Json ca = app.reply("get_counterfactual", {{"decisionId", a}});
  expect_valued(ca, trading(0), 1050, 1080);
  EXPECT_EQ(ca["splits_unchecked_symbols"], Json::array());
  // B: on day -20, C = 20 × 26 = 520 and A = 25 × 21 = 525, but QKC unchecked.
  Json cb = app.reply("get_counterfactual", {{"decisionId", b}});
  expect_valued(cb, trading(-20), 520, 525);
  EXPECT_EQ(cb["splits_unchecked_symbols"], Json::array({"QKC"}));
}

// The chart service's failures reach the page as one sentence, from the
// fetch, the refresh and the check alike.
TEST(DecisionPriceDay, TheServicesFailuresInOneSentence) {
  std::string closed;
  {
    FakeChartServer gone;
    closed = gone.base_url();
  }
  struct FailureCase {
    const char* name;
    int status;  // 0: no service on the port
    const char* body;
    const char* sentence;
  };
  const FailureCase cases[] = {
      {"no service", 0, "", "The price service did not answer (connection refused)"},
      {"busy", 503,
       R"({"chart":{"result":null,"error":{"code":"Service Unavailable","description":"down"}}})",
       "The price service answered 503 Service Unavailable"},
      {"unknown symbol", 404, kNotFoundBody,
       "The price service reported: Not Found (No data found, symbol may be delisted)"},
      {"an HTML page", 200, "<html>oops</html>", "The price service's answer could not be read"},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.name);
    FakeChartServer fake;
    fake.respond(c.status, c.body);
    AppFixture app(wendle_test::charts_at(c.status == 0 ? closed : fake.base_url()));
    insert_trade(app, {1, -20, "QSS", "SELL", -10, 100, 1000});
    confirm_only(app, {{1, "source", 1000}}, "cash");
    EXPECT_EQ(app.error("fetch_current_price", {{"symbol", "QSS"}}), c.sentence);
    EXPECT_EQ(app.reply("refresh_decision_source_prices")["symbols_failed"],
              Json::array({Json::array({"QSS", c.sentence})}));
    Json checked = check(app, Json::array({"QSS"}));
    if (c.status == 404) {
      EXPECT_EQ(checked["symbols_answered"], Json::array({"QSS"}));  // "not found" is an answer
    } else {
      EXPECT_EQ(checked["symbols_not_answered"], Json::array({Json::array({"QSS", c.sentence})}));
    }
  }
}

// A sold symbol without any price leaves the day to the bought ones: the
// actual value is known, the held course is not.
TEST(DecisionPriceDay, APricelessSourceLeavesTheDayToTheOthers) {
  AppFixture app;
  insert_trade(app, {1, -30, "QNP", "SELL", -10, 100, 1000});
  insert_trade(app, {2, -29, "QPD", "BUY", 25, 40, -1000});
  import_positions(app, "X0001,QPD,Q P D,25,$42.00,\"$1,050.00\",\"$1,000.00\",$50.00,5.00%\n", -20);
  Json cf = app.reply(
      "get_counterfactual",
      {{"decisionId", confirm_only(app, {{1, "source", 1000}, {2, "destination", 1000}}, "security")["id"]}});
  EXPECT_EQ(cf["price_needed_symbols"], Json::array({"QNP"}));
  EXPECT_EQ(cf["valued_on"], trading(-20));
  // A = 25 × 42 = 1,050; no held course, no delta.
  EXPECT_EQ(cf["actual_value"].dump(), "1050.0");
  EXPECT_TRUE(cf["sources"][0]["counterfactual_value"].is_null());
  EXPECT_TRUE(cf["decision_delta"].is_null());
}

TEST(DecisionPriceDay, TheDemoRefusesACheck) {
  FakeChartServer fake;
  AppFixture app(wendle_test::charts_at(fake.base_url()));
  EXPECT_EQ(app.error("check_decision_splits", {{"symbols", Json::array({"QX"})}, {"source", "Demo"}}),
            "demo portfolio is read-only");
  EXPECT_TRUE(fake.requests().empty());
}

}  // namespace
