// The cash-like list: symbols the user wants counted as ballast although
// their category does not say so. Stored in `cashlike_inclusions` (symbol
// primary key, foreign key to `symbols` with ON DELETE CASCADE) in the
// spellings the portfolio holds; the list is one of symbols in one case,
// upper-cased (a held "spaxx" is the listed "SPAXX", as for the split). A
// change commits together with the move of the symbols' values across the
// stored snapshot splits. Every command answers the whole list, one entry
// per upper-cased symbol in byte order, read under the same lock as its
// change.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "db/connection_manager.h"
#include "error/error.h"

namespace wendle_finance_lib::commands::cashlike_inclusions {

using Source = std::optional<portfolio_core::db::DataSource>;

// The list upper-cased, each symbol once, on a borrowed connection; the
// first unreadable row fails the whole read.
error::AppResult<std::vector<std::string>> load_inclusions(portfolio_core::db::Connection& conn);

// The symbol is trimmed and upper-cased. Adding lists every held spelling of
// it (known_symbols::held_spellings), or answers "<SYM> is not a symbol of
// this portfolio (no position or trade names it)" when there is none;
// removing takes off every entry equal to it upper-cased. Demo is refused
// before any lock.
error::AppResult<std::vector<std::string>> add_cashlike_inclusion(db::ConnectionManager& conn_mgr,
                                                                  const std::string& symbol, Source source);
error::AppResult<std::vector<std::string>> remove_cashlike_inclusion(db::ConnectionManager& conn_mgr,
                                                                     const std::string& symbol,
                                                                     Source source);
error::AppResult<std::vector<std::string>> list_cashlike_inclusions(db::ConnectionManager& conn_mgr,
                                                                    Source source);

}  // namespace wendle_finance_lib::commands::cashlike_inclusions
