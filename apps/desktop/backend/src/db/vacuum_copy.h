// A complete, compacted copy of a database that appears under its final name
// only once it is whole, so a copy cut short (a killed process, a full disk)
// never looks like a good one.
#pragma once

#include <filesystem>

#include "db/sqlite.h"

namespace wendle_finance_lib::db {

// VACUUM INTO "<target>.partial" beside the target (a PartialFile, locked
// while it is written), flushed to disk, then
// given the name `target` without ever replacing a file (rename with no
// replace, or link and unlink where the file system lacks it). A taken
// target fails with the engine's own words, "output file already exists",
// before anything is written. On any failure the partial file is removed.
// The failure's text is the engine's or the system's.
portfolio_core::db::DbResult<void> vacuum_copy(portfolio_core::db::Connection& conn,
                                               const std::filesystem::path& target);

}  // namespace wendle_finance_lib::db
