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
// thread of its own, in a read transaction of its own, while the caller
// answers another way. The first call after it ended takes the value in,
// with the mark taken on the caller's connection just before the load's
// connection began to read: the rows it read are of one state, that state
// is never older than the mark, and a change since then (on this connection
// or another) has it read again. A load aside that failed (an exception in
// it included), or whose tables no mark can follow, is read again by the
// caller (kept_value), which then reports the failure as its own.
//
// A load aside never holds up a write: when the caller's connection is about
// to wait for a lock (Connection::Attachment::before_lock_wait), a running
// load aside is stopped, which ends its read and lets go of the file; the
// next call starts it again.
//
// Thread contract: as the connection's; call under its lock. The pointer is
// valid until the next call for the same Kept type on this connection. A load
// aside touches only its own connection; closing the caller's connection
// stops it and waits for its thread.
#pragma once

#include <sqlite3.h>

#include <atomic>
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

// What a load aside hands over, guarded by `lock`.
template <typename T>
struct AsideLoad {
  std::mutex lock;
  sqlite3* reading = nullptr;  // the load's connection while it is open, for an interrupt
  // Set to stop the load: its connection's progress handler then ends every
  // statement it runs, also one that starts after the interrupt.
  std::atomic<bool> stop{false};
  bool yielded = false;  // stopped for a write of the caller's: to be started again
  bool ended = false;
  std::optional<IfHandled<T>> result;
  std::vector<std::string> read_names;  // what the load was seen to read
  ChangeMarkOfAll before;               // taken on the caller's connection as it began; the caller's alone
};

template <typename T>
struct KeptValue : Connection::Attachment {
  using Value = T;
  std::optional<ChangeMark>
      mark;  // the state `value` was read in; none: it serves only the call that read it
  std::vector<std::string> tables;  // what its load read, in the mark's order
  std::optional<T> value;           // empty when the last read did not handle the tables' contents
  uint64_t loads = 0;               // reads so far, for tests and measurements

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
  // it, and is stopped to be started again later.
  void before_lock_wait() override {
    if (!aside) return;
    std::lock_guard<std::mutex> held(aside->lock);
    if (aside->ended) return;
    aside->yielded = true;
    stop_locked(*aside);
  }

  // Waits for the load aside (stopped first when `stop`) and gives what it
  // handed over.
  std::shared_ptr<AsideLoad<T>> end_aside(bool stop) {
    if (!aside) return nullptr;
    if (stop) {
      std::lock_guard<std::mutex> held(aside->lock);
      stop_locked(*aside);
    }
    if (aside_thread.joinable()) aside_thread.join();
    return std::exchange(aside, nullptr);
  }

