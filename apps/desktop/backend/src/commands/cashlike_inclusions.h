// The cash-like list: symbols the user wants counted as ballast although
// their category does not say so. Stored in `cashlike_inclusions` (symbol
// primary key, foreign key to `symbols` with ON DELETE CASCADE), trimmed and
// upper-cased. A change commits together with the move of the symbol's
// values across the stored snapshot splits. Every command answers the whole
// list in byte order, read under the same lock as its change.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "db/connection_manager.h"
#include "error/error.h"

namespace wendle_finance_lib::commands::cashlike_inclusions {

using Source = std::optional<portfolio_core::db::DataSource>;

// "SELECT symbol FROM cashlike_inclusions ORDER BY symbol" on a borrowed
// connection; the first unreadable row fails the whole read.
error::AppResult<std::vector<std::string>> load_inclusions(portfolio_core::db::Connection& conn);

// Demo is refused before any lock; a symbol without a `symbols` row fails on
// the foreign key ("FOREIGN KEY constraint failed").
error::AppResult<std::vector<std::string>> add_cashlike_inclusion(db::ConnectionManager& conn_mgr,
                                                                  const std::string& symbol, Source source);
error::AppResult<std::vector<std::string>> remove_cashlike_inclusion(db::ConnectionManager& conn_mgr,
                                                                     const std::string& symbol,
                                                                     Source source);
error::AppResult<std::vector<std::string>> list_cashlike_inclusions(db::ConnectionManager& conn_mgr,
                                                                    Source source);

}  // namespace wendle_finance_lib::commands::cashlike_inclusions
