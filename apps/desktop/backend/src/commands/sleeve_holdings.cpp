/*
 * Loads a sleeve's holding rows for every snapshot in a date window and arranges them by snapshot,
 * then by member. read_sleeve_holdings opens a read transaction when none is open, reads the
 * sorted member list, and maps each windowed snapshot id to its position among the dates. It then
 * collects rows either by id-range scans or by per-member statements, whichever worth_range_scans
 * favours. Rows of snapshots outside the window are dropped as they arrive, and the rest are
 * bucketed by a counting sort into first_row and rows. Any stored value of an unexpected type
 * makes the whole result nullopt rather than a partial one.
 */
#include "commands/sleeve_holdings.h"

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "commands/sleeve_member_rows.h"

namespace wendle_finance_lib::commands::sleeve_history {
namespace {

using portfolio_core::db::Connection;
using portfolio_core::db::DbResult;
using portfolio_core::db::Statement;

// The window's test is the one the history statements make.
constexpr const char* kWindowSnapshotsSql =
    "SELECT snapshot_id, snapshot_date FROM portfolio_snapshots "
    "WHERE (?1 IS NULL OR snapshot_date >= date('now', ?1)) ORDER BY snapshot_date";
// Column 0 must be the row id, because member_row_ids reads it as such.
constexpr const char* kHoldingIdsSql = "SELECT id FROM holding_history WHERE symbol = ?1";
// Range statements for scan_member_rows: column 0 is the id it matches against the listed ids,
// column 1 the snapshot id and column 2 the value, the layout visit reads.
constexpr const char* kValueRangeSql =
    "SELECT id, snapshot_id, total_value FROM holding_history WHERE id BETWEEN ?1 AND ?2";
constexpr const char* kCostRangeSql =
    "SELECT id, snapshot_id, total_value, cost_basis, is_cost_basis_approximate FROM holding_history "
    "WHERE id BETWEEN ?1 AND ?2";
// Per-member statements with the same column layout, so one visit lambda serves both scan paths.
constexpr const char* kValueMemberSql =
    "SELECT id, snapshot_id, total_value FROM holding_history WHERE symbol = ?1";
constexpr const char* kCostMemberSql =
    "SELECT id, snapshot_id, total_value, cost_basis, is_cost_basis_approximate FROM holding_history "
    "WHERE symbol = ?1";

// Only a stored REAL passes, so an INTEGER value fails even though it is numeric, and so does an
// infinite one.
bool finite_real(sqlite3_stmt* h, int i) {
  return sqlite3_column_type(h, i) == SQLITE_FLOAT && std::isfinite(sqlite3_column_double(h, i));
}

}  // namespace

// Positions follow the statement's date order, so position[id] indexes out.dates. A nullopt window
// binds ?1 as NULL, and the statement's test then admits every snapshot.
DbResult<bool> read_window_snapshots(Connection& c, const std::optional<std::string>& window,
                                     SleeveHoldings& out, std::unordered_map<int64_t, uint32_t>& position) {
  WENDLE_TRY_ASSIGN(auto stmt, c.prepare(kWindowSnapshotsSql));
  WENDLE_TRY(stmt.bind_all(window));
  for (;;) {
    WENDLE_TRY_ASSIGN(bool has_row, stmt.step());
    if (!has_row) break;
    sqlite3_stmt* h = stmt.handle();
    // Types are checked before reading, because sqlite3_column_int64 would convert a non-integer
    // id silently instead of failing.
    if (sqlite3_column_type(h, 0) != SQLITE_INTEGER || sqlite3_column_type(h, 1) != SQLITE_TEXT) return false;
    WENDLE_TRY_ASSIGN(std::string date, stmt.row().get<std::string>(1));
    // The position is the size before push_back; for example, the third date read gets position 2.
    position.emplace(sqlite3_column_int64(h, 0), static_cast<uint32_t>(out.dates.size()));
    out.dates.push_back(std::move(date));
  }
  return true;
}

namespace {

// A row tagged with its snapshot's position, kept in read order until the counting sort in
// read_sleeve_holdings.
struct Placed {
  uint32_t snapshot;
  MemberHolding holding;
};

// Ids are gathered first so that worth_range_scans can judge their spacing. visit then checks each
// row's types, builds a MemberHolding and places it by snapshot. A false from visit stops the
// scan, and the caller answers nullopt.
DbResult<bool> read_rows(Connection& c, const std::unordered_map<int64_t, uint32_t>& position, bool with_cost,
                         SleeveHoldings& out, std::vector<Placed>& placed) {
  WENDLE_TRY_ASSIGN(std::vector<MemberRowId> ids, member_row_ids(c, kHoldingIdsSql, out.members));
  placed.reserve(ids.size());
  // last caches the previous lookup: rows of one snapshot often arrive together, so a repeated
  // snapshot id skips the hash search.
  int64_t last_id = 0;
  auto last = position.end();
  auto visit = [&](Statement& stmt, uint32_t member) -> DbResult<bool> {
    sqlite3_stmt* h = stmt.handle();
    if (sqlite3_column_type(h, 1) != SQLITE_INTEGER || !finite_real(h, 2)) return false;
    MemberHolding row;
    row.member = member;
    row.total_value = sqlite3_column_double(h, 2);
    if (with_cost) {
      // A NULL cost stays nullopt and a NULL mark reads as 0 through sqlite3_column_int64. Any
      // other non-real cost or non-integer mark rejects the whole read.
      const int cost_type = sqlite3_column_type(h, 3), mark_type = sqlite3_column_type(h, 4);
      if (cost_type != SQLITE_NULL && !finite_real(h, 3)) return false;
      if (mark_type != SQLITE_NULL && mark_type != SQLITE_INTEGER) return false;
      if (cost_type != SQLITE_NULL) row.cost_basis = sqlite3_column_double(h, 3);
      row.approximate = sqlite3_column_int64(h, 4);
    }
    const int64_t snapshot_id = sqlite3_column_int64(h, 1);
    if (last == position.end() || snapshot_id != last_id) {
      last = position.find(snapshot_id);
      last_id = snapshot_id;
    }
    // A row of a snapshot outside the window, or of one that is gone.
    if (last == position.end()) return true;
    placed.push_back({last->second, row});
    return true;
  };
  if (worth_range_scans(ids))
    return scan_member_rows(c, with_cost ? kCostRangeSql : kValueRangeSql, ids, visit);
  return scan_by_member(c, with_cost ? kCostMemberSql : kValueMemberSql, out.members, visit);
}

}  // namespace

// The guard `reading` lives until the function returns, so every statement below sees one state of
// the database.
DbResult<std::optional<SleeveHoldings>> read_sleeve_holdings(Connection& c, const std::string& sleeve_id,
                                                             const std::optional<std::string>& window,
                                                             bool with_cost) {
  using Result = std::optional<SleeveHoldings>;
  WENDLE_TRY_ASSIGN(std::optional<portfolio_core::db::Transaction> reading, begin_read(c));
  SleeveHoldings out;
  // An unknown sleeve gives an empty member list, not nullopt; nullopt here means a symbol is not
  // stored as text.
  WENDLE_TRY_ASSIGN(std::optional<std::vector<std::string>> members, read_members(c, sleeve_id));
  if (!members) return Result();
  out.members = std::move(*members);
  std::unordered_map<int64_t, uint32_t> position;
  WENDLE_TRY_ASSIGN(bool plain_dates, read_window_snapshots(c, window, out, position));
  if (!plain_dates) return Result();
  std::vector<Placed> placed;
  // With no members or no dates there is nothing to read, but first_row is still built so that
  // every date has an empty range.
  if (!out.members.empty() && !out.dates.empty()) {
    WENDLE_TRY_ASSIGN(bool plain_rows, read_rows(c, position, with_cost, out, placed));
    if (!plain_rows) return Result();
  }
  // Counting sort by snapshot, then each snapshot's few rows by member.
  const size_t snapshots = out.dates.size();
  // first_row has one slot per snapshot plus one: each row counts into slot snapshot+1, and the
  // prefix sum turns the counts into starts. For example, two snapshots with 3 and 1 rows give
  // counts [0,3,1] and sums [0,3,4], so snapshot 1's rows are [3,4).
  out.first_row.assign(snapshots + 1, 0);
  for (const Placed& p : placed) ++out.first_row[p.snapshot + 1];
  for (size_t i = 0; i < snapshots; ++i) out.first_row[i + 1] += out.first_row[i];
  out.rows.resize(placed.size());
  // fill holds each snapshot's next free slot, starting at its first_row entry. It advances as
  // rows are placed, so each bucket keeps its read order until the member sort.
  std::vector<uint32_t> fill(out.first_row.begin(), out.first_row.end() - 1);
  for (const Placed& p : placed) out.rows[fill[p.snapshot]++] = p.holding;
  // The member index follows the symbols' byte order because members was sorted, so sorting by
  // index sorts by symbol.
  for (size_t i = 0; i < snapshots; ++i)
    std::sort(out.rows.begin() + out.first_row[i], out.rows.begin() + out.first_row[i + 1],
              [](const MemberHolding& l, const MemberHolding& r) { return l.member < r.member; });
  return Result(std::move(out));
}

}  // namespace wendle_finance_lib::commands::sleeve_history
