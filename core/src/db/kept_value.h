// A value worked out from some tables, kept with the connection under a key
// and handed out again while it is asked for the same key and those tables
// are unchanged (db/change_tracker.h). A Kept type keeps one value: asked
// for another key, it reads again and keeps that one instead.
//
//   struct KeptTotals : db::KeptValue<Totals, Request> {};
//   WENDLE_TRY_ASSIGN(const Totals* totals, db::kept_value<KeptTotals>(conn, request, read_totals));
//
// A value that answers one request only takes no key (KeptValue<T>, and
// kept_value(conn, read)).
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
// A value too long to read in its caller's call can be loaded aside instead
// (db/load_aside.h).
//
// Thread contract: as the connection's; call under its lock. The pointer is
// valid until the next call for the same Kept type on this connection.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "db/if_handled.h"
#include "db/sqlite.h"

namespace portfolio_core::db {

// The key of a value that answers one request only.
struct NoKey {
  bool operator==(const NoKey&) const = default;
};

// What the loads of one kept value cost so far, for tests and measurements.
struct LoadCounts {
  uint64_t loads = 0;           // reads begun, in the call or aside, new starts aside included
  uint64_t restarts = 0;        // of those, new starts of a load aside after a change to what it read
  uint64_t pieces = 0;          // pieces read aside (of loads that ended)
  double longest_piece_ms = 0;  // the longest of them
  uint64_t given_up = 0;        // times loads aside ended for changes coming too fast (db/load_aside.h)
  uint64_t taken_in = 0;        // values of loads aside taken in and served

  LoadCounts& operator+=(const LoadCounts& more) {
    loads += more.loads;
    restarts += more.restarts;
    pieces += more.pieces;
    longest_piece_ms = std::max(longest_piece_ms, more.longest_piece_ms);
    given_up += more.given_up;
    taken_in += more.taken_in;
    return *this;
  }
};

template <typename T, typename Key = NoKey>
struct KeptValue : Connection::Attachment {
  using Value = T;
  using KeyType = Key;
  std::optional<ChangeMark>
      mark;  // the state `value` was read in; none: it serves only the call that read it
  std::vector<std::string> tables;  // what its load read, in the mark's order
  std::optional<Key> key;           // what `value` answers
  std::optional<T> value;           // empty when the last read did not handle the tables' contents
  LoadCounts counts;

  KeptValue() = default;
  KeptValue(const KeptValue&) = delete;
  KeptValue& operator=(const KeptValue&) = delete;
};

namespace kept_detail {

template <typename Kept>
const typename Kept::Value* handed_out(Kept& kept) {
  return kept.value ? &*kept.value : nullptr;
}

// True when a value is kept and none of its tables changed since its mark.
template <typename Kept>
DbResult<bool> still_fresh(Connection& conn, Kept& kept) {
  if (!kept.mark) return false;
  WENDLE_TRY_ASSIGN(ChangeMark now, conn.change_mark(kept.tables));
  if (!unchanged_between(*kept.mark, now)) return false;
  conn.note_reads(kept.tables);
  return true;
}

// Drops what is kept.
template <typename Kept>
void drop_value(Kept& kept) {
  kept.mark.reset();
  kept.tables.clear();
  kept.key.reset();
  kept.value.reset();
}

// Drops what is kept, as a new load begins.
template <typename Kept>
void begin_load(Kept& kept) {
  drop_value(kept);
  ++kept.counts.loads;
}

// Marks the value with `before` narrowed to the tables of `read_names`; false
// when one is a table no mark can follow.
template <typename Kept>
DbResult<bool> watch(Connection& conn, Kept& kept, const ChangeMarkOfAll& before,
                     const std::vector<std::string>& read_names) {
  WENDLE_TRY_ASSIGN(std::optional<std::vector<std::string>> watched, conn.tables_to_watch(read_names));
  if (!watched) return false;
  kept.mark = before.narrowed_to(*watched);
  kept.tables = std::move(*watched);
  return true;
}

// Reads the value for `key` in this call; kept past it when `keeps`.
template <typename Kept, typename Read>
DbResult<const typename Kept::Value*> load_here(Connection& conn, Kept& kept,
                                                const typename Kept::KeyType& key, Read& read, bool keeps) {
  std::optional<ChangeMarkOfAll> before;
  // Taken before the reads: a commit by another connection in between
  // leaves the value newer than its mark, which only costs a read more.
  if (keeps) {
    WENDLE_TRY_ASSIGN(before, conn.change_mark_of_all());
  }
  begin_load(kept);
  std::vector<std::string> read_names;
  {
    Connection::ReadRecording recording(conn);
    WENDLE_TRY_ASSIGN(std::optional<typename Kept::Value> value, read(conn));
    kept.value = std::move(value);
    read_names = recording.names();
  }
  kept.key = key;
  if (before) WENDLE_TRY(watch(conn, kept, *before, read_names));
  return handed_out(kept);
}

}  // namespace kept_detail

template <typename Kept, typename Read>
DbResult<const typename Kept::Value*> kept_value(Connection& conn, const typename Kept::KeyType& key,
                                                 Read&& read) {
  Kept& kept = conn.attachment<Kept>();
  const bool keeps = !conn.in_transaction() || conn.in_read_transaction();
  if (keeps && kept.key == key) {
    WENDLE_TRY_ASSIGN(bool fresh, kept_detail::still_fresh(conn, kept));
    if (fresh) return kept_detail::handed_out(kept);
  }
  return kept_detail::load_here(conn, kept, key, read, keeps);
}

// For a value that answers one request only.
template <typename Kept, typename Read>
DbResult<const typename Kept::Value*> kept_value(Connection& conn, Read&& read) {
  return kept_value<Kept>(conn, NoKey{}, std::forward<Read>(read));
}

// What the loads for `Kept` on this connection cost so far.
template <typename Kept>
const LoadCounts& kept_counts(Connection& conn) {
  return conn.attachment<Kept>().counts;
}

// The tables the value kept for `Kept` now watches (empty when none is kept
// past its call), for tests.
template <typename Kept>
const std::vector<std::string>& kept_tables(Connection& conn) {
  return conn.attachment<Kept>().tables;
}

}  // namespace portfolio_core::db
