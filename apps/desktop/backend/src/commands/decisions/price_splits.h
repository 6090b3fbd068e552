// The stock splits of the symbols of decisions, as the chart service
// reports them (table price_splits): stored by the price fetching, read by
// the counterfactual valuation to count a trade's shares in today's shares.
// A database without the table (a demo database of an older version, which
// is never migrated) reads as having no splits.
#pragma once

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

// Writes each split of `symbol`; a split already stored for that symbol and
// day takes the new ratio. Within the caller's transaction, if one is open.
portfolio_core::db::DbResult<void> store_splits(portfolio_core::db::Connection& conn,
                                                const std::string& symbol,
                                                const std::vector<market::ChartSplit>& splits);

// Whether the database has the table (a demo database of an older version
// has not).
portfolio_core::db::DbResult<bool> splits_stored_here(portfolio_core::db::Connection& conn);

// The stored splits of `symbol`, oldest first; the table must be there.
portfolio_core::db::DbResult<std::vector<StoredSplit>> stored_splits(portfolio_core::db::Connection& conn,
                                                                     const std::string& symbol);

// How many shares today one share traded on `trade_day` ("%Y-%m-%d") is:
// the product of numerator / denominator of the splits dated after that day
// (a split on the trade's own day is already in its price); 1 when there is
// none, or when the trade has no readable day.
double split_factor_after(const std::vector<StoredSplit>& splits,
                          const std::optional<std::string>& trade_day);

}  // namespace wendle_finance_lib::commands::allocation_decisions
