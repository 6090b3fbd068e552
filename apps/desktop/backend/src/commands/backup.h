// backup_database and restore_database: a complete copy of the portfolio
// database into a folder the user chose, and its restore after a safety copy.
// Before a backup, the partial files that no running writer holds are
// removed from its folder (db/partial_file.h).
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "db/connection_manager.h"
#include "lib/bridge/app_handle.h"

namespace wendle_finance_lib::commands::backup {

// "Database backed up to: <path>"
error::AppResult<std::string> backup_database(const AppHandle& app, db::ConnectionManager& conn,
                                              const std::optional<std::string>& backup_path);

// Restores only the data of the chosen file (see db/backup_data.h), after a
// safety copy of the live database. Afterwards portfolio.db is in rollback
// (DELETE) journal mode.
// "Database restored successfully. Previous database backed up to: <safety path>"
error::AppResult<std::string> restore_database(const AppHandle& app, db::ConnectionManager& conn,
                                               const std::string& backup_file_path);

// For tests: runs inside every later restore once the chosen file is open
// and before it is read. An empty function removes it.
void set_restore_opened_hook(std::function<void()> hook);

}  // namespace wendle_finance_lib::commands::backup
