#include "db/connection_manager.h"

#include "db/connection.h"

namespace wendle_finance_lib::db {

AppResult<Connection> open_read_only(const std::string& path) {
  WENDLE_TRY_ASSIGN(Connection conn, Connection::open(path, portfolio_core::db::kReadOnlyOpenFlags));
  WENDLE_TRY(conn.execute_batch("PRAGMA query_only = ON;"));
  WENDLE_TRY(conn.execute_batch("PRAGMA foreign_keys = ON;"));
  return conn;
}

AppResult<std::unique_ptr<ConnectionManager>> ConnectionManager::create(const std::string& demo_path,
                                                        const std::string& portfolio_path) {
  WENDLE_TRY_ASSIGN(Connection demo, open_read_only(demo_path));
  auto portfolio = portfolio_core::db::open_connection(portfolio_path);
  if (!portfolio) return portfolio_core::fail(Error::core(std::move(portfolio).error()));
  return std::make_unique<ConnectionManager>(std::move(demo), std::move(*portfolio));
}

}  // namespace wendle_finance_lib::db
