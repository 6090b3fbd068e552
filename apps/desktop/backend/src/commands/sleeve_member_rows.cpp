/*
 * Supplies the steps shared by the sleeve-history reads: an optional read transaction, the
 * sleeve's deduplicated and sorted member list, the members' row ids in id order, and the test
 * that chooses range scans over per-member statements. member_row_ids collects its ids through
 * scan_by_member. Those ids then feed worth_range_scans and scan_member_rows.
 */
#include "commands/sleeve_member_rows.h"

#include <algorithm>

namespace wendle_finance_lib::commands::sleeve_history {

using portfolio_core::db::Connection;
using portfolio_core::db::DbResult;

DbResult<std::optional<portfolio_core::db::Transaction>> begin_read(Connection& c) {
  using Result = std::optional<portfolio_core::db::Transaction>;
  // Inside an open transaction nullopt is returned, and the caller's transaction provides the
  // single state.
  if (c.in_transaction()) return Result();
  WENDLE_TRY_ASSIGN(auto tx, portfolio_core::db::Transaction::begin(c));
  return Result(std::move(tx));
}

DbResult<std::optional<std::vector<std::string>>> read_members(Connection& c, const std::string& sleeve_id) {
  using Result = std::optional<std::vector<std::string>>;
  WENDLE_TRY_ASSIGN(auto stmt, c.prepare("SELECT symbol FROM sleeve_symbols WHERE sleeve_id = ?1"));
  WENDLE_TRY(stmt.bind_all(sleeve_id));
  std::vector<std::string> members;
  for (;;) {
    WENDLE_TRY_ASSIGN(bool has_row, stmt.step());
    if (!has_row) break;
    if (sqlite3_column_type(stmt.handle(), 0) != SQLITE_TEXT) return Result();
    WENDLE_TRY_ASSIGN(std::string symbol, stmt.row().get<std::string>(0));
    members.push_back(std::move(symbol));
  }
  // The query's row order is not relied on: sorting and then unique give byte order without
  // duplicates, which fixes each symbol's member index.
  std::sort(members.begin(), members.end());
  members.erase(std::unique(members.begin(), members.end()), members.end());
  return Result(std::move(members));
}

DbResult<std::vector<MemberRowId>> member_row_ids(Connection& c, std::string_view ids_sql,
                                                  const std::vector<std::string>& members) {
  std::vector<MemberRowId> ids;
  auto add_id = [&](portfolio_core::db::Statement& stmt, uint32_t m) -> DbResult<bool> {
    // Column 0 is read as an integer without a type check, and m is the member's index in the
    // list.
    ids.push_back({sqlite3_column_int64(stmt.handle(), 0), m});
    return true;
  };
  WENDLE_TRY(scan_by_member(c, ids_sql, members, add_id));
  std::sort(ids.begin(), ids.end(), [](const MemberRowId& l, const MemberRowId& r) { return l.id < r.id; });
  return ids;
}

// A new run starts wherever the gap to the previous id exceeds kMaxStepOver. For example, ids
// 1,2,3,40 form 2 runs, and 2*4=8 > 4, so those are read member by member. Eight ids in 2 runs
// would pass, since 8 <= 8.
bool worth_range_scans(const std::vector<MemberRowId>& ids) {
  size_t runs = ids.empty() ? 0 : 1;
  for (size_t i = 1; i < ids.size(); ++i)
    if (ids[i].id - ids[i - 1].id > kMaxStepOver) ++runs;
  // A run of a handful of rows already saves more searches than its own
  // statement restart costs.
  return runs * 4 <= ids.size();
}

}  // namespace wendle_finance_lib::commands::sleeve_history
