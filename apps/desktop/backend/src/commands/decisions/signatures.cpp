#include "commands/decisions/signatures.h"

#include <algorithm>
#include <functional>
#include <map>
#include <unordered_map>
#include <unordered_set>

namespace wendle_finance_lib::commands::allocation_decisions {

using portfolio_core::db::Connection;
using portfolio_core::db::DbResult;
using portfolio_core::db::Row;

SigTuple sig_tuple(std::string order_date, std::string symbol, double quantity, double price) {
  return SigTuple{std::move(order_date), std::move(symbol), round_half_away_i64(quantity * 10000),
                  round_half_away_i64(price * 100)};
}

CanonicalSig legs_to_sig(const std::vector<ProposedLegDto>& legs, const std::string& destination_type) {
  CanonicalSig sig;
  sig.destination_type = destination_type;
  for (const ProposedLegDto& leg : legs) {
    if (leg.action_type == "SELL") {
      sig.sales.push_back(sig_tuple(leg.order_date, leg.symbol, leg.quantity, leg.price));
    } else if (leg.action_type == "BUY") {
      sig.purchases.push_back(sig_tuple(leg.order_date, leg.symbol, leg.quantity, leg.price));
    }
  }
  std::sort(sig.sales.begin(), sig.sales.end());
  std::sort(sig.purchases.begin(), sig.purchases.end());
  return sig;
}

size_t CanonicalSigHash::operator()(const CanonicalSig& sig) const {
  size_t h = std::hash<std::string>()(sig.destination_type);
  auto mix = [&h](size_t v) { h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2); };
  for (const auto* list : {&sig.sales, &sig.purchases}) {
    mix(list->size());
    for (const SigTuple& t : *list) {
      mix(std::hash<std::string>()(t.order_date));
      mix(std::hash<std::string>()(t.symbol));
      mix(std::hash<int64_t>()(t.quantity_e4));
      mix(std::hash<int64_t>()(t.price_e2));
    }
  }
  return h;
}

namespace {

bool is_real_account(const std::string& account_id) {
  return account_id.size() >= 4 && account_id != "History";
}

}  // namespace

std::vector<ProposedDecisionDto> merge_repeated_proposals(std::vector<ProposedDecisionDto> proposals) {
  // Compacted in place: the kept proposals move to the front (a place never
  // lies after the one being read), so no second list is built.
  std::unordered_map<CanonicalSig, size_t, CanonicalSigHash> place;
  place.reserve(proposals.size());
  size_t kept = 0;
  for (size_t i = 0; i < proposals.size(); ++i) {
    ProposedDecisionDto& p = proposals[i];
    CanonicalSig sig = legs_to_sig(p.legs, p.destination_type);
    auto it = place.find(sig);
    if (it == place.end()) {
      place.emplace(std::move(sig), kept);
      if (kept != i) proposals[kept] = std::move(p);
      ++kept;
    } else if (is_real_account(p.account_id) && !is_real_account(proposals[it->second].account_id)) {
      proposals[it->second] = std::move(p);
    }
  }
  proposals.erase(proposals.begin() + static_cast<std::ptrdiff_t>(kept), proposals.end());
  return proposals;
}

DbResult<std::vector<ProposedDecisionDto>> filter_already_confirmed(
    Connection& conn, std::vector<ProposedDecisionDto> proposals) {
  struct StoredLeg {
    int64_t decision_id;
    std::string destination_type;
    std::string role;
    SigTuple tuple;
  };
  WENDLE_TRY_ASSIGN(
      std::vector<StoredLeg> rows,
      conn.query_all(
          "SELECT d.id, COALESCE(d.destination_type, 'security') AS destination_type, l.role, t.order_date, "
          "t.symbol, t.quantity, t.price FROM allocation_decisions d "
          "JOIN allocation_decision_legs l ON l.decision_id = d.id "
          "JOIN transactions t ON t.id = l.transaction_id "
          "WHERE d.status IN ('confirmed','dismissed')",
          [](const Row& r) -> DbResult<StoredLeg> {
            WENDLE_TRY_ASSIGN(int64_t id, r.get<int64_t>(0));
            WENDLE_TRY_ASSIGN(std::string type, r.get<std::string>(1));
            WENDLE_TRY_ASSIGN(std::string role, r.get<std::string>(2));
            WENDLE_TRY_ASSIGN(std::string date, r.get<std::string>(3));
            WENDLE_TRY_ASSIGN(std::string symbol, r.get<std::string>(4));
            WENDLE_TRY_ASSIGN(double quantity, r.get<double>(5));
            WENDLE_TRY_ASSIGN(double price, r.get<double>(6));
            return StoredLeg{id, std::move(type), std::move(role),
                             sig_tuple(std::move(date), std::move(symbol), quantity, price)};
          }));

  // Buckets of one stored decision: its type and its source and destination tuples.
  struct Buckets {
    std::string destination_type;
    std::vector<SigTuple> sources;
    std::vector<SigTuple> destinations;
  };
  std::map<int64_t, Buckets> by_decision;
  for (StoredLeg& leg : rows) {
    Buckets& b = by_decision[leg.decision_id];
    b.destination_type = leg.destination_type;
    if (leg.role == "source") {
      b.sources.push_back(std::move(leg.tuple));
    } else if (leg.role == "destination") {
      b.destinations.push_back(std::move(leg.tuple));
    }
  }
  std::unordered_set<CanonicalSig, CanonicalSigHash> stored;
  for (auto& [id, b] : by_decision) {
    std::sort(b.sources.begin(), b.sources.end());
    std::sort(b.destinations.begin(), b.destinations.end());
    stored.insert(
        CanonicalSig{std::move(b.sources), std::move(b.destination_type), std::move(b.destinations)});
  }

  if (stored.empty()) return proposals;
  std::vector<ProposedDecisionDto> kept;
  kept.reserve(proposals.size());
  for (ProposedDecisionDto& p : proposals) {
    if (!stored.count(legs_to_sig(p.legs, p.destination_type))) kept.push_back(std::move(p));
  }
  return kept;
}

}  // namespace wendle_finance_lib::commands::allocation_decisions
