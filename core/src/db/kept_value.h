// A value worked out from some tables, kept with the connection and handed
// out again while those tables are unchanged (db/change_tracker.h).
//
//   struct KeptTotals : db::KeptValue<Totals> {};
//   WENDLE_TRY_ASSIGN(const Totals* totals, db::kept_value<KeptTotals>(conn, {"holdings"}, read_totals));
//
// `read(conn)` gives DbResult<std::optional<T>>; nullopt means the tables
// hold something it does not handle, and that answer is kept as well: the
// call gives null until the tables change, and the caller answers another
// way. Inside a transaction of the connection's own the kept value is not
// used, and what is read there is not kept past that call, since what a
// rollback undoes is seen by no change mark.
//
// Thread contract: as the connection's; call under its lock. The pointer is
// valid until the next call for the same Kept type on this connection.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string_view>
#include <utility>

#include "db/sqlite.h"

namespace portfolio_core::db {

template <typename T>
struct KeptValue : Connection::Attachment {
  using Value = T;
  std::optional<ChangeMark>
      mark;                // the state `value` was read in; none: it serves only the call that read it
  std::optional<T> value;  // empty when the last read did not handle the tables' contents
  uint64_t loads = 0;      // reads so far, for tests and measurements
};

template <typename Kept, typename Read>
DbResult<const typename Kept::Value*> kept_value(Connection& conn,
                                                 std::initializer_list<std::string_view> tables,
                                                 Read&& read) {
  using Value = typename Kept::Value;
  Kept& kept = conn.attachment<Kept>();
  std::optional<ChangeMark> now;
  if (!conn.in_transaction()) {
    // Taken before the reads: a commit by another connection in between
    // leaves the value newer than its mark, which only costs a read more.
    WENDLE_TRY_ASSIGN(ChangeMark mark, conn.change_mark(tables));
    if (kept.mark && unchanged_between(*kept.mark, mark)) return kept.value ? &*kept.value : nullptr;
    now = std::move(mark);
  }
  kept.mark.reset();
  kept.value.reset();
  ++kept.loads;
  WENDLE_TRY_ASSIGN(std::optional<Value> value, read(conn));
  kept.value = std::move(value);
  kept.mark = std::move(now);
  return kept.value ? &*kept.value : nullptr;
}

// Reads made for `Kept` on this connection so far.
template <typename Kept>
uint64_t kept_loads(Connection& conn) {
  return conn.attachment<Kept>().loads;
}

}  // namespace portfolio_core::db
