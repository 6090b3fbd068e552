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
// Bound (AsideBound, its one owner): after kMostFailedLoads new starts or
// dropped take-ins in a row (a take-in is dropped when the tables changed
// after the load's last piece), the load aside ends and the caller answers
// through the plain statements; the loads aside rest until the tables the
// load read have been unchanged for as long as that last load took (from
// its first start to its end; at least kPieceTime, at most kLongestRest).
// It holds for writes at any pace: writes coming sooner after each other
// than a load takes (and than kLongestRest) keep the loads resting, so a
// value begins at most kMostFailedLoads + 1 loads while they last; writes
// further apart than a load takes let loads end between them, and each
// value loaded is taken in and served. Writes further apart than
// kLongestRest while a load takes longer begin at most kMostFailedLoads + 1
// loads per kLongestRest.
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

// The longest the loads aside rest after their bound, however long a load
// takes.
constexpr std::chrono::milliseconds kLongestRest{1000};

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
      published;                            // the caller's connection's; set before the thread starts
  uint64_t starts_left = kMostFailedLoads;  // new starts it may make; set before the thread starts
  PieceClock::time_point began;             // set before the thread starts
  PieceClock::duration took WENDLE_GUARDED_BY(lock){};  // from its beginning to its end, once ended
  LoadCounts counts WENDLE_GUARDED_BY(lock);            // its new starts and pieces
};

// The bound of one kept value's loads aside (see the header): it counts the
// new starts and dropped take-ins in a row, and holds the rest that follows
// when they reach kMostFailedLoads.
class AsideBound {
 public:
  // New starts a load aside beginning now may make before it gives up.
  uint64_t starts_left() const { return kMostFailedLoads - std::min(failed_in_row_, kMostFailedLoads); }
  // A load aside ended after `restarts` new starts.
  void count_restarts(uint64_t restarts) { failed_in_row_ += restarts; }
  // A take-in was dropped; true when that reaches the bound.
  bool count_dropped() { return ++failed_in_row_ > kMostFailedLoads; }
  // A value was taken in: the count begins anew.
  void count_taken_in() { failed_in_row_ = 0; }

  // The loads aside rest, after a load that took `took`, until the tables
  // `read_names` names have been unchanged for that long (kPieceTime to
  // kLongestRest).
  DbResult<void> rest(Connection& conn, const std::vector<std::string>& read_names,
                      PieceClock::duration took) {
    failed_in_row_ = 0;
    WENDLE_TRY_ASSIGN(std::optional<std::vector<std::string>> watched, conn.tables_to_watch(read_names));
    Resting resting;
    if (watched) resting.tables = std::move(*watched);
    WENDLE_TRY_ASSIGN(resting.mark, conn.change_mark(resting.tables));
    resting.since = PieceClock::now();
    resting.length = std::clamp<PieceClock::duration>(took, kPieceTime, kLongestRest);
    resting_ = std::move(resting);
    return {};
  }

  // True while the loads aside rest: the tables changed within the rest's
  // length.
  DbResult<bool> resting(Connection& conn) {
    if (!resting_) return false;
    WENDLE_TRY_ASSIGN(ChangeMark now, conn.change_mark(resting_->tables));
    if (!unchanged_between(resting_->mark, now)) {
      resting_->mark = std::move(now);
      resting_->since = PieceClock::now();
      return true;
    }
    if (PieceClock::now() - resting_->since < resting_->length) return true;
    resting_.reset();
    return false;
  }

 private:
  uint64_t failed_in_row_ = 0;
  // The tables the last load read as last seen, since when they are
  // unchanged, and for how long they must be.
  struct Resting {
    std::vector<std::string> tables;
    ChangeMark mark;
    PieceClock::time_point since;
    PieceClock::duration length{};
  };
  std::optional<Resting> resting_;
};

// A kept value that may load aside.
template <typename T>
struct KeptAside : KeptValue<T> {
  // The load running aside, if one is.
  std::shared_ptr<AsideLoad<T>> aside;
  std::thread aside_thread;
  AsideBound bound;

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
      bound.count_restarts(aside->counts.restarts);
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
  shared.took = PieceClock::now() - shared.began;
  shared.gave_up = !result;
  shared.result = std::move(result);
  shared.read_names = std::move(names);
  shared.ended = true;
}

enum class AsideEnd { kTaken, kFailed, kGaveUp };

// Takes in what the ended load aside read, when it read it without fail and
// a mark can follow its tables; `read_names` gets what it read.
template <typename Kept>
DbResult<AsideEnd> take_in_aside(Connection& conn, Kept& kept, std::vector<std::string>& read_names,
                                 PieceClock::duration& took) {
  std::shared_ptr<AsideLoad<typename Kept::Value>> load = kept.end_aside(false);
  util::MutexLock held(load->lock);
  read_names = load->read_names;
  took = load->took;
  if (load->gave_up) return AsideEnd::kGaveUp;
  if (!load->result || !*load->result) return AsideEnd::kFailed;
  WENDLE_TRY_ASSIGN(bool watched, kept_detail::watch(conn, kept, load->before, load->read_names));
  if (!watched) return AsideEnd::kFailed;
  kept.key = NoKey{};
  kept.value = std::move(**load->result);
  return AsideEnd::kTaken;
}

// Loads aside end for now (AsideBound::rest): the caller answers another
// way until the tables `read_names` names have been unchanged for as long as
// the last load took.
template <typename Kept>
DbResult<void> rest(Connection& conn, Kept& kept, const std::vector<std::string>& read_names,
                    PieceClock::duration took) {
  kept_detail::drop_value(kept);
  ++kept.counts.given_up;
  return kept.bound.rest(conn, read_names, took);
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
    PieceClock::duration took{};
    WENDLE_TRY_ASSIGN(aside_detail::AsideEnd end, aside_detail::take_in_aside(conn, kept, read_names, took));
    if (end == aside_detail::AsideEnd::kFailed)
      return kept_detail::load_here(conn, kept, NoKey{}, read_here, true);
    if (end == aside_detail::AsideEnd::kGaveUp) {
      WENDLE_TRY(aside_detail::rest(conn, kept, read_names, took));
      return nullptr;
    }
    WENDLE_TRY_ASSIGN(bool fresh, kept_detail::still_fresh(conn, kept));
    if (fresh) {
      kept.bound.count_taken_in();
      ++kept.counts.taken_in;
      return kept_detail::handed_out(kept);
    }
    // Changed after the load's last piece: dropped.
    if (kept.bound.count_dropped()) {
      WENDLE_TRY(aside_detail::rest(conn, kept, read_names, took));
      return nullptr;
    }
  }
  WENDLE_TRY_ASSIGN(bool resting, kept.bound.resting(conn));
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
  kept.aside->starts_left = kept.bound.starts_left();
  kept.aside->began = PieceClock::now();
  try {
    kept.aside_thread = std::thread([load = kept.aside, path = std::string(file)] {
      try {
        aside_detail::load_aside<Load>(*load, path);
      } catch (...) {  // it handed nothing over: the caller reads again
        util::MutexLock held(load->lock);
        load->reading = nullptr;
        load->took = PieceClock::now() - load->began;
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
