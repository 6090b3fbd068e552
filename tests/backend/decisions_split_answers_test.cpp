// A decision is valued on the splits of all of its symbols from its first
// moment: a confirmation names every symbol it reaches through the confirmed
// decisions and the page's check of them (check_decision_splits) asks their
// splits, a fetch asks every symbol the fetched one reaches, and a decision
// with a symbol whose splits were never answered names it
// (splits_unchecked_symbols). Through the dispatcher,
// against a fake chart service on 127.0.0.1; fixtures written by the test,
// days counted from today (UTC); "12-17" below stands for today.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "decision_chart_fixtures.h"

namespace {

using wendle_finance_lib::Json;
using wendle_test::AppFixture;
using wendle_test::FakeChartServer;
using namespace wendle_test::decisions;

// Sum of the sources' counterfactual values (the held course).
double held_course(const Json& cf) {
  double c = 0;
  for (const Json& s : cf["sources"]) c += s["counterfactual_value"].get<double>();
  return c;
}

void expect_valued(AppFixture& app, const Json& id, double counterfactual, double actual) {
  Json cf = app.reply("get_counterfactual", {{"decisionId", id}});
  SCOPED_TRACE(cf.dump());
  EXPECT_EQ(cf["splits_unchecked_symbols"], Json::array());
  ASSERT_TRUE(cf["actual_value"].is_number());
  ASSERT_TRUE(cf["decision_delta_percent"].is_number());
  EXPECT_NEAR(held_course(cf), counterfactual, 1e-9);
  EXPECT_NEAR(cf["actual_value"].get<double>(), actual, 1e-9);
  EXPECT_NEAR(cf["decision_delta"].get<double>(), actual - counterfactual, 1e-9);
  EXPECT_NEAR(cf["decision_delta_percent"].get<double>(), (actual - counterfactual) / counterfactual * 100,
              1e-9);
}

struct Decision {
  std::vector<Leg> legs;
  const char* type;
};

// What the page does: "confirm" a decision of the case, "Refresh now", or
// "Fetch <symbol> price".
struct Action {
  enum Kind { Confirm, Refresh, Fetch } kind;
  int decision = 0;              // Confirm: the index in the case's decisions
  const char* symbol = nullptr;  // Fetch
};

struct Valued {
  int decision;           // index in the case's decisions
  double counterfactual;  // C, by hand
  double actual;          // A, by hand
};

struct Case {
  const char* name;
  std::vector<Trade> trades;
  std::vector<Decision> decisions;
  const char* positions;  // data rows of a positions file, or none
  int positions_day;
  std::vector<Answer> answers;
  // Until the action under test the service answers nothing (503), or as
  // `answers` do from the start.
  bool down_until_action;
  std::vector<Action> before;
  Action action;
  std::vector<std::string> asked;  // by the action, in order
  std::vector<Valued> valued;      // right after it
};

const Trade kChainTrades[] = {
    // A = QSF → QMF: 10 QSF sold @ 100 on 11-05, 40 QMF bought @ 25 on 11-06.
    {1, -42, "QSF", "SELL", -10, 100, 1000},
    {2, -41, "QMF", "BUY", 40, 25, -1000},
    // B = QMF → QZF: 20 of those QMF sold @ 25 on 11-15, 26 QZF bought @ 19.23 on 11-17.
    {3, -32, "QMF", "SELL", -20, 25, 500},
    {4, -30, "QZF", "BUY", 26, 19.23, -499.98},
};
const Decision kChainA = {{{1, "source", 1000}, {2, "destination", 1000}}, "security"};
const Decision kChainB = {{{3, "source", 500}, {4, "destination", 499.98}}, "security"};
// The file of 12-10 holds the 20 QMF left (40 after its 2:1 of 11-25) at 52
// and the 26 QZF (52 after its 2:1 of 12-01) at 41.
constexpr const char* kChainPositions =
    "X0001,QMF,Q M F,40,$52.00,\"$2,080.00\",$500.00,\"$1,580.00\",316.00%\n"
    "X0001,QZF,Q Z F,52,$41.00,\"$2,132.00\",$499.98,\"$1,632.02\",326.41%\n";
const std::vector<Answer> kChainAnswers = {
    {"QMF", -41, 52, {{-22, 2, 1}}}, {"QSF", -42, 105, {}}, {"QZF", -30, 41, {{-16, 2, 1}}}};

const Case kCases[] = {
    {"a confirmation before the day's refresh asks its symbols' splits",
     // 40 QXRT sold @ 125 on 03-12 for 5,000, which bought 60 QVTI @ 83.33
     // on 03-14; QXRT 2:1 on 06-15; the file of 12-16 holds QXRT at 132 and
     // QVTI at 167.051.
     {{1, -280, "QXRT", "SELL", -40, 125, 5000}, {2, -278, "QVTI", "BUY", 60, 83.33, -4999.8}},
     {{{{1, "source", 5000}, {2, "destination", 4999.8}}, "security"}},
     "X0001,QXRT,Q X R T,20,$132.00,\"$2,640.00\",\"$1,250.00\",\"$1,390.00\",111.20%\n"
     "X0001,QVTI,Q V T I,60,$167.051,\"$10,023.06\",\"$4,999.80\",\"$5,023.26\",100.47%\n",
     -1,
     {{"QXRT", -280, 131, {{-185, 2, 1}}}, {"QVTI", -278, 167.051, {}}},
     false,
     {},
     {Action::Confirm, 0},
     {"QVTI", "QXRT"},
     // C = 40 × 2 × 132 = 10,560 (held, the file's price); A = 60 × 167.051
     // = 10,023.06; Δ = −536.94, −536.94 / 10,560 = −5.08 %.
     {{0, 10560, 10023.06}}},
    {"a confirmation after the day's refresh asks its symbols' splits",
     // The day's refresh ran for an earlier decision (10 QAA kept in cash).
     // Then: 100 QSE sold @ 50 on 11-10, 100 QDE bought @ 50 on 11-12, 30
     // QSE bought back on 11-20; QSE 2:1 on 12-01; the file of 12-10 holds
     // the 60 QSE at 26 and QDE at 52.
     {{4, -50, "QAA", "SELL", -10, 20, 200},
      {1, -37, "QSE", "SELL", -100, 50, 5000},
      {2, -35, "QDE", "BUY", 100, 50, -5000},
      {3, -27, "QSE", "BUY", 30, 49, -1470}},
     {{{{4, "source", 200}}, "cash"}, {{{1, "source", 5000}, {2, "destination", 5000}}, "security"}},
     "X0001,QSE,Q S E,60,$26.00,\"$1,560.00\",\"$1,470.00\",$90.00,6.12%\n"
     "X0001,QDE,Q D E,100,$52.00,\"$5,200.00\",\"$5,000.00\",$200.00,4.00%\n",
     -7,
     {{"QAA", -50, 21, {}}, {"QSE", -37, 26, {{-16, 2, 1}}}, {"QDE", -35, 52, {}}},
     false,
     {{Action::Confirm, 0}, {Action::Refresh}},
     {Action::Confirm, 1},
     // QAA's decision shares no symbol with it: not asked.
     {"QDE", "QSE"},
     // C = 100 × 2 × 26 = 5,200; A = 100 × 52 = 5,200; Δ 0.
     {{1, 5200, 5200}}},
    {"a confirmation asks the symbols of the decisions it reaches",
     std::vector<Trade>(std::begin(kChainTrades), std::end(kChainTrades)),
     {kChainA, kChainB},
     kChainPositions,
     -7,
     kChainAnswers,
     false,
     {{Action::Confirm, 0}, {Action::Refresh}},
     {Action::Confirm, 1},
     // B holds QMF, which A holds: A's QSF is asked too, QZF once.
     {"QMF", "QSF", "QZF"},
     // A: C = 10 × 105 = 1,050 (the refresh's close); A = 40 × 2 × 52 = 4,160.
     // B: C = 20 × 2 × 52 = 2,080; A = 26 × 2 × 41 = 2,132; Δ +52, +2.50 %.
     {{0, 1050, 4160}, {1, 2080, 2132}}},
    {"a fetch asks the symbols of every decision its symbol reaches",
     // A and B were confirmed while the service was down; "Fetch QSF price" on A.
     std::vector<Trade>(std::begin(kChainTrades), std::end(kChainTrades)),
     {kChainA, kChainB},
     kChainPositions,
     -7,
     kChainAnswers,
     true,
     {{Action::Confirm, 0}, {Action::Confirm, 1}},
     {Action::Fetch, 0, "QSF"},
     // QSF with its price, then A's QMF, which reaches B's QZF.
     {"QSF", "QMF", "QZF"},
     // A: C = 10 × 105 = 1,050; A = 40 × 2 × 52 = 4,160.
     // B: C = 20 × 2 × 52 = 2,080; A = 26 × 2 × 41 = 2,132.
     {{0, 1050, 4160}, {1, 2080, 2132}}},
};

TEST(DecisionSplitAnswers, EveryActionValuesItsDecisionsOnAllTheirSplits) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    FakeChartServer fake;
    fake.respond(503, "<html>busy</html>");
    AppFixture app(wendle_test::charts_at(fake.base_url()));
    for (const Trade& t : c.trades) insert_trade(app, t);
    if (c.positions) import_positions(app, c.positions, c.positions_day);
    auto answer_all = [&] {
      for (const Answer& a : c.answers)
        fake.respond_to(target(a.symbol, a.first_trade_day), 200, answer_body(a));
    };
    if (!c.down_until_action) answer_all();

