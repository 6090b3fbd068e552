/*
 * Reads and writes text values by key in the app_state table; set_bool stores a flag as the text
 * "1" or "0" through set_string.
 */
#include "db/app_state.h"

namespace wendle_finance_lib::db::app_state {

using portfolio_core::db::Connection;

error::AppResult<std::optional<std::string>> get_string(Connection& conn, const std::string& key) {
  // Only a failure to prepare the statement is returned as an error.
  WENDLE_TRY_ASSIGN(auto stmt, conn.prepare("SELECT value FROM app_state WHERE key = ?1"));
  // From here on every failure reads as an absent value: a damaged row
  // behaves like a missing one.
  if (!stmt.bind(1, key)) return std::optional<std::string>();
  auto has_row = stmt.step();
  if (!has_row || !*has_row) return std::optional<std::string>();
  auto value = stmt.row().get<std::string>(0);
  if (!value) return std::optional<std::string>();
  return std::optional<std::string>(std::move(*value));
}

error::AppResult<void> set_string(Connection& conn, const std::string& key, const std::string& value) {
  // INSERT OR REPLACE replaces a row whose key conflicts, and datetime('now') stamps the current
  // UTC time.
  WENDLE_TRY(conn.execute(
      "INSERT OR REPLACE INTO app_state (key, value, updated_at) VALUES (?1, ?2, datetime('now'))", key,
      value));
  return {};
}

error::AppResult<void> set_bool(Connection& conn, const std::string& key, bool flag) {
  return set_string(conn, key, flag ? "1" : "0");
}

}  // namespace wendle_finance_lib::db::app_state
