/*
 * Runs the core library's portfolio text export on the read connection that `source` selects, and
 * passes its JSON text or its error straight back.
 */
#include "commands/export.h"

namespace wendle_finance_lib::commands::exports {

error::AppResult<portfolio_core::util::JsonText> export_portfolio_json(
    db::ConnectionManager& conn_mgr, std::optional<portfolio_core::db::DataSource> source) {
  return conn_mgr.with_read_conn(
      source, [](portfolio_core::db::Connection& c) -> error::AppResult<portfolio_core::util::JsonText> {
        WENDLE_TRY_ASSIGN(auto text, portfolio_core::exports::portfolio::export_portfolio_text(c));
        return text;
      });
}

}  // namespace wendle_finance_lib::commands::exports
