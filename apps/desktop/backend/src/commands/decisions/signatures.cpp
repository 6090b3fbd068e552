/*
 * Builds signatures of trade sets that ignore leg order, and uses them to drop repeated proposals
 * and proposals already decided. A signature rounds each leg's quantity to 1/10000 and its price
 * to 1/100, then sorts sales and purchases separately. Two proposals are therefore equal when they
 * cover the same trades, whatever their leg order, ids or amounts. Both passes first look
 * candidates up by a cheap additive hash computed straight from the legs. They build and compare
 * full CanonicalSig values only on a hash hit. legs_hash and sig_hash agree for equal signatures
 * because both feed the same rounded tuples into tuple_hash.
 */
#include "commands/decisions/signatures.h"

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <string_view>
#include <unordered_map>

namespace wendle_finance_lib::commands::allocation_decisions {

using portfolio_core::db::Connection;
using portfolio_core::db::DbResult;
using portfolio_core::db::Row;

// Example: quantity 2.5 and price 101.256 give quantity_e4 25000 and price_e2 10126; trades that
// differ only beyond these digits share a tuple.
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
  // Sorting makes the signature independent of leg order, which both equality and CanonicalSigHash
  // rely on.
  std::sort(sig.sales.begin(), sig.sales.end());
  std::sort(sig.purchases.begin(), sig.purchases.end());
  return sig;
}

size_t CanonicalSigHash::operator()(const CanonicalSig& sig) const {
  size_t h = std::hash<std::string>()(sig.destination_type);
  // Folds each value into h together with shifted copies of h, so the result depends on order; the
  // sorted lists are what make equal signatures hash alike.
  auto mix = [&h](size_t v) { h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2); };
  for (const auto* list : {&sig.sales, &sig.purchases}) {
    // Mixing in each list's size keeps the boundary between sales and purchases in the hash, so a
    // tuple moved from one side to the other changes the hash.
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
  // Example: "AB1" (3 bytes) and "History" are not real accounts; "X1234" is.
  return account_id.size() >= 4 && account_id != "History";
}

uint64_t mix64(uint64_t x) {
  // Scrambles all 64 bits, so near inputs such as rounded quantities one apart land far apart
  // before they are summed.
  x ^= x >> 30;
  x *= 0xbf58476d1ce4e5b9ULL;
  x ^= x >> 27;
  x *= 0x94d049bb133111ebULL;
  return x ^ (x >> 31);
}

// Chains the four fields through mix64 in a fixed order, so each field's position matters: a
// swapped date and symbol give a different tuple hash.
uint64_t tuple_hash(std::string_view date, std::string_view symbol, int64_t quantity_e4, int64_t price_e2) {
  uint64_t h = std::hash<std::string_view>()(date);
  h = mix64(h ^ std::hash<std::string_view>()(symbol));
  h = mix64(h ^ static_cast<uint64_t>(quantity_e4));
  return mix64(h ^ static_cast<uint64_t>(price_e2));
}

// A hash of a signature that needs neither its tuples copied nor sorted:
// the tuples' hashes are summed per side, so equal signatures (the same
// tuples in any order) hash alike. Unequal ones may too; a match is then
// checked on the signatures themselves.
struct SigHasher {
  uint64_t sales = 0, purchases = 0, sale_count = 0, purchase_count = 0;

  // Unsigned sums wrap on overflow and addition is commutative, so the total is the same in
  // whatever order the legs arrive.
  void add_sale(uint64_t tuple) {
    sales += tuple;
    ++sale_count;
  }
  void add_purchase(uint64_t tuple) {
    purchases += tuple;
    ++purchase_count;
  }
  uint64_t finish(std::string_view destination_type) const {
    uint64_t h = mix64(std::hash<std::string_view>()(destination_type));
    // The parts are mixed in one by one, so the sums are not interchangeable: the same tuple as a
    // sale or as a purchase gives different hashes.
    for (uint64_t part : {sales, sale_count, purchases, purchase_count}) h = mix64(h ^ part);
    return h;
  }
};

uint64_t legs_hash(const std::vector<ProposedLegDto>& legs, const std::string& destination_type) {
  SigHasher hasher;
  for (const ProposedLegDto& leg : legs) {
    const bool sale = leg.action_type == "SELL";
    // Mirrors legs_to_sig: only SELL and BUY legs count, rounded on the same scale as sig_tuple,
    // so the result equals sig_hash of the signature legs_to_sig would build.
    if (!sale && leg.action_type != "BUY") continue;
    const uint64_t tuple = tuple_hash(leg.order_date, leg.symbol, round_half_away_i64(leg.quantity * 10000),
                                      round_half_away_i64(leg.price * 100));
    if (sale)
      hasher.add_sale(tuple);
    else
      hasher.add_purchase(tuple);
  }
  return hasher.finish(destination_type);
}