    std::vector<Json> ids(c.decisions.size());
    auto run = [&](const Action& a) {
      switch (a.kind) {
        case Action::Confirm:
          ids[a.decision] = confirm(app, c.decisions[a.decision].legs, c.decisions[a.decision].type);
          break;
        case Action::Refresh:
          app.reply("refresh_decision_source_prices");
          break;
        case Action::Fetch:
          app.reply("fetch_current_price", {{"symbol", a.symbol}});
          break;
      }
    };
    for (const Action& a : c.before) run(a);
    if (c.down_until_action) answer_all();

    const size_t before = fake.requests().size();
    run(c.action);
    std::vector<std::string> expected;
    for (const std::string& s : c.asked) {
      auto a =
          std::find_if(c.answers.begin(), c.answers.end(), [&](const Answer& x) { return s == x.symbol; });
      expected.push_back(target(s, a->first_trade_day));
    }
    std::vector<std::string> asked = targets_since(fake, before);
    // Every command asks side by side: in any order.
    std::sort(asked.begin(), asked.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(asked, expected);
    for (const Valued& v : c.valued) expect_valued(app, ids[v.decision], v.counterfactual, v.actual);
  }
}

// How each answer to a confirmation's request counts: an answer of data, of
// no data or "not found" is an answer; a refusal, a busy service, a body
// that cannot be read or no answer at all is none, and the symbol is named
// until a later request is answered.
TEST(DecisionSplitAnswers, OnlyAnAnswerChecksASymbolsSplits) {
  struct AnswerCase {
    const char* name;
    int status;
    const char* body;  // for QDST; none: the service closes the connection
    bool checked;
  };
  const std::string data = answer_body({"QDST", -20, 30, {}});
  const std::string no_data =
      R"({"chart":{"result":null,"error":{"code":"Not Found","description":"No data"}}})";
  const std::string no_bars =
      R"({"chart":{"result":[{"meta":{"symbol":"QDST"},"indicators":{"quote":[{}]}}],"error":null}})";
  const AnswerCase cases[] = {
      {"data", 200, data.c_str(), true},
      {"not found (404)", 404, kNotFoundBody, true},
      {"not found, as HTML (404)", 404, "<html>Not Found</html>", true},
      {"no data (200)", 200, no_data.c_str(), true},
      {"no bars in the range", 200, no_bars.c_str(), true},
      {"too many requests (429)", 429, "Too Many Requests", false},
      {"unavailable (503)", 503, "<html>busy</html>", false},
      {"internal error with the service's report (500)", 500, kNotFoundBody, false},
      {"a body that cannot be read (200)", 200, "<html>oops</html>", false},
      {"no answer", 0, nullptr, false},
  };
  for (const AnswerCase& c : cases) {
    SCOPED_TRACE(c.name);
    FakeChartServer fake;
    AppFixture app(wendle_test::charts_at(fake.base_url()));
    // 10 QSRC sold @ 100 on 11-27, 20 QDST bought @ 50 the next day.
    insert_trade(app, {1, -20, "QSRC", "SELL", -10, 100, 1000});
    insert_trade(app, {2, -19, "QDST", "BUY", 20, 50, -1000});
    fake.respond_to(target("QSRC", -20), 200, answer_body({"QSRC", -20, 99, {}}));
    if (c.body) {
      fake.respond_to(target("QDST", -19), c.status, c.body);
    } else {
      fake.set_mode(FakeChartServer::Mode::CloseWithoutReply);
    }
    Json id = confirm(app, {{1, "source", 1000}, {2, "destination", 1000}}, "security");
    Json cf = app.reply("get_counterfactual", {{"decisionId", id}});
    const Json unchecked = c.checked ? Json::array()
                           : c.body  ? Json::array({"QDST"})
                                     : Json::array({"QDST", "QSRC"});
    EXPECT_EQ(cf["splits_unchecked_symbols"], unchecked);
    // Asked side by side: in either order.
    auto asked = targets_since(fake, 0);
    std::sort(asked.begin(), asked.end());
    EXPECT_EQ(asked, (std::vector<std::string>{target("QDST", -19), target("QSRC", -20)}));

    // The next refresh asks them again; answered, the names go.
    fake.set_mode(FakeChartServer::Mode::Answer);
    fake.respond_to(target("QDST", -19), 200, data);
    app.reply("refresh_decision_source_prices");
    EXPECT_EQ(app.reply("get_counterfactual", {{"decisionId", id}})["splits_unchecked_symbols"],
              Json::array());
  }
}

