// Reads the rows of a table that belong to a sleeve's members. The members'
// row ids come from the table's one-column symbol index, which holds the row
// id itself, so that pass never touches the table. Where the ids lie close
// together (a history stored snapshot by snapshot keeps a sleeve's rows of
// one snapshot together when its members were stored one after another),
// the rows are read in id order, ids close to each other in one range scan,
// so most rows are reached by stepping to the next row instead of a search
// from the root of the table. Scattered ids are read member by member through
// the symbol index, one statement per member: a new range scan per row
// costs more than the search the engine makes inside one statement.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/sqlite.h"

namespace wendle_finance_lib::commands::sleeve_history {

// A read transaction, so that several statements see one state of the
// database; none when the connection already has a transaction open.
portfolio_core::db::DbResult<std::optional<portfolio_core::db::Transaction>> begin_read(
    portfolio_core::db::Connection& c);

// The sleeve's member symbols in byte order (the BINARY collation's order);
// nullopt when one is not stored as text.
portfolio_core::db::DbResult<std::optional<std::vector<std::string>>> read_members(
    portfolio_core::db::Connection& c, const std::string& sleeve_id);

struct MemberRowId {
  int64_t id = 0;
  uint32_t member = 0;  // index into the member list
};

// The ids `ids_sql` gives for each member (?1 = the symbol, column 0 = the
// id), sorted by id.
portfolio_core::db::DbResult<std::vector<MemberRowId>> member_row_ids(
    portfolio_core::db::Connection& c, std::string_view ids_sql, const std::vector<std::string>& members);

// Ids this close together are read by one range scan: stepping over a few
// rows of other symbols costs less than a new search.
inline constexpr int64_t kMaxStepOver = 16;

// True when the ids form few enough runs for range scans to pay.
bool worth_range_scans(const std::vector<MemberRowId>& ids);

// Runs `member_sql` (?1 = a member's symbol) for each member and calls
// visit(statement, member) on each row, member after member.
template <typename Visit>
portfolio_core::db::DbResult<bool> scan_by_member(portfolio_core::db::Connection& c,
                                                  std::string_view member_sql,
                                                  const std::vector<std::string>& members, Visit&& visit) {
  if (members.empty()) return true;
  WENDLE_TRY_ASSIGN(auto stmt, c.prepare(member_sql));
  for (uint32_t m = 0; m < members.size(); ++m) {
    WENDLE_TRY(stmt.reset());
    WENDLE_TRY(stmt.bind_all(members[m]));
    for (;;) {
      WENDLE_TRY_ASSIGN(bool has_row, stmt.step());
      if (!has_row) break;
      WENDLE_TRY_ASSIGN(bool go_on, visit(stmt, m));
      if (!go_on) return false;
    }
  }
  return true;
}

// Runs `range_sql` (?1 = first id, ?2 = last id, column 0 = the id) over runs
// of `ids` and calls visit(statement, member) on each listed row, in id
// order. visit returns false to stop the scan; the result is then false.
template <typename Visit>
portfolio_core::db::DbResult<bool> scan_member_rows(portfolio_core::db::Connection& c,
                                                    std::string_view range_sql,
                                                    const std::vector<MemberRowId>& ids, Visit&& visit) {
  if (ids.empty()) return true;
  WENDLE_TRY_ASSIGN(auto stmt, c.prepare(range_sql));
  size_t next = 0;
  while (next < ids.size()) {
    size_t last = next;
    while (last + 1 < ids.size() && ids[last + 1].id - ids[last].id <= kMaxStepOver) ++last;
    WENDLE_TRY(stmt.reset());
    WENDLE_TRY(stmt.bind_all(ids[next].id, ids[last].id));
    for (;;) {
      WENDLE_TRY_ASSIGN(bool has_row, stmt.step());
      if (!has_row) break;
      const int64_t id = sqlite3_column_int64(stmt.handle(), 0);
      while (next <= last && ids[next].id < id) ++next;
      if (next > last) break;
      if (ids[next].id != id) continue;
      WENDLE_TRY_ASSIGN(bool go_on, visit(stmt, ids[next].member));
      if (!go_on) return false;
      ++next;
    }
    next = last + 1;
  }
  return true;
}

}  // namespace wendle_finance_lib::commands::sleeve_history
