// backup_database and restore_database: a complete copy of the portfolio
// database into a folder the user chose, and its restore after a safety copy.
#pragma once

#include <optional>
#include <string>

#include "db/connection_manager.h"
#include "lib/bridge/app_handle.h"

namespace wendle_finance_lib::commands::backup {

// "Database backed up to: <path>"
error::AppResult<std::string> backup_database(const AppHandle& app, db::ConnectionManager& conn,
                                              const std::optional<std::string>& backup_path);

// "Database restored successfully. Previous database backed up to: <safety path>"
error::AppResult<std::string> restore_database(const AppHandle& app, db::ConnectionManager& conn,
                                               const std::string& backup_file_path);

}  // namespace wendle_finance_lib::commands::backup
