// Proposal detection: finds reallocation events in a trade history and
// describes each as a proposal with legs, an idle period, factor scores, a
// confidence score and a one-line rationale. Three kinds are found per
// account: forward redeployments (a sale, then purchases of other symbols
// within 30 days), back-funded sales (purchases up to 3 days before the sale)
// and trims to cash (at least a tenth of a sale's proceeds left unattributed).
//
// A sale's stored amount is the cash it brought: one of 0 or below (its
// charges took all of its gross) adds nothing to the proceeds and is no leg;
// a run of sales that brought nothing is proposed as nothing. Purchases count
// by their absolute amounts.
//
// Pure computation: the only outside value is today's UTC date, used by the
// trim-to-cash proposals, and it can be passed in. Nothing is kept between
// calls; every call may run on any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "lib/bridge/json.h"

namespace wendle_finance_lib::commands::allocation_decisions {

// One stored trade, named after the `transactions` columns it comes from.
struct TxnRow {
  int64_t id = 0;
  std::string order_date;
  std::string symbol;
  std::string action_type;  // "BUY" or "SELL"; anything else joins no proposal
  double quantity = 0;
  double price = 0;
  double amount = 0;
  std::string account_id;
};

struct ProposedLegDto {
  int64_t transaction_id = 0;
  std::string order_date;
  std::string symbol;
  std::string action_type;
  double quantity = 0;
  double price = 0;
  double amount = 0;
  double amount_attributed = 0;  // never negative
};

struct ConfidenceFactorsDto {
  double timing = 0;
  double amount_match = 0;
  double idle_duration = 0;
  double cleanliness = 0;
};

struct ProposedDecisionDto {
  std::string account_id;
  std::vector<std::string> source_symbols;
  std::vector<std::string> destination_symbols;
  std::string destination_type;  // "security" or "cash"
  std::string idle_start;
  std::string idle_end;
  int64_t idle_days = 0;
  double total_proceeds = 0;
  double total_redeployed = 0;
  double leftover_cash = 0;
  double confidence_score = 0;
  ConfidenceFactorsDto confidence_factors;
  std::string rationale;
  std::vector<ProposedLegDto> legs;  // source legs first, then destination legs
};

// The money-market position in which the broker holds cash.
inline constexpr std::string_view kCashSymbol = "SPAXX**";

// Rows of each account are taken in the given order, which must be trade
// order (the caller sorts by account_id, order_date, id). `today` is the
// "%Y-%m-%d" date that trims to cash end on. Never fails.
std::vector<ProposedDecisionDto> detect_proposals(const std::vector<TxnRow>& rows, std::string_view today);
// As above with today's UTC date.
std::vector<ProposedDecisionDto> detect_proposals(const std::vector<TxnRow>& rows);

// Rounds halves away from zero and converts to int64, out-of-range values
// clamping to the nearest limit and NaN giving 0.
int64_t round_half_away_i64(double value);

}  // namespace wendle_finance_lib::commands::allocation_decisions
