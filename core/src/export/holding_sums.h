// The per-symbol sums of `holdings` that the view portfolio_summary works
// out, from one pass over the table, added in the view's order: each
// symbol's rows in row order (the view reaches them through
// idx_holdings_symbol, whose equal keys are in rowid order, and its grouping
// keeps that order).
//
// Only reads, on a connection the caller lends it and holds the lock of.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <sqlite3.h>

#include "db/sqlite.h"

namespace portfolio_core::exports::holding_sums {

// SUM over the values that are not NULL; COALESCE(SUM(x), 0) is `total`,
// which SQL gives as the integer 0 when `any` is false.
struct Sum {
  double total = 0.0;
  bool any = false;
};

struct HoldingSums {
  Sum quantity;
  Sum current_value;
  Sum cost_basis;
  Sum gain_loss;                      // total_gain_loss_dollars
  std::vector<std::string> accounts;  // distinct account names, as COUNT(DISTINCT) counts them
};

using SumsBySymbol = std::unordered_map<std::string, HoldingSums>;

// Keyed by the symbol's bytes. nullopt when a stored value is not plain: a
// symbol or account name that is not text, an amount that is neither REAL
// nor NULL, or a sum that is not finite. The caller then asks the view.
//
// `each_row` (when given) sees every row after it is added, with the
// symbol as the map keys it (the key itself, so its address stays valid as
// long as the map). The row's columns are symbol 0, current_value 1,
// cost_basis 2, account_name 3, quantity 4, total_gain_loss_dollars 5,
// last_price 6, total_gain_loss_percent 7. When it answers false the sums
// are nullopt.
using RowVisitor = std::function<bool(sqlite3_stmt* row, const std::string& symbol)>;
db::DbResult<std::optional<SumsBySymbol>> sum_holdings(db::Connection& conn, const RowVisitor& each_row = {});

// The symbols of `symbols` in byte order, the view's row order; nullopt when
// one is not text.
db::DbResult<std::optional<std::vector<std::string>>> listed_symbols(db::Connection& conn);

// Adds column `column` of the row `stmt` stands on to `sum`; false when the
// value is neither REAL nor NULL (the sums above then give nullopt).
bool add_column(Sum& sum, sqlite3_stmt* stmt, int column);

// Column `column` of the row `stmt` stands on, read as text without a copy:
// valid until the statement steps again.
std::string_view text_of(sqlite3_stmt* stmt, int column);

}  // namespace portfolio_core::exports::holding_sums
