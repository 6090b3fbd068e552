// Whether tables of one connection may have changed between two moments, for
// code that keeps a copy of what it read. A ChangeMark is taken through
// Connection::change_mark; two marks of the same tables compare unchanged
// only when none of these moved in between:
//   - the row changes SQLite's update hook reported for each named table;
//   - changes no hook reported (a DELETE without WHERE emptying the table at
//     once, a write to a WITHOUT ROWID table), which make every table count
//     as changed. They are found statement by statement: as each statement
//     starts and as it ends, the changes sqlite3_total_changes64 counted
//     since the last such moment beyond the changes the hook reported in
//     between (a statement reset before its end, such as a RETURNING
//     statement read for its first rows, is counted at that reset, and so
//     settled when the next statement starts). The count is never offset the
//     other way: a statement the hook saw change rows that then failed (and
//     so was counted for nothing), or a VACUUM INTO (whose copy the hook
//     sees, uncounted), lends no credit to hide a later unreported change;
//   - the attached databases (main, temp and any ATTACHed one), by name and
//     file, each with its PRAGMA data_version (another connection
//     committed) and its PRAGMA schema_version (a table was created,
//     dropped or altered);
//   - the connection's generation: its whole content was replaced
//     (Connection::copy_from, whose pages neither hook nor count).
// A change that is rolled back still counts as a change. What a ROLLBACK
// undoes is reported nowhere, so a copy must only be read or refreshed while
// no transaction of the connection's own is open.
//
// Thread contract: as the Connection's; the counts are written by the update
// hook on the thread that runs the statement. PublishedCounts alone is read
// from other threads.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "util/mutex.h"

namespace portfolio_core::db {

// A connection's counts as they stood the last time it had no write
// transaction open (every change they count was then committed or rolled
// back), for a load reading the same file on a thread and connection of its
// own: a table whose count has not moved since the load began was not
// changed by this connection in that time. They may lag behind the
// connection's own counts, never run ahead of what it committed. Safe to
// read from any thread.
class PublishedCounts {
 public:
  struct Counts {
    uint64_t generation = 0;
    uint64_t unreported = 0;
    std::vector<std::pair<std::string, uint64_t>> tables;  // hooked changes of every table changed so far
  };
  Counts latest() const {
    util::MutexLock held(lock_);
    return counts_;
  }
  void publish(Counts counts) {
    util::MutexLock held(lock_);
    counts_ = std::move(counts);
  }

 private:
  mutable util::Mutex lock_;
  Counts counts_ WENDLE_GUARDED_BY(lock_);
};

// The row changes the update hook reported, per table name (of any attached
// schema) and in total. Lives at a fixed address for the hook's sake.
class ChangeCounts {
 public:
  void row_changed(const char* table);
  uint64_t hooked() const { return hooked_; }

  uint64_t generation() const { return generation_; }
  void content_replaced() { ++generation_; }

  // Called as a statement starts and ends, and before a mark is taken, with
  // the connection's total_changes: what was counted since the last call
  // beyond what was hooked since then is unreported.
  void settle(int64_t total_changes);
  uint64_t unreported() const { return unreported_; }

  // The hooked changes of every table changed so far.
  const std::vector<std::pair<std::string, uint64_t>>& tables() const { return tables_; }

  // Publishes the counts (when they moved since last time); called only
  // while no write transaction of the connection is open.
  void publish();
  const std::shared_ptr<PublishedCounts>& published() const { return published_; }

 private:
  std::vector<std::pair<std::string, uint64_t>> tables_;  // in order of first change
  size_t last_ = 0;                                       // the table changed last, tried first
  uint64_t hooked_ = 0;
  uint64_t generation_ = 0;
  uint64_t unreported_ = 0;      // statements that changed rows the hook missed
  int64_t settled_total_ = 0;    // total_changes at the last settle
  uint64_t settled_hooked_ = 0;  // hooked_ then
  std::shared_ptr<PublishedCounts> published_ = std::make_shared<PublishedCounts>();
  // What was published last, to publish again only after a change.
  uint64_t published_hooked_ = 0, published_unreported_ = 0, published_generation_ = 0;
};

// One database of the connection as a mark sees it.
struct SchemaVersions {
  std::string name;  // "main", "temp" or the name it was attached as
  std::string file;  // empty for a temporary or in-memory database
  int64_t data_version = 0;
  int64_t schema_version = 0;

  bool operator==(const SchemaVersions&) const = default;
};

struct ChangeMark {
  uint64_t generation = 0;
  uint64_t unreported = 0;
  std::vector<SchemaVersions> schemas;  // every database of the connection, in its order
  std::vector<uint64_t> tables;         // hooked changes of the tables asked for, in that order
};

// A mark over every table, taken before a load whose tables are not known
// yet: narrowed afterwards to the tables the load was found to read, it is
// the mark of those tables at the moment it was taken.
struct ChangeMarkOfAll {
  ChangeMark mark;                                       // with no tables
  std::vector<std::pair<std::string, uint64_t>> tables;  // hooked changes of every table changed so far

  ChangeMark narrowed_to(const std::vector<std::string>& names) const;
};

// True when nothing of the tables `then` and `now` were taken for (the same
// list) can have changed between the two.
bool unchanged_between(const ChangeMark& then, const ChangeMark& now);

}  // namespace portfolio_core::db
