// The Modified Dietz report end to end: the worked numbers, the period's
// boundaries, excluded flows, and the "fewer than two snapshots" answer.
#include "performance/modified_dietz.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sql_seed.h"
#include "support/app_fixture.h"

namespace {

using wendle_test::AppFixture;
using wendle_test::exec;
using wendle_test::Json;

// One cash_flows row to seed. included goes into included_in_performance as written, so a 2 can be
// stored too; type only labels the row, since the report goes by the amount's sign.
struct Flow {
  const char* date;
  double amount;
  int included;
  const char* type = "deposit";
};

// Writes two snapshots, 2024-01-01 worth begin and 2024-01-31 worth end, then one flow row each
// with fingerprint fp1, fp2 and so on. std::to_string prints six decimals, which loses nothing for
// the amounts used here.
void seed(AppFixture& app, double begin, double end, const std::vector<Flow>& flows) {
  exec(app,
       "INSERT INTO portfolio_snapshots (snapshot_date, total_value, in_market_value, ballast_value,"
       " num_holdings) VALUES ('2024-01-01', " +
           std::to_string(begin) + ", 0, 0, 0), ('2024-01-31', " + std::to_string(end) + ", 0, 0, 0);");
  int n = 0;
  for (const Flow& f : flows) {
    exec(app,
         "INSERT INTO cash_flows (effective_date, amount, flow_type, included_in_performance,"
         " source_fingerprint) VALUES ('" +
             std::string(f.date) + "', " + std::to_string(f.amount) + ", '" + f.type + "', " +
             std::to_string(f.included) + ", 'fp" + std::to_string(++n) + "')");
  }
}

TEST(ModifiedDietz, WorkedNumbers) {
  // dietz through change are the expected report values. counted is num_flows, the included flows
  // inside the period. listed is the size of flows, every flow inside the period whatever its
  // inclusion.
  struct Case {
    const char* name;
    double begin, end;
    std::vector<Flow> flows;
    double dietz, gain, net, simple_pct, change;
    uint64_t counted;
    size_t listed;
  };
  // For "deposit mid-period": gain is 120 − 100 − 10 = 10. The flow on the 16th weighs (31 − 16) /
  // 30 = 0.5, so the base is 100 + 5 = 105, and 10 / 105 gives 9.5238…%. The withdrawal gives (80
  // − 100 + 30) / (100 − 15) = 11.76…%. A zero beginning value yields 0 for both percentages.
  const Case cases[] = {
      {"no flows", 100, 120, {}, 20.0, 20.0, 0.0, 20.0, 20.0, 0, 0},
      {"deposit mid-period",
       100,
       120,
       {{"2024-01-16", 10, 1}},
       9.523809523809524,
       10.0,
       10.0,
       20.0,
       20.0,
       1,
       1},
      {"withdrawal mid-period",
       100,
       80,
       {{"2024-01-16", -30, 1}},
       11.76470588235294,
       10.0,
       -30.0,
       -20.0,
       -20.0,
       1,
       1},
      // Only the sign counts: a "withdrawal" stored positive is money in.
      {"positive withdrawal",
       100,
       120,
       {{"2024-01-16", 10, 1, "withdrawal"}},
       9.523809523809524,
       10.0,
       10.0,
       20.0,
       20.0,
       1,
       1},
      // A flow on the start date is outside the period; one on the end date weighs 0.
      {"boundaries",
       100,
       120,
       {{"2024-01-01", 50, 1}, {"2024-01-31", 10, 1}},
       10.0,
       10.0,
       10.0,
       20.0,
       20.0,
       1,
       1},
      {"excluded flow", 100, 120, {{"2024-01-20", 7, 0}}, 20.0, 20.0, 0.0, 20.0, 20.0, 0, 1},
      {"beginning zero", 0, 50, {}, 0.0, 50.0, 0.0, 0.0, 50.0, 0, 0},
  };
  // A fresh fixture per case, so no snapshots or flows carry over.
  for (const Case& c : cases) {
    AppFixture app;
    seed(app, c.begin, c.end, c.flows);
    Json r = app.reply("get_modified_dietz");
    EXPECT_EQ(r["start_date"], "2024-01-01") << c.name;
    EXPECT_EQ(r["end_date"], "2024-01-31") << c.name;
    EXPECT_EQ(r["beginning_value"], c.begin) << c.name;
    EXPECT_EQ(r["ending_value"], c.end) << c.name;
    EXPECT_EQ(r["dietz_return_pct"], c.dietz) << c.name;
    EXPECT_EQ(r["gain_ex_flows"], c.gain) << c.name;
    EXPECT_EQ(r["net_external_flows"], c.net) << c.name;
    EXPECT_EQ(r["simple_return_pct"], c.simple_pct) << c.name;
    EXPECT_EQ(r["simple_change_dollar"], c.change) << c.name;
    EXPECT_EQ(r["num_flows"], c.counted) << c.name;
    EXPECT_EQ(r["flows"].size(), c.listed) << c.name;
  }
}

TEST(ModifiedDietz, KeyOrderListedFlowsAndErrors) {
  AppFixture app;
  // A counted flow on the 16th, one on the start date that is neither counted nor listed, and an
  // excluded one on the 20th that is only listed.
  seed(app, 100, 120, {{"2024-01-16", 10, 1}, {"2024-01-01", 50, 1}, {"2024-01-20", 7, 0}});
  Json r = app.reply("get_modified_dietz");
  std::vector<std::string> keys;
  // Keys are read in iteration order, which pins the order the report writes them in.
  for (auto it = r.begin(); it != r.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"start_date", "end_date", "beginning_value", "ending_value",
                                            "simple_return_pct", "simple_change_dollar", "dietz_return_pct",
                                            "gain_ex_flows", "net_external_flows", "num_flows", "flows"}));
  ASSERT_EQ(r["flows"].size(), 2u);  // newest first, the start-date flow absent
  EXPECT_EQ(r["flows"][0]["effective_date"], "2024-01-20");
  EXPECT_EQ(r["flows"][1]["effective_date"], "2024-01-16");

  // A manual deposit inside the period changes the report.
  app.reply("add_manual_cash_flow",
            {{"effectiveDate", "2024-01-16"}, {"amount", 10}, {"flowType", "deposit"}});
  // Now two deposits of 10 sit on the 16th: gain is 120 − 100 − 20 = 0 over a base of 100 + 0.5 ×
  // 20 = 110.
  r = app.reply("get_modified_dietz");
  EXPECT_EQ(r["num_flows"], 2);
  EXPECT_EQ(r["net_external_flows"], 20.0);
  EXPECT_EQ(r["dietz_return_pct"], 0.0 / 110.0 * 100.0);

  for (Json days : {Json(-5), Json(0)}) {
    EXPECT_EQ(app.error("get_modified_dietz", {{"days", days}}),
              "Need at least 2 snapshots to calculate performance");
  }
  // The demo database has no snapshots.
  EXPECT_EQ(app.error("get_modified_dietz", {{"source", "Demo"}}),
            "Need at least 2 snapshots to calculate performance");
}