// Hashes a built signature (a stored decision's) the same way legs_hash hashes raw legs, so a
// proposal can be looked up without building its signature first.
uint64_t sig_hash(const CanonicalSig& sig) {
  SigHasher hasher;
  for (const SigTuple& t : sig.sales) {
    hasher.add_sale(tuple_hash(t.order_date, t.symbol, t.quantity_e4, t.price_e2));
  }
  for (const SigTuple& t : sig.purchases) {
    hasher.add_purchase(tuple_hash(t.order_date, t.symbol, t.quantity_e4, t.price_e2));
  }
  return hasher.finish(sig.destination_type);
}

bool same_sig(const ProposedDecisionDto& l, const ProposedDecisionDto& r) {
  // Builds and sorts both full signatures, so it is called only after a hash hit.
  return legs_to_sig(l.legs, l.destination_type) == legs_to_sig(r.legs, r.destination_type);
}

}  // namespace

std::vector<ProposedDecisionDto> merge_repeated_proposals(std::vector<ProposedDecisionDto> proposals) {
  // Compacted in place: the kept proposals move to the front (a place never
  // lies after the one being read), so no second list is built. The places
  // are found by signature hash; a proposal joins a place only when the
  // signatures themselves are equal.
  std::unordered_multimap<uint64_t, size_t> places;
  // Reserving room for every proposal keeps the table from rehashing during the pass.
  places.reserve(proposals.size());
  size_t kept = 0;
  for (size_t i = 0; i < proposals.size(); ++i) {
    ProposedDecisionDto& p = proposals[i];
    const uint64_t hash = legs_hash(p.legs, p.destination_type);
    std::optional<size_t> place;
    // Several kept proposals may share a hash; each candidate is checked by full comparison, and
    // the first equal one becomes the place.
    for (auto [it, end] = places.equal_range(hash); it != end; ++it) {
      if (same_sig(proposals[it->second], p)) {
        place = it->second;
        break;
      }
    }
    if (!place) {
      // The recorded index is the final slot, kept rather than i, because the proposal is moved
      // there next.
      places.emplace(hash, kept);
      // kept never exceeds i, so the slot written has already been read and holds a moved-from or
      // dropped proposal.
      if (kept != i) proposals[kept] = std::move(p);
      ++kept;
    } else if (is_real_account(p.account_id) && !is_real_account(proposals[*place].account_id)) {
      proposals[*place] = std::move(p);
    }
  }
  // Everything from kept on is a duplicate or moved-from.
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
  // One row per leg of each stored decision. The row is joined to its transaction, so the tuple is
  // rebuilt from that transaction's date, symbol, quantity and price; a null destination type
  // counts as 'security'.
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
    // operator[] creates the bucket on a decision's first leg; every row of one decision carries
    // the same type from d, so overwriting it changes nothing.
    Buckets& b = by_decision[leg.decision_id];
    b.destination_type = leg.destination_type;
    // Source legs fill the sales side and destination legs the purchases side, which is how they
    // meet legs_to_sig's SELL and BUY split; legs with any other role are left out.
    if (leg.role == "source") {
      b.sources.push_back(std::move(leg.tuple));
    } else if (leg.role == "destination") {
      b.destinations.push_back(std::move(leg.tuple));
    }
  }
  std::unordered_multimap<uint64_t, CanonicalSig> stored;
  for (auto& [id, b] : by_decision) {
    std::sort(b.sources.begin(), b.sources.end());
    std::sort(b.destinations.begin(), b.destinations.end());
    // CanonicalSig's field order is sales, destination_type, purchases, so sources go first and
    // destinations last here.
    CanonicalSig sig{std::move(b.sources), std::move(b.destination_type), std::move(b.destinations)};
    const uint64_t hash = sig_hash(sig);
    stored.emplace(hash, std::move(sig));
  }

  // With nothing stored no proposal can match, so the hashing pass is skipped.
  if (stored.empty()) return proposals;
  // Compacted in place, as the merge does; a proposal's signature is built
  // only when its hash is that of a stored one.
  auto settled = [&stored](const ProposedDecisionDto& p) {
    auto [it, end] = stored.equal_range(legs_hash(p.legs, p.destination_type));
    if (it == end) return false;
    const CanonicalSig sig = legs_to_sig(p.legs, p.destination_type);
    for (; it != end; ++it) {
      // Stored signatures sharing the hash are compared in full, so a hash collision alone never
      // drops a proposal.
      if (it->second == sig) return true;
    }
    return false;
  };
  size_t kept = 0;
  for (size_t i = 0; i < proposals.size(); ++i) {
    if (settled(proposals[i])) continue;
    // Same compaction as merge_repeated_proposals, so the kept proposals keep their relative
    // order.
    if (kept != i) proposals[kept] = std::move(proposals[i]);
    ++kept;
  }
  proposals.erase(proposals.begin() + static_cast<std::ptrdiff_t>(kept), proposals.end());
  return proposals;
}

}  // namespace wendle_finance_lib::commands::allocation_decisions
