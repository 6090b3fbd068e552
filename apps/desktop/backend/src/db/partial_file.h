// Files that are being written and are not whole yet: backups, safety copies
// and the restore's working copies, each under a name ending in ".partial"
// until it is complete. A writer holds an exclusive flock on its partial file
// from the moment it makes it until the file is renamed or removed, and
// SQLite's own companions of it (the "-journal" beside it) live no longer.
// A killed writer's lock goes with its process, so a partial file that can
// be locked has no writer left and may be removed; one that cannot belongs
// to a writer that is still running, here or in another instance of the
// program, and is left alone.
//
// flock locks belong to the open file, not to the process: two opens in one
// process exclude each other as two processes do, and SQLite's own locks
// (fcntl ranges) neither see nor disturb them.
#pragma once

#include <filesystem>
#include <string>

#include "db/sqlite.h"

namespace wendle_finance_lib::db {

class PartialFile {
 public:
  // Makes an empty file at `path` (never over an existing name) and locks it.
  // The failure's text is the system's.
  static portfolio_core::db::DbResult<PartialFile> create(const std::filesystem::path& path);

  // `base` + ".partial", or with "_1", "_2"... before the ".db" of `base`
  // until a name is free; `base` ends in ".db".
  static portfolio_core::db::DbResult<PartialFile> create_free(const std::filesystem::path& base);

  PartialFile(PartialFile&& other) noexcept;
  PartialFile& operator=(PartialFile&&) = delete;
  PartialFile(const PartialFile&) = delete;
  ~PartialFile();  // removes the file and its companions unless renamed; unlocks

  const std::filesystem::path& path() const { return path_; }

  // Gives the whole file the name `target` without ever replacing a file
  // (rename with no replace, or link and unlink where the file system lacks
  // it); a taken target fails with "output file already exists". Afterwards
  // the file is no longer partial and is kept.
  portfolio_core::db::DbResult<void> rename_to(const std::filesystem::path& target);

 private:
  PartialFile(std::filesystem::path path, int fd) : path_(std::move(path)), fd_(fd) {}
  // A new file at `path`, locked; -1 with `err` set on failure.
  static int open_locked(const std::filesystem::path& path, int& err);
  std::filesystem::path path_;
  int fd_ = -1;  // holds the lock; -1 once moved from
  bool kept_ = false;
};

// Removes from `folder` the partial files that no running writer holds:
//   wendle_backup_<stamp>.db.partial
//   wendle_pre_restore_<stamp>[_<n>].db.partial
//   wendle_restore_<stamp>[_<n>].db.partial
// each also with "-journal", "-wal" or "-shm" appended (a companion goes
// with its partial file, or alone when that file is gone). <stamp> is
// "%Y%m%d_%H%M%S". Every other name is left alone, and so is anything that
// is not a regular file. Failures are ignored: what cannot be removed now
// is tried again next time.
void remove_abandoned_partials(const std::filesystem::path& folder);

// The computer's local time as "%Y%m%d_%H%M%S": the <stamp> of these names.
std::string local_stamp();

}  // namespace wendle_finance_lib::db