 private:
  static void stop_locked(AsideLoad<T>& load) {
    load.stop.store(true);
    if (load.reading) sqlite3_interrupt(load.reading);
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

// Drops what is kept, as a new load begins.
template <typename Kept>
void begin_load(Kept& kept) {
  kept.mark.reset();
  kept.tables.clear();
  kept.value.reset();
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

// Every this many virtual machine steps a load aside's statement asks
// whether it is to stop.
constexpr int kStopCheckSteps = 1000;

inline int stop_asked(void* stop) { return static_cast<std::atomic<bool>*>(stop)->load() ? 1 : 0; }

// `read` on `conn` in one read transaction, recording what it reads into
// `names`; an exception is a failure, as the read's own failures are.
template <typename T, typename Read>
IfHandled<T> read_recorded(Connection& conn, Read& read, std::vector<std::string>& names) {
  try {
    WENDLE_TRY_ASSIGN(Transaction reading, Transaction::begin(conn));
    Connection::ReadRecording recording(conn);
    IfHandled<T> value = read(conn);
    names = recording.names();
    return value;
  } catch (const std::exception& e) {
    return fail(DbError::layer(std::string("the load aside failed: ") + e.what()));
  } catch (...) {
    return fail(DbError::layer("the load aside failed"));
  }
}

// The load aside's own thread: opens `file` read-only, reads in one read
// transaction while recording what it reads, and hands the result over.
template <typename T, typename Read>
void load_aside(AsideLoad<T>& load, const std::string& file, Read read) {
  DbResult<Connection> opened = Connection::open(file, kReadOnlyOpenFlags);
  if (!opened) {
    std::lock_guard<std::mutex> held(load.lock);
    load.result.emplace(fail(std::move(opened).error()));
    load.ended = true;
    return;
  }
  Connection conn = std::move(*opened);
  sqlite3_progress_handler(conn.handle(), kStopCheckSteps, stop_asked, &load.stop);
  {
    std::lock_guard<std::mutex> held(load.lock);
    if (load.stop.load()) {
      load.ended = true;
      return;
    }
    load.reading = conn.handle();
  }
  std::vector<std::string> names;
  IfHandled<T> result = read_recorded<T>(conn, read, names);
  std::lock_guard<std::mutex> held(load.lock);
  load.reading = nullptr;
  load.result.emplace(std::move(result));
  load.read_names = std::move(names);
  load.ended = true;
}

enum class AsideEnd { kTaken, kYielded, kFailed };

// Takes in what the ended load aside read, when it read it without fail and
// a mark can follow its tables.
template <typename Kept>
DbResult<AsideEnd> take_in_aside(Connection& conn, Kept& kept) {
  std::shared_ptr<AsideLoad<typename Kept::Value>> load = kept.end_aside(false);
  if (load->yielded) return AsideEnd::kYielded;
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

// As kept_value, for a load that may take long: when `wanted_aside(conn)`
// (asked only when a load is due) says so and the database is a file, the
// load runs aside and the call gives null at once, as for tables the value
// does not handle, so the caller answers another way until a later call takes
// the value in. `read` runs on the load's own thread with its own connection.
template <typename Kept, typename Read, typename WantedAside>
DbResult<const typename Kept::Value*> kept_value_aside(Connection& conn, Read read,
                                                       WantedAside&& wanted_aside) {
  Kept& kept = conn.attachment<Kept>();
  const bool keeps = !conn.in_transaction() || conn.in_read_transaction();
  if (!keeps) return kept_detail::load_here(conn, kept, read, false);
  if (kept.aside) {
    if (kept.aside_running()) return nullptr;
    WENDLE_TRY_ASSIGN(kept_detail::AsideEnd end, kept_detail::take_in_aside(conn, kept));
    if (end == kept_detail::AsideEnd::kFailed) return kept_detail::load_here(conn, kept, read, true);
  }
  WENDLE_TRY_ASSIGN(bool fresh, kept_detail::still_fresh(conn, kept));
  if (fresh) return kept_detail::handed_out(kept);
  const char* file = sqlite3_db_filename(conn.handle(), "main");
  bool aside = file && *file;
  if (aside) {
    WENDLE_TRY_ASSIGN(aside, wanted_aside(conn));
  }
  if (!aside) return kept_detail::load_here(conn, kept, read, true);
  WENDLE_TRY_ASSIGN(ChangeMarkOfAll before, conn.change_mark_of_all());
  kept_detail::begin_load(kept);
  kept.aside = std::make_shared<AsideLoad<typename Kept::Value>>();
  kept.aside->before = std::move(before);
  try {
    kept.aside_thread = std::thread([load = kept.aside, path = std::string(file), read] {
      try {
        kept_detail::load_aside(*load, path, read);
      } catch (...) {  // it handed nothing over: the caller reads again
        std::lock_guard<std::mutex> held(load->lock);
        load->reading = nullptr;
        load->ended = true;
      }
    });
  } catch (const std::system_error&) {  // no thread to be had: the caller loads
    kept.end_aside(false);
    return kept_detail::load_here(conn, kept, read, true);
  }
  return nullptr;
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
