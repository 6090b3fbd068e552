// A kept value (db/kept_value.h) too long to load in its caller's call,
// loaded aside: on a connection of its own to the same file, on a thread of
// its own, while the caller answers another way (the plain statements).
//
// The load reads its rows in pieces, in id order, each piece in a read
// transaction of its own (of about kPieceTime); the work after the reads
// (sorting, grouping) runs once the last of them has ended. Before each
// piece the load compares the caller's connection's published counts
// (change_tracker.h) of the tables it has read so far with those of its
// start: if none moved it reads on; otherwise it starts again from its first
// row. The first call after it ended takes the value in, with a mark no
// newer than the state its pieces read (the caller's mark from just before
// the load's connection began to read, moved on to the published counts at
// each new start): a change since then has it loaded again. A load aside
// that failed (an exception in it included), or whose tables no mark can
// follow, is read again by the caller in its call, which then reports the
// failure as its own.
//
// Premises:
//  - A stop acts only inside a statement: SQLite's progress handler ends the
//    piece's statement within kStopCheckSteps of its steps; between two
//    steps the load's own work is one row's.
//  - A write of this process (on the caller's connection) waits for at most
//    the stop of one piece: whenever it is about to wait for a lock, at its
//    write-first begin (BEGIN IMMEDIATE) or at its commit
//    (Connection::Attachment::before_lock_wait), the running piece is
//    stopped, its read transaction ends and lets go of the file; the load
//    waits for the write and goes on as after any piece.
//  - A write of another process waits through its busy handler for at most
//    the running piece (kPieceTime): between pieces the load holds no lock.
//    Its commit is not in the published counts; the mark (the file's data
//    version) sees it when the value is taken in, and has it loaded again.
//
// Bound: after kMostFailedLoads new starts or dropped take-ins in a row (a
// take-in is dropped when the tables changed after the load's last piece),
// the load aside ends and the caller answers through the plain statements;
// it tries aside again only once the tables the load read have been
// unchanged for kPieceTime. Under steady writes a value thus begins at most
// kMostFailedLoads + 1 loads.
//
// Thread contract: as the connection's; call under its lock. A load aside
// touches only its own connection, the AsideLoad it shares with the caller
// and the caller's published counts; closing the caller's connection stops
// it and waits for its thread.
#pragma once

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "db/connection.h"
#include "db/kept_value.h"
#include "util/mutex.h"

namespace portfolio_core::db {

// How long a piece of a load aside reads before its read transaction ends.
constexpr std::chrono::milliseconds kPieceTime{20};
using PieceClock = std::chrono::steady_clock;

// New starts and dropped take-ins in a row after which a load aside ends.
constexpr uint64_t kMostFailedLoads = 3;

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

// What a load aside and its caller share.
template <typename T>
struct AsideLoad {
  util::Mutex lock;
  sqlite3* reading WENDLE_GUARDED_BY(lock) =
      nullptr;  // the load's connection while it is open, for an interrupt
  AsideStops stops;
  bool ended WENDLE_GUARDED_BY(lock) = false;
  bool gave_up WENDLE_GUARDED_BY(lock) = false;  // it started again as often as it may
  std::optional<IfHandled<T>> result WENDLE_GUARDED_BY(lock);
  std::vector<std::string> read_names WENDLE_GUARDED_BY(lock);  // what the load was seen to read
  // The caller's mark as the load began, moved on to the published counts
  // at each new start.
  ChangeMarkOfAll before WENDLE_GUARDED_BY(lock);
  std::shared_ptr<const PublishedCounts>
      published;                              // the caller's connection's; set before the thread starts
  uint64_t starts_left = kMostFailedLoads;    // new starts it may make; set before the thread starts
  LoadCounts counts WENDLE_GUARDED_BY(lock);  // its new starts and pieces
};

// A kept value that may load aside.
template <typename T>
struct KeptAside : KeptValue<T> {
  // The load running aside, if one is.
  std::shared_ptr<AsideLoad<T>> aside;
  std::thread aside_thread;
  // New starts and dropped take-ins since a value was last taken in.
  uint64_t failed_in_row = 0;
  // Once loads aside ended for changes coming too fast: the tables they read
  // as last seen, and since when they are unchanged.
  struct Resting {
    std::vector<std::string> tables;
    ChangeMark mark;
    PieceClock::time_point since;
  };
  std::optional<Resting> resting;

