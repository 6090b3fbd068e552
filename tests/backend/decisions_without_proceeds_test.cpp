// A sale's stored Amount is the cash it brought. One whose charges took all
// of its gross (Amount 0 or below) is no source of a proposal, and a decision
// confirmed with such a sale has no verdict. Through the dispatcher, against
// the fake chart service on 127.0.0.1; days counted from today (UTC).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "decision_chart_fixtures.h"

namespace {

using wendle_finance_lib::Json;
using wendle_test::AppFixture;
using wendle_test::FakeChartServer;
using namespace wendle_test::decisions;

// QPNY −2 @ 0.02 sold with a 4.95 commission: 0.04 − 4.95 = −4.91.
const Trade kCostlySale = {1, -10, "QPNY", "SELL", -2, 0.02, -4.91};

std::vector<std::string> proposal_sources(AppFixture& app) {
  std::vector<std::string> out;
  for (const Json& p : app.reply("propose_allocation_decisions", {{"lookbackDays", 365}})) {
    std::string legs;
    for (const Json& l : p["legs"]) legs += " " + std::to_string(l["transaction_id"].get<int>());
    out.push_back(p["source_symbols"][0].get<std::string>() + " " + p["destination_type"].get<std::string>() +
                  legs);
  }
  return out;
}

TEST(SaleWithoutProceeds, IsNoSourceOfAProposal) {
  FakeChartServer fake;
  AppFixture app(wendle_test::charts_at(fake.base_url()));
  // Alone it once was "$5 sold to cash · 100 % of proceeds held in cash/MM".
  insert_trade(app, kCostlySale);
  EXPECT_EQ(proposal_sources(app), std::vector<std::string>{});

  // Beside a sale with proceeds (QVTI 10 @ 100 = 1,000, which bought QBUY
  // for 1,000 two days later) only that sale is proposed, its legs without
  // QPNY's.
  insert_trade(app, {2, -9, "QVTI", "SELL", -10, 100, 1000});
  insert_trade(app, {3, -7, "QBUY", "BUY", 10, 100, -1000});
  EXPECT_EQ(proposal_sources(app), std::vector<std::string>{"QVTI security 2 3"});
}

TEST(SaleWithoutProceeds, ADecisionConfirmedWithItHasNoVerdict) {
  FakeChartServer fake;
  // The service answers both symbols, without splits: yesterday's closes.
  fake.respond_to(target("QPNY", -10), 200, answer_body({"QPNY", -10, 0.02, {}}));
  fake.respond_to(target("QCSH", -10), 200, answer_body({"QCSH", -10, 110, {}}));
  AppFixture app(wendle_test::charts_at(fake.base_url()));
  insert_trade(app, kCostlySale);
  insert_trade(app, {2, -10, "QCSH", "SELL", -10, 100, 1000});

  // As the detector once proposed it: 4.91 attributed, to cash. It was
  // judged A = 4.91 against C = 2 × 0.02 = 0.04: +4.87 (+12,175 %).
  Json costly = confirm(app, {{1, "source", 4.91}}, "cash");
  // A sale that brought 1,000, to cash: C = 10 × 110 = 1,100, A = 1,000:
  // −100 (−9.09 %).
  Json sound = confirm(app, {{2, "source", 1000}}, "cash");

  Json none = app.reply("get_counterfactual", {{"decisionId", costly}});
  SCOPED_TRACE(none.dump());
  EXPECT_EQ(none["no_proceeds"], true);
  EXPECT_EQ(none["splits_unchecked_symbols"], Json::array());
  EXPECT_TRUE(none["decision_delta"].is_null());
  EXPECT_TRUE(none["decision_delta_percent"].is_null());

  Json verdict = app.reply("get_counterfactual", {{"decisionId", sound}});
  SCOPED_TRACE(verdict.dump());
  EXPECT_EQ(verdict["no_proceeds"], false);
  EXPECT_EQ(verdict["splits_unchecked_symbols"], Json::array());
  EXPECT_NEAR(verdict["decision_delta"].get<double>(), -100, 1e-9);
  EXPECT_NEAR(verdict["decision_delta_percent"].get<double>(), -100.0 / 1100 * 100, 1e-9);
}

}  // namespace