// The counted flows are taken from the listed ones; they must be those of
// `included_in_performance = 1` in the (included, date) index's order, which
// decides the sums when flows share a date: here the amounts only add up
// right in that order. A stored 2 is listed but not counted.
TEST(ModifiedDietz, CountedFlowsSumInDateAndRowOrder) {
  AppFixture app;
  // Eight included rows plus a 9 stored as 0 and a 5 stored as 2. Doubles near 1e17 are 16 apart,
  // so 1e17 + 3 rounds back to 1e17 and the 3 is lost in row order; added after the −1e17 it would
  // survive.
  seed(app, 100, 120,
       {{"2024-01-10", 1e17, 1},
        {"2024-01-10", 3, 1},
        {"2024-01-05", 0.1, 1},
        {"2024-01-10", -1e17, 1},
        {"2024-01-10", 5, 2},
        {"2024-01-10", 0.7, 1},
        {"2024-01-05", 2e16, 1},
        {"2024-01-05", 9, 0},
        {"2024-01-05", -2e16, 1},
        {"2024-01-20", 1.3, 1}});
  // Read straight from the table with the selection the report should use: included exactly 1,
  // after the start date and up to the end, by date, with same-date rows in SQLite's order.
  std::vector<std::pair<std::string, double>> counted;
  auto read = app.portfolio([&](portfolio_core::db::Connection& c) -> portfolio_core::db::DbResult<bool> {
    WENDLE_TRY_ASSIGN(
        auto rows,
        c.query_all("SELECT effective_date, amount FROM cash_flows WHERE included_in_performance = 1"
                    " AND effective_date > '2024-01-01' AND effective_date <= '2024-01-31'"
                    " ORDER BY effective_date ASC",
                    [](const portfolio_core::db::Row& r)
                        -> portfolio_core::db::DbResult<std::pair<std::string, double>> {
                      WENDLE_TRY_ASSIGN(std::string date, r.get<std::string>(0));
                      WENDLE_TRY_ASSIGN(double amount, r.get<double>(1));
                      return std::make_pair(date, amount);
                    }));
    counted = rows;
    return true;
  });
  ASSERT_TRUE(read);
  ASSERT_EQ(counted.size(), 8u);
  // The library's own calculation over those rows is the reference, so the test checks which rows
  // are summed and in what order rather than the formula.
  const auto expected =
      portfolio_core::performance::modified_dietz(counted, "2024-01-01", "2024-01-31", 100, 120);
  Json r = app.reply("get_modified_dietz");
  EXPECT_EQ(r["num_flows"], 8);
  EXPECT_EQ(r["flows"].size(), 10u);
  EXPECT_EQ(r["net_external_flows"].dump(), Json(expected.net_flow).dump());
  EXPECT_EQ(r["gain_ex_flows"].dump(), Json(expected.gain_ex_flows).dump());
  EXPECT_EQ(r["dietz_return_pct"].dump(), Json(expected.return_pct).dump());
  std::string listed;
  // substr(8) keeps the day of a YYYY-MM-DD date. The list runs newest first and holds all ten
  // rows, including the ones stored with 0 and 2.
  for (const Json& f : r["flows"]) listed += f["effective_date"].get<std::string>().substr(8) + ",";
  EXPECT_EQ(listed, "20,10,10,10,10,10,05,05,05,05,");
}

}  // namespace