  ~KeptAside() override { end_aside(true); }

  bool aside_running() {
    if (!aside) return false;
    util::MutexLock held(aside->lock);
    return !aside->ended;
  }

  // The counts of the loads so far, the one running aside included.
  LoadCounts counts_now() {
    LoadCounts now = this->counts;
    if (aside) {
      util::MutexLock held(aside->lock);
      now += aside->counts;
    }
    return now;
  }

  // A write of the caller's waits for a lock: a running load aside may hold
  // it, and its running piece is stopped.
  void before_lock_wait() override {
    if (!aside) return;
    util::MutexLock held(aside->lock);
    if (aside->ended) return;
    aside->stops.piece.store(true);
    if (aside->reading) sqlite3_interrupt(aside->reading);
  }

  // Waits for the load aside (stopped first when `stop`) and gives what it
  // handed over.
  std::shared_ptr<AsideLoad<T>> end_aside(bool stop) {
    if (!aside) return nullptr;
    if (stop) {
      util::MutexLock held(aside->lock);
      aside->stops.close.store(true);
      if (aside->reading) sqlite3_interrupt(aside->reading);
    }
    if (aside_thread.joinable()) aside_thread.join();
    {
      util::MutexLock held(aside->lock);
      this->counts += aside->counts;
      failed_in_row += aside->counts.restarts;
    }
    return std::exchange(aside, nullptr);
  }
};

namespace aside_detail {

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
// header); an exception is a failure, as the load's own failures are. Gives
// nullopt when it gave up.
template <typename Load, typename T>
std::optional<IfHandled<T>> read_in_pieces(Connection& conn, AsideLoad<T>& shared,
                                           std::vector<std::string>& names) {
  try {
    Connection::ReadRecording recording(conn);
    PublishedCounts::Counts start;
    {
      util::MutexLock held(shared.lock);
      start = counts_of(shared.before);
    }
    std::optional<Load> load;
    load.emplace();
    for (uint64_t piece = 0;; ++piece) {
      if (piece > 0 && shared.published) {
        PublishedCounts::Counts now = shared.published->latest();
        if (moved_since(start, now, recording.names())) {
          util::MutexLock held(shared.lock);
          if (shared.counts.restarts == shared.starts_left) {
            names = recording.names();
            return std::nullopt;
          }
          load.emplace();
          shared.before.mark.generation = now.generation;
          shared.before.mark.unreported = now.unreported;
          shared.before.tables = now.tables;
          ++shared.counts.restarts;
          ++shared.counts.loads;
          start = std::move(now);
        }
      }
      if (shared.stops.close.load()) return IfHandled<T>(fail(DbError::from_code(SQLITE_INTERRUPT)));
      const PieceClock::time_point began = PieceClock::now();
      DbResult<bool> done = [&]() -> DbResult<bool> {
        WENDLE_TRY_ASSIGN(Transaction reading, Transaction::begin(conn));
        WENDLE_TRY_ASSIGN(bool all_read, load->read_piece(conn, began + kPieceTime));
        WENDLE_TRY(reading.commit());
        return all_read;
      }();
      const double ms = std::chrono::duration<double, std::milli>(PieceClock::now() - began).count();
      {
        util::MutexLock held(shared.lock);
        ++shared.counts.pieces;
        shared.counts.longest_piece_ms = std::max(shared.counts.longest_piece_ms, ms);
      }
      // Stopped for a write, or kept from reading by one: read on after it.
      const bool stopped = shared.stops.piece.exchange(false);
      if (!done) {
        const int code = done.error().code;
        if (!shared.stops.close.load() && (code == SQLITE_BUSY || (stopped && code == SQLITE_INTERRUPT)))
          continue;
        return IfHandled<T>(fail(std::move(done).error()));
      }
      if (*done) break;
    }
    names = recording.names();
    return load->finish();
  } catch (const std::exception& e) {
    return IfHandled<T>(fail(DbError::layer(std::string("the load aside failed: ") + e.what())));
  } catch (...) {
    return IfHandled<T>(fail(DbError::layer("the load aside failed")));
  }
}

// The load aside's own thread: opens `file` read-only, reads in pieces while
// recording what it reads, and hands the result over.
template <typename Load, typename T>
void load_aside(AsideLoad<T>& shared, const std::string& file) {
  DbResult<Connection> opened = Connection::open(file, kReadOnlyOpenFlags);
  if (!opened) {
    util::MutexLock held(shared.lock);
    shared.result.emplace(fail(std::move(opened).error()));
    shared.ended = true;
    return;
  }
  Connection conn = std::move(*opened);
  sqlite3_progress_handler(conn.handle(), kStopCheckSteps, stop_asked, &shared.stops);
  {
    util::MutexLock held(shared.lock);
    if (shared.stops.close.load()) {
      shared.ended = true;
      return;
    }
    shared.reading = conn.handle();
  }
  std::vector<std::string> names;
  std::optional<IfHandled<T>> result = read_in_pieces<Load>(conn, shared, names);
  util::MutexLock held(shared.lock);
  shared.reading = nullptr;
  shared.gave_up = !result;
  shared.result = std::move(result);
  shared.read_names = std::move(names);
  shared.ended = true;
}

enum class AsideEnd { kTaken, kFailed, kGaveUp };

// Takes in what the ended load aside read, when it read it without fail and
// a mark can follow its tables; `read_names` gets what it read.
template <typename Kept>
DbResult<AsideEnd> take_in_aside(Connection& conn, Kept& kept, std::vector<std::string>& read_names) {
  std::shared_ptr<AsideLoad<typename Kept::Value>> load = kept.end_aside(false);
  util::MutexLock held(load->lock);
  read_names = load->read_names;
  if (load->gave_up) return AsideEnd::kGaveUp;
  if (!load->result || !*load->result) return AsideEnd::kFailed;
  WENDLE_TRY_ASSIGN(bool watched, kept_detail::watch(conn, kept, load->before, load->read_names));
  if (!watched) return AsideEnd::kFailed;
  kept.key = NoKey{};
  kept.value = std::move(**load->result);
  return AsideEnd::kTaken;
}

// Loads aside end for now: the caller answers another way until the tables
// `read_names` names are unchanged for kPieceTime.
template <typename Kept>
DbResult<void> rest(Connection& conn, Kept& kept, const std::vector<std::string>& read_names) {
  kept_detail::drop_value(kept);
  kept.failed_in_row = 0;
  ++kept.counts.given_up;
  WENDLE_TRY_ASSIGN(std::optional<std::vector<std::string>> watched, conn.tables_to_watch(read_names));
  typename Kept::Resting resting;
  if (watched) resting.tables = std::move(*watched);
  WENDLE_TRY_ASSIGN(resting.mark, conn.change_mark(resting.tables));
  resting.since = PieceClock::now();
  kept.resting = std::move(resting);
  return {};
}

// True while the load aside rests: the tables it read changed within the
// last kPieceTime.
template <typename Kept>
DbResult<bool> still_resting(Connection& conn, Kept& kept) {
  if (!kept.resting) return false;
  WENDLE_TRY_ASSIGN(ChangeMark now, conn.change_mark(kept.resting->tables));
  if (!unchanged_between(kept.resting->mark, now)) {
    kept.resting->mark = std::move(now);
    kept.resting->since = PieceClock::now();
    return true;
  }
  if (PieceClock::now() - kept.resting->since < kPieceTime) return true;
  kept.resting.reset();
  return false;
}

}  // namespace aside_detail

// As kept_value, for a value of no key that may take long to load, read in
// pieces (a Load, above): when `wanted_aside(conn)` (asked only when a load
// is due) says so and the database is a file, the load runs aside and the
// call gives null at once, as for tables the value does not handle, so the
// caller answers another way until a later call takes the value in.
// Otherwise it is read whole in the call. While loads aside rest (the
// bound, above) the call gives null too.
template <typename Kept, typename Load, typename WantedAside>
DbResult<const typename Kept::Value*> kept_value_aside(Connection& conn, WantedAside&& wanted_aside) {
  Kept& kept = conn.attachment<Kept>();
  auto read_here = [](Connection& c) {
    Load load;
    return aside_detail::read_whole(c, load);
  };
  const bool keeps = !conn.in_transaction() || conn.in_read_transaction();
  if (!keeps) return kept_detail::load_here(conn, kept, NoKey{}, read_here, false);
  if (kept.aside) {
    if (kept.aside_running()) return nullptr;
    std::vector<std::string> read_names;
    WENDLE_TRY_ASSIGN(aside_detail::AsideEnd end, aside_detail::take_in_aside(conn, kept, read_names));
    if (end == aside_detail::AsideEnd::kFailed)
      return kept_detail::load_here(conn, kept, NoKey{}, read_here, true);
    if (end == aside_detail::AsideEnd::kGaveUp) {
      WENDLE_TRY(aside_detail::rest(conn, kept, read_names));
      return nullptr;
    }
    WENDLE_TRY_ASSIGN(bool fresh, kept_detail::still_fresh(conn, kept));
    if (fresh) {
      kept.failed_in_row = 0;
      return kept_detail::handed_out(kept);
    }
    // Changed after the load's last piece: dropped.
    if (++kept.failed_in_row > kMostFailedLoads) {
      WENDLE_TRY(aside_detail::rest(conn, kept, read_names));
      return nullptr;
    }
  }
  WENDLE_TRY_ASSIGN(bool resting, aside_detail::still_resting(conn, kept));
  if (resting) return nullptr;
  WENDLE_TRY_ASSIGN(bool fresh, kept_detail::still_fresh(conn, kept));
  if (fresh) return kept_detail::handed_out(kept);
  const char* file = sqlite3_db_filename(conn.handle(), "main");
  bool aside = file && *file;
  if (aside) {
    WENDLE_TRY_ASSIGN(aside, wanted_aside(conn));
  }
  if (!aside) return kept_detail::load_here(conn, kept, NoKey{}, read_here, true);
  WENDLE_TRY_ASSIGN(ChangeMarkOfAll before, conn.change_mark_of_all());
  kept_detail::begin_load(kept);
  kept.aside = std::make_shared<AsideLoad<typename Kept::Value>>();
  {
    util::MutexLock held(kept.aside->lock);
    kept.aside->before = std::move(before);
  }
  kept.aside->published = conn.published_counts();
  kept.aside->starts_left = kMostFailedLoads - std::min(kept.failed_in_row, kMostFailedLoads);
  try {
    kept.aside_thread = std::thread([load = kept.aside, path = std::string(file)] {
      try {
        aside_detail::load_aside<Load>(*load, path);
      } catch (...) {  // it handed nothing over: the caller reads again
        util::MutexLock held(load->lock);
        load->reading = nullptr;
        load->ended = true;
      }
    });
  } catch (const std::system_error&) {  // no thread to be had: the caller loads
    kept.end_aside(false);
    return kept_detail::load_here(conn, kept, NoKey{}, read_here, true);
  }
  return nullptr;
}

}  // namespace portfolio_core::db
