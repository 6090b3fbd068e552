// The symbols the portfolio knows: a `symbols` row, made when a position or
// a trade first names a symbol. A write that names a symbol the portfolio
// does not know (or a sleeve it does not have) is answered in the user's
// words before any statement could fail on a foreign key.
#pragma once

#include <string>
#include <vector>

#include "db/sqlite.h"
#include "error/error.h"

namespace wendle_finance_lib::commands::known_symbols {

// "<symbol> is not a symbol of this portfolio (no position or trade names it)"
error::Error unknown_symbol(const std::string& symbol);

// The stored spellings of `symbol` in any ASCII case ("SPAXX" and "spaxx"),
// each as the exports wrote it, in byte order; unknown_symbol when there is
// none.
error::AppResult<std::vector<std::string>> held_spellings(portfolio_core::db::Connection& conn,
                                                          const std::string& symbol);

// `symbol` exactly as stored, or unknown_symbol.
error::AppResult<void> require_symbol(portfolio_core::db::Connection& conn, const std::string& symbol);

// A sleeve of that id, or "No sleeve <id>".
error::AppResult<void> require_sleeve(portfolio_core::db::Connection& conn, const std::string& sleeve_id);

}  // namespace wendle_finance_lib::commands::known_symbols
