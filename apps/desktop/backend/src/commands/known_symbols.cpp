/*
 * Checks that a name a write uses exists, before the write runs. Each check is one parameterised
 * query on the caller's connection, and a miss becomes a plain-message error instead of a database
 * error. held_spellings matches regardless of case and returns every stored spelling;
 * require_symbol and require_sleeve match exactly.
 */
#include "commands/known_symbols.h"

namespace wendle_finance_lib::commands::known_symbols {
namespace {

using error::AppResult;
using error::Error;
using portfolio_core::db::Connection;
using portfolio_core::db::Row;

// `sql` must yield one row whose first column reads as bool, which is what SELECT EXISTS (...)
// gives (0 or 1).
AppResult<bool> exists(Connection& conn, const char* sql, const std::string& value) {
  WENDLE_TRY_ASSIGN(bool found, conn.query_row(
                                    sql, [](const Row& r) { return r.get<bool>(0); }, value));
  return found;
}

}  // namespace

Error unknown_symbol(const std::string& symbol) {
  return Error::message(symbol + " is not a symbol of this portfolio (no position or trade names it)");
}

AppResult<std::vector<std::string>> held_spellings(Connection& conn, const std::string& symbol) {
  // SQLite's built-in upper() folds only ASCII letters, so "spaxx" finds "SPAXX" while other case
  // differences do not match.
  WENDLE_TRY_ASSIGN(auto held, conn.query_all(
                                   "SELECT symbol FROM symbols WHERE upper(symbol) = upper(?1) "
                                   "ORDER BY symbol",
                                   [](const Row& r) { return r.get<std::string>(0); }, symbol));
  if (held.empty()) return portfolio_core::fail(unknown_symbol(symbol));
  return held;
}

AppResult<void> require_symbol(Connection& conn, const std::string& symbol) {
  WENDLE_TRY_ASSIGN(bool found,
                    exists(conn, "SELECT EXISTS (SELECT 1 FROM symbols WHERE symbol = ?1)", symbol));
  if (!found) return portfolio_core::fail(unknown_symbol(symbol));
  return {};
}

AppResult<void> require_sleeve(Connection& conn, const std::string& sleeve_id) {
  WENDLE_TRY_ASSIGN(bool found,
                    exists(conn, "SELECT EXISTS (SELECT 1 FROM sleeves WHERE sleeve_id = ?1)", sleeve_id));
  if (!found) return portfolio_core::fail(Error::message("No sleeve " + sleeve_id));
  return {};
}

}  // namespace wendle_finance_lib::commands::known_symbols
