// The portfolio export: the current holdings per symbol, each with its rows
// per account, as the core library builds them. One body serves both
// export_portfolio_json and get_portfolio_data, so their replies are
// identical. Reads the connection `source` selects, under its lock, with no
// write check. (`export` is a keyword, hence the module's namespace name.)
#pragma once

#include <optional>
#include <vector>

#include "db/connection_manager.h"
#include "error/error.h"
#include "export/portfolio.h"

namespace wendle_finance_lib::commands::exports {

using portfolio_core::exports::portfolio::PortfolioSymbol;

// The reply is written as JSON text, as to_json writes the list.
error::AppResult<portfolio_core::util::JsonText> export_portfolio_json(
    db::ConnectionManager& conn_mgr, std::optional<portfolio_core::db::DataSource> source);

}  // namespace wendle_finance_lib::commands::exports
