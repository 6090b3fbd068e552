// Reading snapshots back and comparing two of them. Nothing here writes.
#include "snapshot/snapshot.h"

namespace portfolio_core::snapshot {

namespace {

// This is the shared column list. It ends in a space so callers can append WHERE or ORDER BY
// directly, and read_snapshot reads these columns by position.
constexpr const char* kSnapshotColumns =
    "SELECT snapshot_id, snapshot_date, total_value, in_market_value, ballast_value, num_holdings "
    "FROM portfolio_snapshots ";

// Every field is required: the first column that does not read as its type ends the row with that
// error.
db::DbResult<PortfolioSnapshot> read_snapshot(const db::Row& row) {
  PortfolioSnapshot s;
  WENDLE_TRY_ASSIGN(s.snapshot_id, row.get<int64_t>(0));
  WENDLE_TRY_ASSIGN(s.snapshot_date, row.get<std::string>(1));
  WENDLE_TRY_ASSIGN(s.total_value, row.get<double>(2));
  WENDLE_TRY_ASSIGN(s.in_market_value, row.get<double>(3));
  WENDLE_TRY_ASSIGN(s.ballast_value, row.get<double>(4));
  WENDLE_TRY_ASSIGN(s.holdings_count, row.get<int>(5));
  return s;
}

// Unlike a snapshot row, only symbol and value are required here; the other columns may be NULL
// and read as empty optionals.
db::DbResult<SnapshotHolding> read_holding(const db::Row& row) {
  SnapshotHolding h;
  WENDLE_TRY_ASSIGN(h.symbol, row.get<std::string>(0));
  WENDLE_TRY_ASSIGN(h.total_value, row.get<double>(1));
  WENDLE_TRY_ASSIGN(h.gain_loss_dollar, row.get<std::optional<double>>(2));
  WENDLE_TRY_ASSIGN(h.gain_loss_percent, row.get<std::optional<double>>(3));
  WENDLE_TRY_ASSIGN(h.quantity, row.get<std::optional<double>>(4));
  WENDLE_TRY_ASSIGN(h.current_price, row.get<std::optional<double>>(5));
  WENDLE_TRY_ASSIGN(h.category, row.get<std::optional<std::string>>(6));
  WENDLE_TRY_ASSIGN(h.account_positions, row.get<std::optional<int>>(7));
  return h;
}

}  // namespace

// Replaces whatever json held with an object of the six fields under snake_case keys, in this
// fixed order.
void to_json(nlohmann::ordered_json& json, const PortfolioSnapshot& s) {
  json = nlohmann::ordered_json::object();
  json["snapshot_id"] = s.snapshot_id;
  json["snapshot_date"] = s.snapshot_date;
  json["total_value"] = s.total_value;
  json["in_market_value"] = s.in_market_value;
  json["ballast_value"] = s.ballast_value;
  json["holdings_count"] = s.holdings_count;
}

// Returns snapshots newest date first. With a day count, only dates on or after today minus that
// many days are kept, compared as YYYY-MM-DD text, so with 7 a snapshot exactly seven days old is
// kept.
error::CoreResult<std::vector<PortfolioSnapshot>> get_snapshots(db::Connection& conn,
                                                                std::optional<int32_t> days) {
  if (!days) {
    WENDLE_TRY_ASSIGN(auto all, conn.query_all(std::string(kSnapshotColumns) + "ORDER BY snapshot_date DESC",
                                               read_snapshot));
    return all;
  }
  // The count is bound, not written into the statement. A negative count makes
  // the modifier "--N days", which SQLite rejects with NULL: nothing matches.
  WENDLE_TRY_ASSIGN(auto recent,
                    conn.query_all(std::string(kSnapshotColumns) +
                                       "WHERE snapshot_date >= date('now', '-' || ?1 || ' days') "
                                       "ORDER BY snapshot_date DESC",
                                   read_snapshot, static_cast<int64_t>(*days)));
  return recent;
}

// Returns the holding rows of one snapshot, largest value first; an id with no rows gives an empty
// list.
error::CoreResult<std::vector<SnapshotHolding>> get_snapshot_holdings(db::Connection& conn,
                                                                      int64_t snapshot_id) {
  WENDLE_TRY_ASSIGN(auto rows,
                    conn.query_all("SELECT symbol, total_value, gain_loss_dollar, gain_loss_percent, "
                                   "quantity, current_price, category, account_positions "
                                   "FROM holding_history WHERE snapshot_id = ?1 "
                                   "ORDER BY total_value DESC",
                                   read_holding, snapshot_id));
  return rows;
}

// Each id is looked up alone, and a failed lookup ends the call before any difference is taken.
// The ids are not ordered by date, so every change is simply new minus old.
error::CoreResult<SnapshotChanges> calculate_changes(db::Connection& conn, int64_t old_id, int64_t new_id) {
  const std::string sql = std::string(kSnapshotColumns) + "WHERE snapshot_id = ?1";
  WENDLE_TRY_ASSIGN(PortfolioSnapshot older, conn.query_row(sql, read_snapshot, old_id));
  WENDLE_TRY_ASSIGN(PortfolioSnapshot newer, conn.query_row(sql, read_snapshot, new_id));
  SnapshotChanges c;
  c.from_date = older.snapshot_date;
  c.to_date = newer.snapshot_date;
  c.total_change = newer.total_value - older.total_value;
  // The percent is taken against the old total: going from 1,000 to 1,100 gives 100 and 10.0,
  // while an old total of 0 or less gives 0 instead of a division.
  c.total_change_percent = older.total_value > 0.0 ? c.total_change / older.total_value * 100.0 : 0.0;
  c.in_market_change = newer.in_market_value - older.in_market_value;
  c.ballast_change = newer.ballast_value - older.ballast_value;
  // The snapshots are moved only after every difference is taken, because their values are no
  // longer read after the move.
  c.oldest_snapshot = std::move(older);
  c.newest_snapshot = std::move(newer);
  return c;
}

}  // namespace portfolio_core::snapshot
