// The stock splits of the symbols of decisions, as the chart service
// reports them (table price_splits), and the day and moment it last answered
// for each symbol (table price_split_answers): stored by the price fetching, read by
// the counterfactual valuation to count a trade's shares in the shares of
// the day of the price it is valued with, and to tell which symbols' splits
// were never asked.
// A database without price_splits (a demo database of an older version,
// which is never migrated) reads as having no splits; one without
// price_split_answers, as never having been answered.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "db/sqlite.h"
#include "market/chart_response.h"

namespace wendle_finance_lib::commands::allocation_decisions {

struct StoredSplit {
  std::string date;  // "%Y-%m-%d", the exchange's day
  double numerator = 1;
  double denominator = 1;
};

// What the chart service answered for `symbol` at the moment `answered_at`
// (RFC 3339, UTC), on New York's day `day` ("%Y-%m-%d", new_york_today), to
// a request that started on `asked_from`: each split it reported (a split
// already stored for that symbol and day takes the new ratio), and that day
// as the one its splits are known through, from that start on. Within the
// caller's transaction, if one is open.
portfolio_core::db::DbResult<void> store_split_answer(portfolio_core::db::Connection& conn,
                                                      const std::string& symbol,
                                                      const std::vector<market::ChartSplit>& splits,
                                                      const std::string& day, const std::string& asked_from,
                                                      const std::string& answered_at);

// What a database keeps for counting shares across splits. A demo database
// of an older version may lack either.
struct SplitsKept {
  bool splits = false;             // the table price_splits
  bool market_price_days = false;  // market_data.price_date, the day of each market price
  bool answers = false;            // the table price_split_answers
  bool answer_starts = false;      // price_split_answers.asked_from, the start of each answer's request
  bool answer_times = false;       // price_split_answers.answered_at, the moment of each answer
};

// Asked once per use, of the schema the connection has loaded (no
// statement to prepare: a valuation asks it every time).
portfolio_core::db::DbResult<SplitsKept> splits_kept_here(portfolio_core::db::Connection& conn);

// The stored splits of `symbol`, oldest first; the table must be there.
portfolio_core::db::DbResult<std::vector<StoredSplit>> stored_splits(portfolio_core::db::Connection& conn,
                                                                     const std::string& symbol);

// A symbol of a decision, the first day its valuation needs the splits
// from (the earlier of its legs' first trade day and the day the decision is
// valued on) and the day it is valued on, through which they must be known.
struct NeededSplits {
  std::string symbol;
  std::optional<std::string> from;       // "%Y-%m-%d"
  std::optional<std::string> valued_on;  // "%Y-%m-%d"
};

// The symbols of `needed` whose splits the chart service has not answered
// for over the whole range the valuation needs (all of them when `kept` has
// no answers), in the order given, read in one statement: no answer, one
// whose request started after `from`, or one given before `valued_on` (a
// split is known only up to the day of its answer). An answer stored without
// its moment was dated by UTC's day, and counts as given the day before; one
// stored without its request's start counts as asked from the earlier of the
// symbol's first trade in a confirmed decision and a week before the
// answer's day.
portfolio_core::db::DbResult<std::vector<std::string>> splits_unchecked_symbols(
    portfolio_core::db::Connection& conn, const std::vector<NeededSplits>& needed, const SplitsKept& kept);

// How many shares one share traded on `trade_day` is on `price_day`, the day
// of the price it is valued with (both "%Y-%m-%d"): the product of the
// ratios of the splits dated after the trade day and on or before the
// price's day (a split on the trade's own day is already in the trade's
// price, one on the price's day in that price). A price older than the trade
// undoes the splits between the two. Without a price day, every split after
// the trade counts; without a readable trade day, none does (1). A split
// whose ratio is no usable number (split_ratio) counts for nothing.
double split_factor(const std::vector<StoredSplit>& splits, const std::optional<std::string>& trade_day,
                    const std::optional<std::string>& price_day);

}  // namespace wendle_finance_lib::commands::allocation_decisions
