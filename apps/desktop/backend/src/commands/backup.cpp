#include "commands/backup.h"

namespace wendle_finance_lib::commands::backup {

error::AppResult<std::string> backup_database(const AppHandle&, db::ConnectionManager&,
                                              const std::optional<std::string>&) {
  return portfolio_core::fail(error::Error::message("backup_database is not built yet"));
}

error::AppResult<std::string> restore_database(const AppHandle&, db::ConnectionManager&, const std::string&) {
  return portfolio_core::fail(error::Error::message("restore_database is not built yet"));
}

}  // namespace wendle_finance_lib::commands::backup
