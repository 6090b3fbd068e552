// A value worked out from some tables, kept with the connection and handed
// out again while those tables are unchanged (db/change_tracker.h).
//
//   struct KeptTotals : db::KeptValue<Totals> {};
//   WENDLE_TRY_ASSIGN(const Totals* totals, db::kept_value<KeptTotals>(conn, read_totals));
//
// The tables a value depends on are the ones its load was seen to read: a
// mark of every table is taken before the load, the statements the load
// prepares are recorded (Connection::ReadRecording), and the mark is then
// narrowed to the tables they read, a table read through a view included.
// Where the load reads a table whose changes no mark can follow (a WITHOUT
// ROWID or virtual table), the value serves only the call that read it, and
// every call reads again. A kept value handed out inside another kept
// value's load adds its tables to that load's.
//
// `read(conn)` gives IfHandled<T> (db/if_handled.h): nullopt means the
// tables hold something it does not handle, and that answer is kept as well:
// the call gives null until the tables change, and the caller answers
// another way. Inside a transaction of the connection's own the kept value is not
// used, and what is read there is not kept past that call, since what a
// rollback undoes is seen by no change mark; a transaction that has written
// nothing yet is the exception (Connection::in_read_transaction), since a
// rollback of it undoes nothing that was read.
//
// Thread contract: as the connection's; call under its lock. The pointer is
// valid until the next call for the same Kept type on this connection.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "db/if_handled.h"
#include "db/sqlite.h"

namespace portfolio_core::db {

template <typename T>
struct KeptValue : Connection::Attachment {
  using Value = T;
  std::optional<ChangeMark>
      mark;  // the state `value` was read in; none: it serves only the call that read it
  std::vector<std::string> tables;  // what its load read, in the mark's order
  std::optional<T> value;           // empty when the last read did not handle the tables' contents
  uint64_t loads = 0;               // reads so far, for tests and measurements
};

template <typename Kept, typename Read>
DbResult<const typename Kept::Value*> kept_value(Connection& conn, Read&& read) {
  using Value = typename Kept::Value;
  Kept& kept = conn.attachment<Kept>();
  const bool keeps = !conn.in_transaction() || conn.in_read_transaction();
  std::optional<ChangeMarkOfAll> before;
  if (keeps) {
    if (kept.mark) {
      WENDLE_TRY_ASSIGN(ChangeMark now, conn.change_mark(kept.tables));
      if (unchanged_between(*kept.mark, now)) {
        conn.note_reads(kept.tables);
        return kept.value ? &*kept.value : nullptr;
      }
    }
    // Taken before the reads: a commit by another connection in between
    // leaves the value newer than its mark, which only costs a read more.
    WENDLE_TRY_ASSIGN(before, conn.change_mark_of_all());
  }
  kept.mark.reset();
  kept.tables.clear();
  kept.value.reset();
  ++kept.loads;
  std::vector<std::string> read_names;
  {
    Connection::ReadRecording recording(conn);
    WENDLE_TRY_ASSIGN(std::optional<Value> value, read(conn));
    kept.value = std::move(value);
    read_names = recording.names();
  }
  if (before) {
    WENDLE_TRY_ASSIGN(std::optional<std::vector<std::string>> watched, conn.tables_to_watch(read_names));
    if (watched) {
      kept.mark = before->narrowed_to(*watched);
      kept.tables = std::move(*watched);
    }
  }
  return kept.value ? &*kept.value : nullptr;
}

// Reads made for `Kept` on this connection so far.
template <typename Kept>
uint64_t kept_loads(Connection& conn) {
  return conn.attachment<Kept>().loads;
}

// The tables the value kept for `Kept` now watches (empty when none is kept
// past its call), for tests.
template <typename Kept>
const std::vector<std::string>& kept_tables(Connection& conn) {
  return conn.attachment<Kept>().tables;
}

}  // namespace portfolio_core::db
