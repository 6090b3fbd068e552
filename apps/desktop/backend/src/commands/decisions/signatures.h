// Signatures of proposals and stored decisions: the dates, symbols, rounded
// quantities and prices of their trades, split into sales and purchases, plus
// the destination type. Row ids and amounts play no part, so the same trades
// imported under two account ids give equal signatures.
//
// merge_repeated_proposals and legs_to_sig are pure; filter_already_confirmed
// only reads through the connection it borrows.
#pragma once

#include <compare>
#include <cstdint>
#include <string>
#include <vector>

#include "commands/decisions/proposal_detection.h"
#include "db/sqlite.h"

namespace wendle_finance_lib::commands::allocation_decisions {

// One trade as it enters a signature; compared field by field in this order.
struct SigTuple {
  std::string order_date;
  std::string symbol;
  int64_t quantity_e4 = 0;  // quantity x 10000, rounded half away from zero
  int64_t price_e2 = 0;     // price x 100, rounded the same way
  auto operator<=>(const SigTuple&) const = default;
};

SigTuple sig_tuple(std::string order_date, std::string symbol, double quantity, double price);

struct CanonicalSig {
  std::vector<SigTuple> sales;  // ascending
  std::string destination_type;
  std::vector<SigTuple> purchases;  // ascending
  auto operator<=>(const CanonicalSig&) const = default;
};

// Agrees with CanonicalSig's equality.
struct CanonicalSigHash {
  size_t operator()(const CanonicalSig& sig) const;
};

// "SELL" legs give the sales, "BUY" legs the purchases; other legs are ignored.
CanonicalSig legs_to_sig(const std::vector<ProposedLegDto>& legs, const std::string& destination_type);

// Keeps the first proposal of every signature at its place; a later equal one
// takes that place only when its account is real (at least 4 bytes and not
// "History") and the holder's is not.
std::vector<ProposedDecisionDto> merge_repeated_proposals(std::vector<ProposedDecisionDto> proposals);

// Drops the proposals whose signature equals that of a stored decision with
// status 'confirmed' or 'dismissed' (of any account), keeping the order.
portfolio_core::db::DbResult<std::vector<ProposedDecisionDto>> filter_already_confirmed(
    portfolio_core::db::Connection& conn, std::vector<ProposedDecisionDto> proposals);

}  // namespace wendle_finance_lib::commands::allocation_decisions
