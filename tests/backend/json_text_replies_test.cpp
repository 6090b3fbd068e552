// The Modified Dietz report, a snapshot's holdings and the cash-flow ledger
// are written as JSON text by the commands themselves; the text must parse and dump back to
// itself byte for byte, in the form every other reply is written in. The
// fixture holds what the writers could get
// wrong: quotes, backslashes, control characters, bytes that are not UTF-8
// and multi-byte characters in texts, NULLs in every optional column, and
// numbers whose written forms differ (integral, negative zero, tiny, huge).
#include <gtest/gtest.h>

#include <string>

#include "commands/performance.h"
#include "commands/snapshot.h"
#include "lib/bridge/json.h"
#include "sql_seed.h"
#include "support/app_fixture.h"

namespace {

using wendle_test::AppFixture;
using wendle_test::exec;
using wendle_test::Json;

void seed(AppFixture& app) {
  exec(
      app,
      "INSERT INTO symbols (symbol, description) VALUES ('AAA', 'a'), ('B\"\\\\B', 'b'), ('C\xE2\x82\xAC', "
      "'c'), "
      "('DDD', 'd');"
      "INSERT INTO portfolio_snapshots (snapshot_id, snapshot_date, total_value, in_market_value, "
      "ballast_value, "
      "num_holdings) VALUES (1, '2024-01-01', 1000.5, 900.25, 100.25, 3), "
      "(2, '2024-03-01', 1e21, 0.1, -0.0, 4);"
      "INSERT INTO holding_history (snapshot_id, symbol, total_value, gain_loss_dollar, gain_loss_percent, "
      "quantity, current_price, category, account_positions) VALUES "
      "(2, 'AAA', 5.0, NULL, NULL, NULL, NULL, NULL, NULL), "
      "(2, 'B\"\\\\B', 0.1 + 0.2, -0.0, 1e-7, 3, 1.5, 'Tab\there', 2), "
      "(2, 'C\xE2\x82\xAC', 5.0, 1e300, -12.5, 0.0001, 2, CAST(X'41C3' AS TEXT), 1), "
      "(2, 'DDD', 123456789.125, 1, 2, 3, 4, 'Equity \xE2\x80\x94 \"US\"', 0), "
      "(1, 'AAA', 1, 1, 1, 1, 1, 'x', 1);"
      "INSERT INTO cash_flows (effective_date, amount, flow_type, status, included_in_performance, "
      "description, "
      "account_id, source, source_fingerprint) VALUES "
      "('2024-01-15', 100, 'deposit', 'posted', 1, NULL, NULL, 'manual', 'f1'), "
      "('2024-02-01', -0.1, 'withdrawal', 'posted', 0, 'Line\nbreak \"quoted\" \\\\', 'Z1', 'import', 'f2'), "
      "('2024-02-01', 1e-7, 'deposit', 'pending', 2, CAST(X'FF41' AS TEXT), 'Z\xE2\x82\xAC', 'manual', "
      "'f3'), "
      "('2024-03-01', 12345678.9, 'deposit', 'posted', 1, 'last day', 'Z2', 'manual', 'f4');");
}

TEST(JsonTextReplies, DietzReportAndHoldingsDumpAsTheirTrees) {
  AppFixture app;
  seed(app);
  struct Case {
    std::string cmd;
    Json args;
    std::string text;  // the reply as the command wrote it
  };
  Case cases[] = {
      {"get_modified_dietz", Json::object(), ""},
      {"get_modified_dietz", {{"days", 100000}}, ""},
      {"get_snapshot_holdings", {{"snapshotId", 2}}, ""},
      {"get_snapshot_holdings", {{"snapshotId", 1}}, ""},
      {"list_cash_flows", {{"startDate", nullptr}, {"endDate", nullptr}}, ""},
  };
  for (Case& c : cases) {
    auto answer = app.call_unparsed(c.cmd, c.args);
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_TRUE(wendle_finance_lib::is_ready_json(*answer)) << c.cmd;
    c.text = wendle_finance_lib::write_json(*answer);
    const Json parsed = Json::parse(c.text, nullptr, false);
    ASSERT_FALSE(parsed.is_discarded()) << c.cmd << " " << c.text;
    EXPECT_EQ(wendle_finance_lib::write_json(parsed), c.text) << c.cmd << " " << c.args.dump();
  }
  // The fixture reaches what it is meant to: the listed flows with their
  // texts, and every holding of the newest snapshot.
  EXPECT_NE(cases[0].text.find("\\n"), std::string::npos);
  EXPECT_NE(cases[0].text.find("\xEF\xBF\xBD"), std::string::npos);
  EXPECT_NE(cases[2].text.find("1e+21"), std::string::npos);
  EXPECT_NE(cases[2].text.find("\\t"), std::string::npos);

  EXPECT_EQ(app.error("get_snapshot_holdings", {{"snapshotId", 9}}), "Snapshot 9 not found");
  exec(app,
       "DELETE FROM holding_history WHERE snapshot_id = 1; DELETE FROM portfolio_snapshots WHERE snapshot_id "
       "= 1;");
  EXPECT_EQ(app.error("get_modified_dietz"), "Need at least 2 snapshots to calculate performance");
}

}  // namespace