// The service down at a confirmation: the confirmation is stored and
// answered all the same, its symbols named; a failed store of an answer (on
// a refused write) does not fail it either. The demo is refused before any
// request.
TEST(DecisionSplitAnswers, AConfirmationNeverFailsOnItsRequests) {
  FakeChartServer fake;
  fake.respond(503, "<html>busy</html>");
  AppFixture app(wendle_test::charts_at(fake.base_url()));
  insert_trade(app, {1, -20, "QSRC", "SELL", -10, 100, 1000});
  insert_trade(app, {2, -19, "QDST", "BUY", 20, 50, -1000});
  Json id = confirm(app, {{1, "source", 1000}, {2, "destination", 1000}}, "security");
  ASSERT_TRUE(id.is_number_integer());
  EXPECT_EQ(wendle_test::scalar(app, "SELECT count(*) FROM allocation_decision_legs"), 2);
  EXPECT_EQ(app.reply("get_counterfactual", {{"decisionId", id}})["splits_unchecked_symbols"],
            Json::array({"QDST", "QSRC"}));

  // An answer that cannot be stored leaves the symbols as they were: the
  // check's answers are stored together or not at all, and each is named
  // with the reason.
  fake.respond(200, answer_body({"QDST", -19, 50, {{-10, 2, 1}}}));
  wendle_test::exec(app,
                    "CREATE TRIGGER refuse_answers BEFORE INSERT ON price_split_answers "
                    "WHEN NEW.symbol = 'QDST' BEGIN SELECT RAISE(ABORT, 'refused'); END");
  Json confirmed = confirm_only(app, {{1, "source", 1000}, {2, "destination", 1000}}, "security");
  Json second = confirmed["id"];
  ASSERT_TRUE(second.is_number_integer());
  Json refused = app.reply("check_decision_splits", {{"symbols", confirmed["symbols"]}});
  EXPECT_EQ(refused["symbols_answered"], Json::array());
  ASSERT_EQ(refused["symbols_not_answered"].size(), 2u);
  EXPECT_NE(refused["symbols_not_answered"][0][1].get<std::string>().find("refused"), std::string::npos);
  EXPECT_EQ(app.reply("get_counterfactual", {{"decisionId", second}})["splits_unchecked_symbols"],
            Json::array({"QDST", "QSRC"}));
  // Its split went with the refused answer: one transaction.
  EXPECT_EQ(wendle_test::scalar(app, "SELECT count(*) FROM price_splits WHERE symbol = 'QDST'"), 0);

  const size_t asked = fake.requests().size();
  Json input = {{"account_id", "X0001"},
                {"legs", {{{"transaction_id", 1}, {"role", "source"}, {"amount_attributed", 1}}}}};
  EXPECT_EQ(app.error("confirm_allocation_decision", {{"input", input}, {"source", "Demo"}}),
            "demo portfolio is read-only");
  EXPECT_EQ(fake.requests().size(), asked);
}

