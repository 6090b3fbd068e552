/*
 * Runs ensure_schema on the write connection that `source` selects; a schema error is returned,
 * and success answers nothing.
 */
#include "commands/init_database.h"

#include "db/connection.h"

namespace wendle_finance_lib::commands {

error::AppResult<void> init_database(db::ConnectionManager& conn,
                                     std::optional<portfolio_core::db::DataSource> source) {
  return conn.with_write_conn(source, [](portfolio_core::db::Connection& c) -> error::AppResult<void> {
    WENDLE_TRY(portfolio_core::db::ensure_schema(c));
    return {};
  });
}

}  // namespace wendle_finance_lib::commands
