// Merging repeated proposals and dropping settled ones, against the plain
// forms of both: signatures built and compared whole, in ordered containers.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "commands/allocation_decisions.h"
#include "support/app_fixture.h"

namespace {

using namespace wendle_finance_lib::commands::allocation_decisions;
using portfolio_core::db::Connection;
using portfolio_core::db::Row;

// A leg as these tests build it. The id goes through to the proposal so describe can show which
// legs survived; the amounts are always 0.
struct Leg {
  int64_t id;
  const char* action;
  const char* date;
  const char* symbol;
  double quantity;
  double price;
};

// Sets only what the signature and describe read: the account, the destination type, and the legs
// in the given order.
ProposedDecisionDto proposal(const char* account, const char* type, std::vector<Leg> legs) {
  ProposedDecisionDto p;
  p.account_id = account;
  p.destination_type = type;
  for (const Leg& l : legs) {
    p.legs.push_back(ProposedLegDto{l.id, l.date, l.symbol, l.action, l.quantity, l.price, 0, 0});
  }
  return p;
}

// One line per proposal, as "account type: ids". A mismatch then shows which proposal survived and
// in which leg order.
std::string describe(const std::vector<ProposedDecisionDto>& proposals) {
  std::string text;
  for (const ProposedDecisionDto& p : proposals) {
    text += p.account_id;
    text += ' ';
    text += p.destination_type;
    text += ':';
    for (const ProposedLegDto& l : p.legs) {
      text += ' ';
      text += std::to_string(l.transaction_id);
    }
    text += '\n';
  }
  return text;
}

// The plain form of the merge. Proposals are grouped by their whole legs_to_sig signature, and the
// first of each group holds its place in the output. A later one replaces it only when its account
// is real and the kept one's is not. Two real accounts, or two placeholders, keep the first.
std::vector<ProposedDecisionDto> reference_merge(std::vector<ProposedDecisionDto> proposals) {
  // An account counts as real when it has at least 4 characters and is not "History". So X01, ab
  // and the empty string are placeholders.
  auto real = [](const std::string& a) { return a.size() >= 4 && a != "History"; };
  std::map<CanonicalSig, size_t> place;
  std::vector<ProposedDecisionDto> kept;
  for (ProposedDecisionDto& p : proposals) {
    CanonicalSig sig = legs_to_sig(p.legs, p.destination_type);
    auto it = place.find(sig);
    if (it == place.end()) {
      place.emplace(std::move(sig), kept.size());
      kept.push_back(std::move(p));
    } else if (real(p.account_id) && !real(kept[it->second].account_id)) {
      // The replacement takes the whole later proposal, legs in its own order. That is why
      // History's 1 2 3 shows up as X0001's 3 2 1.
      kept[it->second] = std::move(p);
    }
  }
  return kept;
}

// Legs shared by many proposals: a sale of 10 A at 100 followed next day by buys of B and C.
const Leg kSaleA{1, "SELL", "2024-03-01", "A", -10, 100};
const Leg kBuyB{2, "BUY", "2024-03-02", "B", 10, 105};
const Leg kBuyC{3, "BUY", "2024-03-02", "C", 4, 25.5};

// Repeats in every form the signature allows: legs in another order,
// quantities and prices equal once rounded, legs of other actions, repeated
// tuples, placeholder and real accounts, empty legs.
std::vector<ProposedDecisionDto> repeated_proposals() {
  // X01's leg 11 and the History cash leg at 99.995 merge with kSaleA's signature, while X0003's
  // -10.00006 stays apart. The expected outputs below show both.
  return {
      proposal("History", "security", {kSaleA, kBuyB, kBuyC}),
      proposal("X0001", "security", {kBuyC, kBuyB, kSaleA}),
      proposal("X0002", "security", {kSaleA, kBuyB, kBuyC}),
      proposal("X0001", "cash", {kSaleA, kBuyB, kBuyC}),
      proposal(
          "X01", "security",
          {{11, "SELL", "2024-03-01", "A", -10.00004, 100.004}, kBuyB, kBuyC, {12, "DRIP", "x", "A", 1, 1}}),
      proposal("X0003", "security", {{13, "SELL", "2024-03-01", "A", -10.00006, 100}, kBuyB, kBuyC}),
      proposal("X0001", "security",
               {{14, "BUY", "2024-03-01", "A", -10, 100}, {15, "SELL", "2024-03-02", "B", 10, 105}, kBuyC}),
      proposal("ab", "security", {kSaleA, kSaleA, kBuyB}),
      proposal("X0004", "security", {kSaleA, kBuyB}),
      proposal("X0005", "security", {kSaleA, kBuyB, kSaleA}),
      proposal("ab", "security", {}),
      proposal("", "security", {}),
      proposal("X0006", "security", {}),
      proposal("History", "cash", {kSaleA}),
      proposal("History", "cash", {{16, "SELL", "2024-03-01", "A", -10, 99.995}}),
  };
}

TEST(ProposalSignatures, MergeKeepsWhatTheWholeSignaturesKeep) {
  const std::vector<ProposedDecisionDto> proposals = repeated_proposals();
  const std::string merged = describe(merge_repeated_proposals(proposals));
  EXPECT_EQ(merged, describe(reference_merge(proposals)));
  // History's security proposal is replaced in place by X0001's reordered copy, and X0002 and X01
  // fold into it. X0005 replaces ab at the A,A,B signature, while X0004's A,B stays separate.
  // X0006 replaces ab's empty-legs proposal and absorbs the empty account. The second History cash
  // proposal is dropped in favour of the first.
  EXPECT_EQ(merged,
            "X0001 security: 3 2 1\nX0001 cash: 1 2 3\nX0003 security: 13 2 3\nX0001 security: 14 15 3\n"
            "X0005 security: 1 2 1\nX0004 security: 1 2\nX0006 security:\nHistory cash: 1\n");
  // Every prefix is merged as well, so each replacement is checked against exactly the proposals
  // seen before it, starting from the empty list.
  for (size_t n = 0; n <= proposals.size(); ++n) {
    const std::vector<ProposedDecisionDto> prefix(proposals.begin(), proposals.begin() + n);
    EXPECT_EQ(describe(merge_repeated_proposals(prefix)), describe(reference_merge(prefix))) << n;
  }
}

TEST(ProposalSignatures, FilterDropsWhatTheStoredSignaturesSettle) {
  wendle_test::AppFixture app;
  // Trades behind the stored legs (their ids are not those of the proposals'
  // legs: only dates, symbols, quantities and prices count).
  const char* setup = R"sql(
    INSERT INTO transactions (id, order_date, settlement_date, symbol, quantity, price, action_type, amount, account_id) VALUES
      (101, '2024-03-01', '2024-03-01', 'A', -10, 100, 'SELL', 1000, 'X0009'),
      (102, '2024-03-02', '2024-03-02', 'B', 10, 105, 'BUY', -1050, 'X0009'),
      (103, '2024-03-02', '2024-03-02', 'C', 4, 25.5, 'BUY', -102, 'X0009'),
      (104, '2024-03-01', '2024-03-01', 'A', -10.00004, 100.004, 'SELL', 1000, 'X0008');
    INSERT INTO allocation_decisions (id, account_id, status, destination_type) VALUES
      (1, 'X0009', 'confirmed', 'security'), (2, 'X0009', 'dismissed', 'cash'),
      (3, 'X0009', 'proposed', 'security'), (4, 'X0008', 'dismissed', 'security');
    INSERT INTO allocation_decision_legs (decision_id, transaction_id, role, amount_attributed) VALUES
      (1, 101, 'source', 1), (1, 102, 'destination', 1), (1, 103, 'destination', 1),
      (2, 104, 'source', 1),
      (3, 101, 'source', 1), (3, 102, 'destination', 1),
      (4, 104, 'source', 1), (4, 102, 'destination', 1);
  )sql";
  auto seeded = app.portfolio([&](Connection& c) { return c.execute_batch(setup); });
  ASSERT_TRUE(seeded) << seeded.error().text();

