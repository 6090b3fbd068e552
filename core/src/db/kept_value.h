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
// A load long enough to hold up its caller can run aside instead
// (kept_value_aside): on a connection of its own to the same file, on a
// thread of its own, while the caller answers another way. Such a load reads
// its rows in pieces, in id order, each piece in a read transaction of its
// own (of about kPieceTime); the work after the reads (sorting, grouping)
// runs once the last of them has ended. Before each piece the load compares
// the caller's connection's published counts (change_tracker.h) of the
// tables it has read so far with those of its start: if none moved it reads
// on; otherwise it starts again from its first row. (A commit by another
// connection is not in those counts; the mark below, which holds the file's
// data version, catches it.) The first call after it
// ended takes the value in, with a mark no newer than the state its pieces
// read (the caller's mark from just before the load's connection began to
// read, moved on to the published counts at each new start): a change since
// then (on this connection or another) has it read again. A load aside that
// failed (an exception in it included), or whose tables no mark can follow,
// is read again by the caller (kept_value), which then reports the failure as
// its own.
//
// A write of the caller's waits for at most the stop of one piece: when the
// caller's connection is about to wait for a lock
// (Connection::Attachment::before_lock_wait), the running piece is stopped,
// which ends its read transaction and lets go of the file; the load waits
// for the write to end and then goes on as after any piece. A stop acts only
// inside a statement: SQLite's progress handler ends the piece's statement
// within a thousand of its steps; between two steps the load's own work is
// one row's.
//
// Thread contract: as the connection's; call under its lock. The pointer is
// valid until the next call for the same Kept type on this connection. A load
// aside touches only its own connection and the caller's published counts;
// closing the caller's connection stops it and waits for its thread.
#pragma once

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "db/connection.h"
#include "db/if_handled.h"
#include "db/sqlite.h"

namespace portfolio_core::db {

// How long a piece of a load aside reads before its read transaction ends.
constexpr std::chrono::milliseconds kPieceTime{20};
using PieceClock = std::chrono::steady_clock;

// A load as kept_value_aside runs it, in pieces, made in place (a load
// that starts again is made anew):
//   struct Load {
//     Load();
//     // Reads on from the row after the last one read, until `until` or
//     // the table's end; true once every row is read.
//     DbResult<bool> read_piece(Connection&, PieceClock::time_point until);
//     // The work after the reads.
//     IfHandled<T> finish();
//   };

// What stops a load aside: `close` ends it, `piece` only its running piece.
// SQLite's progress handler reads both.
struct AsideStops {
  std::atomic<bool> close{false};
  std::atomic<bool> piece{false};
};

// What a load aside hands over, guarded by `lock`.
template <typename T>
struct AsideLoad {
  std::mutex lock;
  sqlite3* reading = nullptr;  // the load's connection while it is open, for an interrupt
  AsideStops stops;
  bool ended = false;
  std::optional<IfHandled<T>> result;
  std::vector<std::string> read_names;  // what the load was seen to read
  // The caller's mark as the load began, moved on to the published counts
  // at each new start; read by the load's thread, then by the caller once it
  // has ended.
  ChangeMarkOfAll before;
  std::shared_ptr<const PublishedCounts> published;  // the caller's connection's
  uint64_t started_again = 0;                        // new starts after a change
  uint64_t pieces = 0;
  double longest_piece_ms = 0;
};

template <typename T>
struct KeptValue : Connection::Attachment {
  using Value = T;
  std::optional<ChangeMark>
      mark;  // the state `value` was read in; none: it serves only the call that read it
  std::vector<std::string> tables;  // what its load read, in the mark's order
  std::optional<T> value;           // empty when the last read did not handle the tables' contents
  uint64_t loads = 0;               // reads so far (begun), for tests and measurements
  // Of the loads aside ended so far: their new starts after a change, the
  // pieces they read and the longest of these.
  uint64_t aside_restarts = 0;
  uint64_t aside_pieces = 0;
  double longest_piece_ms = 0;

  // The load running aside, if one is.
  std::shared_ptr<AsideLoad<T>> aside;
  std::thread aside_thread;

  KeptValue() = default;
  KeptValue(const KeptValue&) = delete;
  KeptValue& operator=(const KeptValue&) = delete;
  ~KeptValue() override { end_aside(true); }

  bool aside_running() {
    if (!aside) return false;
    std::lock_guard<std::mutex> held(aside->lock);
    return !aside->ended;
  }

  // A write of the caller's waits for a lock: a running load aside may hold
  // it, and its running piece is stopped.
  void before_lock_wait() override {
    if (!aside) return;
    std::lock_guard<std::mutex> held(aside->lock);
    if (aside->ended) return;
    aside->stops.piece.store(true);
    if (aside->reading) sqlite3_interrupt(aside->reading);
  }

