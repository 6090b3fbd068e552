// Portfolio snapshots: the dated record of the whole portfolio (one
// portfolio_snapshots row with the total, in-market and ballast values and the
// number of holdings, plus one holding_history row per symbol held that day),
// and the in-market/ballast split that every stored snapshot uses.
//
// Ballast is the cash-like part of the portfolio: a symbol on the user's
// cash-like list (cashlike_inclusions; the held symbol and the entries are
// compared upper-cased), or a holding whose category, read lower-cased with
// every run of blanks, "-" and "_" as one blank, contains "money market",
// "bond", "treasury", "treasuries", "fixed income" or "cash". Everything
// else is in-market. The page splits today's symbols by the same rule.
//
// Every stored split follows today's classification: a snapshot's in-market
// and ballast values are its own holding_history rows split by the rule
// above with the symbols' categories (symbols.category) and the cash-like
// list as they are now. The rows keep the category they had when the
// snapshot was made; total_value and num_holdings never change; a snapshot
// without holding rows keeps the split it was made with. Whatever writes
// symbols.category or cashlike_inclusions does so through reclassifying(),
// which moves the changed symbols' values between the two sides in the same
// transaction.
//
// A date has at most one snapshot. create_snapshot records the holdings as the
// view portfolio_summary shows them and updates an existing snapshot of the
// date in place; the positions import deletes the snapshot of its date and
// rebuilds it with create_snapshot_from_aggregated_in_tx inside its own
// transaction.
//
// The module owns no state and opens nothing: every function works on the
// connection its caller lends it, while the caller holds that connection's
// lock for the whole call.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "csv_import/aggregated_holding.h"
#include "db/sqlite.h"
#include "error/core_error.h"

