#include "export/holding_sums.h"

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <string_view>

namespace portfolio_core::exports::holding_sums {

namespace {

bool finite(const HoldingSums& s) {
  return std::isfinite(s.quantity.total) && std::isfinite(s.current_value.total) &&
         std::isfinite(s.cost_basis.total) && std::isfinite(s.gain_loss.total);
}

}  // namespace

bool add_column(Sum& sum, sqlite3_stmt* stmt, int column) {
  switch (sqlite3_column_type(stmt, column)) {
    case SQLITE_NULL: return true;
    case SQLITE_FLOAT:
      sum.total += sqlite3_column_double(stmt, column);
      sum.any = true;
      return true;
    default: return false;
  }
}

std::string_view text_of(sqlite3_stmt* stmt, int column) {
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
  return std::string_view(text ? text : "", static_cast<size_t>(sqlite3_column_bytes(stmt, column)));
}

db::DbResult<std::optional<SumsBySymbol>> sum_holdings(db::Connection& conn, const RowVisitor& each_row) {
  using Result = std::optional<SumsBySymbol>;
  WENDLE_TRY_ASSIGN(db::Statement stmt,
                    conn.prepare("SELECT symbol, current_value, cost_basis, account_name, quantity, "
                                 "total_gain_loss_dollars, last_price, total_gain_loss_percent FROM holdings ORDER BY id"));
  SumsBySymbol sums;
  std::string key;
  for (;;) {
    WENDLE_TRY_ASSIGN(bool has_row, stmt.step());
    if (!has_row) break;
    sqlite3_stmt* h = stmt.handle();
    if (sqlite3_column_type(h, 0) != SQLITE_TEXT) return Result();
    key.assign(text_of(h, 0));
    auto& [symbol, s] = *sums.try_emplace(key).first;
    if (!add_column(s.current_value, h, 1) || !add_column(s.cost_basis, h, 2)) return Result();
    if (sqlite3_column_type(h, 3) != SQLITE_TEXT || !add_column(s.quantity, h, 4) || !add_column(s.gain_loss, h, 5))
      return Result();
    const std::string_view account = text_of(h, 3);
    if (std::find(s.accounts.begin(), s.accounts.end(), account) == s.accounts.end())
      s.accounts.emplace_back(account);
    if (each_row && !each_row(h, symbol)) return Result();
  }
  for (const auto& [symbol, s] : sums)
    if (!finite(s)) return Result();
  return Result(std::move(sums));
}

db::DbResult<std::optional<std::vector<std::string>>> listed_symbols(db::Connection& conn) {
  using Result = std::optional<std::vector<std::string>>;
  WENDLE_TRY_ASSIGN(db::Statement stmt, conn.prepare("SELECT symbol FROM symbols ORDER BY symbol"));
  std::vector<std::string> symbols;
  for (;;) {
    WENDLE_TRY_ASSIGN(bool has_row, stmt.step());
    if (!has_row) break;
    if (sqlite3_column_type(stmt.handle(), 0) != SQLITE_TEXT) return Result();
    symbols.emplace_back(text_of(stmt.handle(), 0));
  }
  return Result(std::move(symbols));
}

}  // namespace portfolio_core::exports::holding_sums