  // Waits for the load aside (stopped first when `stop`) and gives what it
  // handed over.
  std::shared_ptr<AsideLoad<T>> end_aside(bool stop) {
    if (!aside) return nullptr;
    if (stop) {
      std::lock_guard<std::mutex> held(aside->lock);
      aside->stops.close.store(true);
      if (aside->reading) sqlite3_interrupt(aside->reading);
    }
    if (aside_thread.joinable()) aside_thread.join();
    loads += aside->started_again;
    aside_restarts += aside->started_again;
    aside_pieces += aside->pieces;
    longest_piece_ms = std::max(longest_piece_ms, aside->longest_piece_ms);
    return std::exchange(aside, nullptr);
  }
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
  kept.value.reset();
}

// Drops what is kept, as a new load begins.
template <typename Kept>
void begin_load(Kept& kept) {
  drop_value(kept);
  ++kept.loads;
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

// Reads the value in this call; kept past it when `keeps`.
template <typename Kept, typename Read>
DbResult<const typename Kept::Value*> load_here(Connection& conn, Kept& kept, Read& read, bool keeps) {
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
  if (before) WENDLE_TRY(watch(conn, kept, *before, read_names));
  return handed_out(kept);
}

// The whole of `load` in one call, as one piece.
template <typename Load>
auto read_whole(Connection& conn, Load& load) -> decltype(load.finish()) {
  for (;;) {
    WENDLE_TRY_ASSIGN(bool done, load.read_piece(conn, PieceClock::time_point::max()));
    if (done) return load.finish();
  }
}

// Every this many virtual machine steps a load aside's statement asks
// whether it is to stop.
constexpr int kStopCheckSteps = 1000;

inline int stop_asked(void* stops) {
  auto* s = static_cast<AsideStops*>(stops);
  return s->close.load() || s->piece.load() ? 1 : 0;
}

// True when a count `published` holds for one of `names` (or for every
// table: a change no hook saw, a replaced content) has moved from `start`.
inline bool moved_since(const PublishedCounts::Counts& start, const PublishedCounts::Counts& published,
                        const std::vector<std::string>& names) {
  if (start.generation != published.generation || start.unreported != published.unreported) return true;
  auto count = [](const PublishedCounts::Counts& c, const std::string& name) -> uint64_t {
    for (const auto& [table, changes] : c.tables)
      if (table == name) return changes;
    return 0;
  };
  for (const std::string& name : names)
    if (count(start, name) != count(published, name)) return true;
  return false;
}

inline PublishedCounts::Counts counts_of(const ChangeMarkOfAll& mark) {
  return {mark.mark.generation, mark.mark.unreported, mark.tables};
}

// A Load on `conn` in pieces, recording what it reads into `names` (see the
// header); an exception is a failure, as the load's own failures are.
template <typename Load, typename T>
IfHandled<T> read_in_pieces(Connection& conn, AsideLoad<T>& shared, std::vector<std::string>& names) {
  try {
    Connection::ReadRecording recording(conn);
    PublishedCounts::Counts start = counts_of(shared.before);
    std::optional<Load> load;
    load.emplace();
    for (uint64_t piece = 0;; ++piece) {
      if (piece > 0 && shared.published) {
        PublishedCounts::Counts now = shared.published->latest();
        if (moved_since(start, now, recording.names())) {
          load.emplace();
          std::lock_guard<std::mutex> held(shared.lock);
          shared.before.mark.generation = now.generation;
          shared.before.mark.unreported = now.unreported;
          shared.before.tables = now.tables;
          ++shared.started_again;
          start = std::move(now);
        }
      }
      if (shared.stops.close.load()) return fail(DbError::from_code(SQLITE_INTERRUPT));
      const PieceClock::time_point began = PieceClock::now();
      DbResult<bool> done = [&]() -> DbResult<bool> {
        WENDLE_TRY_ASSIGN(Transaction reading, Transaction::begin(conn));
        WENDLE_TRY_ASSIGN(bool all_read, load->read_piece(conn, began + kPieceTime));
        WENDLE_TRY(reading.commit());
        return all_read;
      }();
      const double ms = std::chrono::duration<double, std::milli>(PieceClock::now() - began).count();
      {
        std::lock_guard<std::mutex> held(shared.lock);
        ++shared.pieces;
        shared.longest_piece_ms = std::max(shared.longest_piece_ms, ms);
      }
      // Stopped for a write, or kept from reading by one: read on after it.
      const bool stopped = shared.stops.piece.exchange(false);
      if (!done) {
        const int code = done.error().code;
        if (!shared.stops.close.load() && (code == SQLITE_BUSY || (stopped && code == SQLITE_INTERRUPT)))
          continue;
        return fail(std::move(done).error());
      }
      if (*done) break;
    }
    names = recording.names();
    return load->finish();
  } catch (const std::exception& e) {
    return fail(DbError::layer(std::string("the load aside failed: ") + e.what()));
  } catch (...) {
    return fail(DbError::layer("the load aside failed"));
  }
}

// The load aside's own thread: opens `file` read-only, reads in pieces while
// recording what it reads, and hands the result over.
template <typename Load, typename T>
void load_aside(AsideLoad<T>& shared, const std::string& file) {
  DbResult<Connection> opened = Connection::open(file, kReadOnlyOpenFlags);
  if (!opened) {
    std::lock_guard<std::mutex> held(shared.lock);
    shared.result.emplace(fail(std::move(opened).error()));
    shared.ended = true;
    return;
  }
  Connection conn = std::move(*opened);
  sqlite3_progress_handler(conn.handle(), kStopCheckSteps, stop_asked, &shared.stops);
  {
    std::lock_guard<std::mutex> held(shared.lock);
    if (shared.stops.close.load()) {
      shared.ended = true;
      return;
    }
    shared.reading = conn.handle();
  }
  std::vector<std::string> names;
  IfHandled<T> result = read_in_pieces<Load>(conn, shared, names);
  std::lock_guard<std::mutex> held(shared.lock);
  shared.reading = nullptr;
  shared.result.emplace(std::move(result));
  shared.read_names = std::move(names);
  shared.ended = true;
}

enum class AsideEnd { kTaken, kFailed };

// Takes in what the ended load aside read, when it read it without fail and
// a mark can follow its tables.
template <typename Kept>
DbResult<AsideEnd> take_in_aside(Connection& conn, Kept& kept) {
  std::shared_ptr<AsideLoad<typename Kept::Value>> load = kept.end_aside(false);
  if (!load->result || !*load->result) return AsideEnd::kFailed;
  WENDLE_TRY_ASSIGN(bool watched, watch(conn, kept, load->before, load->read_names));
  if (!watched) return AsideEnd::kFailed;
  kept.value = std::move(**load->result);
  return AsideEnd::kTaken;
}

}  // namespace kept_detail

template <typename Kept, typename Read>
DbResult<const typename Kept::Value*> kept_value(Connection& conn, Read&& read) {
  Kept& kept = conn.attachment<Kept>();
  const bool keeps = !conn.in_transaction() || conn.in_read_transaction();
  if (keeps) {
    WENDLE_TRY_ASSIGN(bool fresh, kept_detail::still_fresh(conn, kept));
    if (fresh) return kept_detail::handed_out(kept);
  }
  return kept_detail::load_here(conn, kept, read, keeps);
}

// As kept_value, for a load that may take long, read in pieces (a Load,
// above): when `wanted_aside(conn)` (asked only when a
// load is due) says so and the database is a file, the load runs aside and
// the call gives null at once, as for tables the value does not handle, so
// the caller answers another way until a later call takes the value in.
// Otherwise it is read whole in the call. Aside, the load runs on its own
// thread with its own connection.
template <typename Kept, typename Load, typename WantedAside>
DbResult<const typename Kept::Value*> kept_value_aside(Connection& conn, WantedAside&& wanted_aside) {
  Kept& kept = conn.attachment<Kept>();
  auto read_here = [](Connection& c) {
    Load load;
    return kept_detail::read_whole(c, load);
  };
  const bool keeps = !conn.in_transaction() || conn.in_read_transaction();
  if (!keeps) return kept_detail::load_here(conn, kept, read_here, false);
  if (kept.aside) {
    if (kept.aside_running()) return nullptr;
    WENDLE_TRY_ASSIGN(kept_detail::AsideEnd end, kept_detail::take_in_aside(conn, kept));
    if (end == kept_detail::AsideEnd::kFailed) return kept_detail::load_here(conn, kept, read_here, true);
  }
  WENDLE_TRY_ASSIGN(bool fresh, kept_detail::still_fresh(conn, kept));
  if (fresh) return kept_detail::handed_out(kept);
  const char* file = sqlite3_db_filename(conn.handle(), "main");
  bool aside = file && *file;
  if (aside) {
    WENDLE_TRY_ASSIGN(aside, wanted_aside(conn));
  }
  if (!aside) return kept_detail::load_here(conn, kept, read_here, true);
  WENDLE_TRY_ASSIGN(ChangeMarkOfAll before, conn.change_mark_of_all());
  kept_detail::begin_load(kept);
  kept.aside = std::make_shared<AsideLoad<typename Kept::Value>>();
  kept.aside->before = std::move(before);
  kept.aside->published = conn.published_counts();
  try {
    kept.aside_thread = std::thread([load = kept.aside, path = std::string(file)] {
      try {
        kept_detail::load_aside<Load>(*load, path);
      } catch (...) {  // it handed nothing over: the caller reads again
        std::lock_guard<std::mutex> held(load->lock);
        load->reading = nullptr;
        load->ended = true;
      }
    });
  } catch (const std::system_error&) {  // no thread to be had: the caller loads
    kept.end_aside(false);
    return kept_detail::load_here(conn, kept, read_here, true);
  }
  return nullptr;
}

// Drops the value kept for `Kept` on this connection: the next call reads
// again. For a value that answers one request of several (it holds what it
// answers, and its caller drops it when another is asked).
template <typename Kept>
void forget_kept(Connection& conn) {
  kept_detail::drop_value(conn.attachment<Kept>());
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
