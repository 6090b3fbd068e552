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
  // The portfolio connection lives for the whole run and its reads of a long
  // history jump between pages (a sleeve's trades, the proposal window): a
  // page cache of up to 64 MiB instead of the default 2 MiB keeps those pages
  // in memory between commands. Only memory use changes; a refusal leaves the
  // default, which is as correct.
  (void)portfolio->execute_batch("PRAGMA cache_size = -65536;");
  return std::make_unique<ConnectionManager>(std::move(demo), std::move(*portfolio));
}

}  // namespace wendle_finance_lib::db
