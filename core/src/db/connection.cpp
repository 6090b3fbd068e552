/*
 * Makes the database file's folder, opens the file with foreign keys on, and applies the base
 * schema.
 */
#include "db/connection.h"

#include <filesystem>

#include "db/schema.h"

namespace portfolio_core::db {

error::CoreResult<Connection> open_connection(const std::string& path) {
  std::filesystem::path parent = std::filesystem::path(path).parent_path();
  // A bare file name has an empty parent, so there is no folder to make.
  if (!parent.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(parent, ec);
    if (ec) return fail(error::FsError::from_code(ec));
  }
  WENDLE_TRY_ASSIGN(Connection conn, Connection::open(path, kPortfolioOpenFlags));
  // Foreign keys are a per-connection setting, so every open turns them on.
  WENDLE_TRY(conn.execute_batch("PRAGMA foreign_keys = ON;"));
  return conn;
}

error::CoreResult<void> ensure_schema(Connection& conn) {
  WENDLE_TRY(conn.execute_batch(base_schema_script()));
  return {};
}

}  // namespace portfolio_core::db
