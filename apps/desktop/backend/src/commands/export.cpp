#include "commands/export.h"

namespace wendle_finance_lib::commands::exports {

error::AppResult<std::vector<PortfolioSymbol>> export_portfolio_json(
    db::ConnectionManager& conn_mgr, std::optional<portfolio_core::db::DataSource> source) {
  return conn_mgr.with_read_conn(
      source, [](portfolio_core::db::Connection& c) -> error::AppResult<std::vector<PortfolioSymbol>> {
        WENDLE_TRY_ASSIGN(auto symbols, portfolio_core::exports::portfolio::export_portfolio(c));
        return symbols;
      });
}

}  // namespace wendle_finance_lib::commands::exports