namespace portfolio_core::snapshot {

// One portfolio_snapshots row. total_value = in_market_value + ballast_value.
struct PortfolioSnapshot {
  int64_t snapshot_id = 0;
  std::string snapshot_date;  // "%Y-%m-%d"
  double total_value = 0.0;
  double in_market_value = 0.0;
  double ballast_value = 0.0;
  int32_t holdings_count = 0;  // the row's num_holdings
};

// Keys in field order: snapshot_id, snapshot_date, total_value,
// in_market_value, ballast_value, holdings_count.
void to_json(nlohmann::ordered_json& json, const PortfolioSnapshot& snapshot);

// One symbol's line while a snapshot is built; fills the holding_history
// columns of the same names.
struct HoldingSnapshot {
  std::string symbol;
  std::optional<std::string> category;
  double total_value = 0.0;
  double gain_loss_dollar = 0.0;
  double gain_loss_percent = 0.0;
  std::optional<double> quantity;
  std::optional<double> current_price;
  int32_t account_positions = 0;
  std::optional<double> cost_basis;
};

// One holding_history row read back.
struct SnapshotHolding {
  std::string symbol;
  double total_value = 0.0;
  std::optional<double> gain_loss_dollar;
  std::optional<double> gain_loss_percent;
  std::optional<double> quantity;
  std::optional<double> current_price;
  std::optional<std::string> category;
  std::optional<int32_t> account_positions;
};

// The comparison of two snapshots; every difference is second minus first.
struct SnapshotChanges {
  std::string from_date;
  std::string to_date;
  double total_change = 0.0;
  double total_change_percent = 0.0;  // of the older total; 0 when it is not above 0
  double in_market_change = 0.0;
  double ballast_change = 0.0;
  PortfolioSnapshot oldest_snapshot;
  PortfolioSnapshot newest_snapshot;
};

// The cash-like list's entries, upper-cased.
using CashlikeSet = std::set<std::string>;

// ---- The split ---------------------------------------------------------------

// The category as the keywords read it: lower-cased (full Unicode
// lower-casing), every run of White_Space, "-" and "_" one blank, so
// "Money-Market", "money_market" and "Money - Market" read "money market".
std::string category_reading(std::string_view category);

// True when the reading of `category` contains one of the ballast keywords.
bool is_ballast_category(const std::string& category);

// The rule for one symbol: on the cash-like list, or of a ballast category.
bool is_ballast(const std::string& symbol, const std::optional<std::string>& category,
                const CashlikeSet& cashlike);

// (in-market total, ballast total) of the holdings. Cannot fail.
std::pair<double, double> categorize_and_sum(const std::vector<HoldingSnapshot>& holdings,
                                             const CashlikeSet& cashlike);

// The symbols of cashlike_inclusions, upper-cased. Never fails: a missing table
// gives an empty set silently, any other failure an empty set and one line on
// stderr.
CashlikeSet load_cashlike_inclusions(db::Connection& conn);

// ---- Stored splits follow the classification ----------------------------------

// The stored symbols that are ballast now. A category that is not text counts
// as none; a symbol that is not text is left out (no reader can name it).
using BallastSymbols = std::set<std::string>;
db::DbResult<BallastSymbols> ballast_symbols(db::Connection& conn);

// The dollars a reclassification moved in the newest snapshot (the one of
// the latest date), each way; 0 where that snapshot holds none of the
// symbols that changed side.
struct NewestMoves {
  double to_in_market = 0.0;
  double to_ballast = 0.0;
};

// Moves the values of the symbols that changed side since `before` (read
// with ballast_symbols) between the two sides of every snapshot that holds
// them, and answers what moved in the newest. Runs inside the caller's
// transaction, the one of the change.
db::DbResult<NewestMoves> follow_reclassification(db::Connection& conn, const BallastSymbols& before);

// Splits every snapshot that has holding rows again from those rows; opens no
// transaction of its own.
//
// Neither this nor follow_reclassification fails on a stored value: a value
// that is not a number counts as 0, and where a sum is no number
// (infinities of both signs) that side keeps the number it held.
db::DbResult<void> resplit_all_snapshots(db::Connection& conn);

// Runs `change`, a write of symbols.category or cashlike_inclusions that
// returns a Result, and moves the changed symbols' values across every
// stored split, in one write transaction: both are written or neither. With `moved`,
// what moved in the newest snapshot is written there once committed.
template <typename F>
auto reclassifying(db::Connection& conn, F&& change, NewestMoves* moved = nullptr)
    -> std::invoke_result_t<F&> {
  WENDLE_TRY_ASSIGN(db::WriteTransaction tx, db::WriteTransaction::begin(conn, "reclassify"));
  WENDLE_TRY_ASSIGN(BallastSymbols before, ballast_symbols(conn));
  auto result = change();
  if (!result) return result;  // the transaction rolls the change back
  WENDLE_TRY_ASSIGN(NewestMoves newest, follow_reclassification(conn, before));
  WENDLE_TRY(tx.commit());
  if (moved) *moved = newest;
  return result;
}

// ---- Creating ----------------------------------------------------------------

// Records the current holdings (portfolio_summary rows of positive value,
// largest first) as the snapshot of `date`, or of today's local date when
// absent. A given date must be a real calendar date written "YYYY-MM-DD";
// anything else is refused before anything is written. An existing snapshot
// of the date is updated in place (same snapshot_id), its rows replaced, and
// rows of symbols no longer held removed. All of it is written or none.
error::CoreResult<PortfolioSnapshot> create_snapshot(db::Connection& conn, std::optional<std::string> date);

// Records the positions the import has just aggregated as the snapshot of
// `date` (today's local date when absent). Runs inside the caller's open
// transaction on `conn` and never begins, commits or rolls back. The date must
// not have a snapshot yet (the insert fails on the unique date otherwise).
error::CoreResult<PortfolioSnapshot> create_snapshot_from_aggregated_in_tx(
    db::Connection& conn, std::optional<std::string> date, const csv_import::importer::Aggregate& aggregate);

// ---- Reading -----------------------------------------------------------------

// Every snapshot, newest first; with `days`, only those dated on or after
// SQLite's current (UTC) date moved back by that many days. A negative count
// has no valid window start and selects nothing.
error::CoreResult<std::vector<PortfolioSnapshot>> get_snapshots(db::Connection& conn,
                                                                std::optional<int32_t> days);

// The holding_history rows of a snapshot, largest value first; an unknown id
// gives an empty list.
error::CoreResult<std::vector<SnapshotHolding>> get_snapshot_holdings(db::Connection& conn,
                                                                      int64_t snapshot_id);

// Compares two snapshots by id, the older first. A missing id fails with
// "Query returned no rows" (the second id is then not looked up).
error::CoreResult<SnapshotChanges> calculate_changes(db::Connection& conn, int64_t old_id, int64_t new_id);

}  // namespace portfolio_core::snapshot