// A database from before the answers were kept has none: every symbol of
// its decisions is named until the refresh (the first visit of the tab)
// asks them.
TEST(DecisionSplitAnswers, ADatabaseFromBeforeNamesEverySymbolUntilTheRefresh) {
  FakeChartServer fake;
  wendle_test::AppFixtureOptions o = wendle_test::charts_at(fake.base_url());
  o.portfolio_before_start = [](portfolio_core::db::Connection& c) {
    wendle_test::exec(c,
                      "DROP TABLE price_split_answers;"
                      "DELETE FROM schema_migrations WHERE name = '017_price_split_answers';"
                      "INSERT INTO transactions (id, order_date, settlement_date, symbol, quantity, price, "
                      "action_type, amount, account_id) VALUES (1, '" +
                          day(-30) + "', '" + day(-30) +
                          "', 'OLDS', -10, 100, 'SELL', 1000, 'X0001'), (2, '" + day(-29) + "', '" +
                          day(-29) +
                          "', 'OLDD', 10, 100, 'BUY', -1000, 'X0001');"
                          "INSERT INTO allocation_decisions (id, account_id, status, confirmed_at) VALUES "
                          "(1, 'X0001', 'confirmed', '2026-01-01 00:00:00');"
                          "INSERT INTO allocation_decision_legs (decision_id, transaction_id, role, "
                          "amount_attributed) VALUES (1, 1, 'source', 1000), (1, 2, 'destination', 1000)");
  };
  AppFixture app(o);
  EXPECT_EQ(app.reply("get_counterfactual", {{"decisionId", 1}})["splits_unchecked_symbols"],
            Json::array({"OLDD", "OLDS"}));
  fake.respond_to(target("OLDS", -30), 200, answer_body({"OLDS", -30, 90, {}}));
  fake.respond_to(target("OLDD", -29), 404, kNotFoundBody);
  app.reply("refresh_decision_source_prices");
  EXPECT_EQ(app.reply("get_counterfactual", {{"decisionId", 1}})["splits_unchecked_symbols"], Json::array());
  EXPECT_EQ(wendle_test::dump(app, "SELECT symbol, answered_on FROM price_split_answers ORDER BY symbol"),
            "OLDD|" + day(0) + "\nOLDS|" + day(0) + "\n");
}