  // The plain form of the filter. It collects the signatures of all confirmed or dismissed stored
  // decisions, built from their legs' trades, and drops each proposal whose signature is in that
  // set. A merely proposed decision settles nothing.
  auto reference = [&app](std::vector<ProposedDecisionDto> proposals) {
    auto stored = app.portfolio([&](Connection& c) {
      // A decision with no destination type counts as security. Role source maps to SELL and any
      // other role to BUY, and those are the actions legs_to_sig sees.
      return c.query_all(
          "SELECT d.id, COALESCE(d.destination_type, 'security'), l.role, t.order_date, t.symbol, "
          "t.quantity, "
          "t.price FROM allocation_decisions d JOIN allocation_decision_legs l ON l.decision_id = d.id "
          "JOIN transactions t ON t.id = l.transaction_id WHERE d.status IN ('confirmed','dismissed')",
          [](const Row& r) -> portfolio_core::db::DbResult<std::pair<int64_t, ProposedLegDto>> {
            WENDLE_TRY_ASSIGN(int64_t id, r.get<int64_t>(0));
            ProposedLegDto leg;
            // The row mapper returns one leg per row, so the destination type travels in
            // action_type, joined to the action by '|'. The loop below splits them apart again.
            WENDLE_TRY_ASSIGN(leg.action_type, r.get<std::string>(1));  // the type, carried along
            WENDLE_TRY_ASSIGN(std::string role, r.get<std::string>(2));
            WENDLE_TRY_ASSIGN(leg.order_date, r.get<std::string>(3));
            WENDLE_TRY_ASSIGN(leg.symbol, r.get<std::string>(4));
            WENDLE_TRY_ASSIGN(leg.quantity, r.get<double>(5));
            WENDLE_TRY_ASSIGN(leg.price, r.get<double>(6));
            leg.action_type += role == "source" ? "|SELL" : "|BUY";
            return std::make_pair(id, leg);
          });
    });
    EXPECT_TRUE(stored);
    std::map<int64_t, std::pair<std::string, std::vector<ProposedLegDto>>> decisions;
    for (auto& [id, leg] : *stored) {
      const size_t bar = leg.action_type.find('|');
      decisions[id].first = leg.action_type.substr(0, bar);
      leg.action_type = leg.action_type.substr(bar + 1);
      decisions[id].second.push_back(leg);
    }
    // Whole signatures in an ordered set, compared with nothing taken apart.
    std::set<CanonicalSig> settled;
    for (const auto& [id, d] : decisions) settled.insert(legs_to_sig(d.second, d.first));
    std::vector<ProposedDecisionDto> kept;
    for (ProposedDecisionDto& p : proposals) {
      if (!settled.count(legs_to_sig(p.legs, p.destination_type))) kept.push_back(std::move(p));
    }
    return kept;
  };

  const std::vector<ProposedDecisionDto> proposals = repeated_proposals();
  auto got = app.portfolio([&](Connection& c) { return filter_already_confirmed(c, proposals); });
  ASSERT_TRUE(got);
  EXPECT_EQ(describe(*got), describe(reference(proposals)));
  // Decision 1 settles the security A,B,C signature, which drops History, X0001, X0002 and X01.
  // Decision 2 is cash and drops both History cash proposals through leg 104. Decision 4 drops
  // X0004. Decision 3 is only proposed. X0001's cash proposal stays because decision 1 is
  // security. The filter does not merge, so ab, the empty account and X0006 all remain.
  EXPECT_EQ(describe(*got),
            "X0001 cash: 1 2 3\nX0003 security: 13 2 3\nX0001 security: 14 15 3\nab security: 1 1 2\n"
            "X0005 security: 1 2 1\nab security:\n security:\nX0006 security:\n");
}

}  // namespace
