/*
 * Reads cells off a stepped SQLite statement for the one-pass summing readers. It adds REAL cells
 * to a running sum, views text cells without copying, and lists the symbols table.
 */
#include "export/holding_sums.h"

#include <sqlite3.h>

namespace portfolio_core::exports::holding_sums {

bool add_column(Sum& sum, sqlite3_stmt* stmt, int column) {
  switch (sqlite3_column_type(stmt, column)) {
    case SQLITE_NULL:
      return true;
    case SQLITE_FLOAT:
      sum.adder.add(sqlite3_column_double(stmt, column));
      sum.any = true;
      return true;
    // Integers, text and blobs all return false, because only REAL values are summed here.
    default:
      return false;
  }
}

std::string_view text_of(sqlite3_stmt* stmt, int column) {
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
  // The length comes from the byte count, which is fetched after the text pointer, not from a
  // terminator. A null pointer is read as empty text.
  return std::string_view(text ? text : "", static_cast<size_t>(sqlite3_column_bytes(stmt, column)));
}

db::IfHandled<std::vector<std::string>> listed_symbols(db::Connection& conn) {
  using Result = std::optional<std::vector<std::string>>;
  WENDLE_TRY_ASSIGN(db::Statement stmt, conn.prepare("SELECT symbol FROM symbols ORDER BY symbol"));
  std::vector<std::string> symbols;
  for (;;) {
    WENDLE_TRY_ASSIGN(bool has_row, stmt.step());
    if (!has_row) break;
    // A symbol stored as anything but text gives nullopt for the whole list rather than an error.
    if (sqlite3_column_type(stmt.handle(), 0) != SQLITE_TEXT) return Result();
    symbols.emplace_back(text_of(stmt.handle(), 0));
  }
  return Result(std::move(symbols));
}

}  // namespace portfolio_core::exports::holding_sums