// A positions file's prices are of the New York day of its download, or of
// the day before when it was written before the session opened at 09:30; the
// snapshot keeps the UTC date.
TEST(DecisionSplitAnswers, APositionsFilesPricesAreOfTheExchangesDay) {
  struct FileCase {
    const char* name;
    int ny_day, hours, minutes;  // when the file was written, New York time
    double price;                // DSTW's price in it
    int price_day;               // the day it is of, by hand
    int snapshot_day;            // the UTC date
    double actual;               // A, by hand
  };
  // DSTW's 2:1 has its ex-date on day -5 (12-12). 40 DSTW bought @ 125 on
  // 11-18 with the proceeds of 50 SRCW sold @ 100 (close now 104): C = 50 ×
  // 104 = 5,200.
  const FileCase cases[] = {
      // 21:00 on 12-11 is 02:00 UTC on 12-12: the file shows 12-11's close,
      // 120, before the split. A = 40 × 120 = 4,800; Δ = −400, −7.69 % (by
      // the UTC day it would be 40 × 2 × 120 = 9,600, +84.62 %).
      {"written at 21:00 on the eve of the ex-date", -6, 21, 0, 120, -6, -5, 4800},
      // 08:00 on 12-12: the session has not opened, the file shows 12-11's
      // close. A = 40 × 120 = 4,800.
      {"written at 08:00 on the ex-date", -5, 8, 0, 120, -6, -5, 4800},
      // 10:00 on 12-12: the file shows the session's price, 60, after the
      // split. A = 40 × 2 × 60 = 4,800.
      {"written at 10:00 on the ex-date", -5, 10, 0, 60, -5, -5, 4800},
  };
  for (const FileCase& c : cases) {
    SCOPED_TRACE(c.name);
    FakeChartServer fake;
    AppFixture app(wendle_test::charts_at(fake.base_url()));
    insert_trade(app, {1, -30, "SRCW", "SELL", -50, 100, 5000});
    insert_trade(app, {2, -29, "DSTW", "BUY", 40, 125, -5000});
    fake.respond_to(target("SRCW", -30), 200, answer_body({"SRCW", -30, 104, {}}));
    fake.respond_to(target("DSTW", -29), 200, answer_body({"DSTW", -29, 60, {{-5, 2, 1}}}));
    Json id = confirm(app, {{1, "source", 5000}, {2, "destination", 5000}}, "security");
    const double value = 40 * c.price;
    import_positions_at(app,
                        "X0001,DSTW,D S T W,40," + Json(c.price).dump() + "," + Json(value).dump() +
                            ",5000," + Json(value - 5000).dump() + ",0\n",
                        new_york_time(c.ny_day, c.hours, c.minutes));
    EXPECT_EQ(wendle_test::text(app, "SELECT price_date FROM market_data WHERE symbol = 'DSTW'"),
              day(c.price_day));
    EXPECT_EQ(wendle_test::text(app, "SELECT group_concat(snapshot_date) FROM portfolio_snapshots"),
              day(c.snapshot_day));
    app.reply("refresh_decision_source_prices");
    expect_valued(app, id, 5200, c.actual);
  }
}

}  // namespace
