#include "commands/cashlike_inclusions.h"

#include "snapshot/snapshot.h"
#include "util/text.h"

namespace wendle_finance_lib::commands::cashlike_inclusions {
namespace {

using error::AppResult;
using portfolio_core::db::Connection;
using portfolio_core::db::Row;

std::string normalise(const std::string& symbol) {
  return portfolio_core::util::to_upper(portfolio_core::util::trim(symbol));
}

// Runs `sql` with the normalised symbol (moving the symbol's values across
// the stored splits with it), then answers the list, all under the portfolio
// connection's lock.
AppResult<std::vector<std::string>> change_then_list(db::ConnectionManager& conn_mgr, const char* sql,
                                                     const std::string& symbol, Source source) {
  return conn_mgr.with_write_conn(source, [&](Connection& c) -> AppResult<std::vector<std::string>> {
    WENDLE_TRY(portfolio_core::snapshot::reclassifying(c, [&] { return c.execute(sql, normalise(symbol)); }));
    return load_inclusions(c);
  });
}

}  // namespace

AppResult<std::vector<std::string>> load_inclusions(Connection& conn) {
  WENDLE_TRY_ASSIGN(auto symbols, conn.query_all("SELECT symbol FROM cashlike_inclusions ORDER BY symbol",
                                                 [](const Row& r) { return r.get<std::string>(0); }));
  return symbols;
}

AppResult<std::vector<std::string>> add_cashlike_inclusion(db::ConnectionManager& conn_mgr,
                                                           const std::string& symbol, Source source) {
  // OR IGNORE keeps a listed symbol's first created_at; it does not cover
  // the foreign key, so an unknown symbol still fails.
  return change_then_list(conn_mgr, "INSERT OR IGNORE INTO cashlike_inclusions (symbol) VALUES (?1)", symbol,
                          source);
}

AppResult<std::vector<std::string>> remove_cashlike_inclusion(db::ConnectionManager& conn_mgr,
                                                              const std::string& symbol, Source source) {
  return change_then_list(conn_mgr, "DELETE FROM cashlike_inclusions WHERE symbol = ?1", symbol, source);
}

AppResult<std::vector<std::string>> list_cashlike_inclusions(db::ConnectionManager& conn_mgr, Source source) {
  return conn_mgr.with_read_conn(source, [](Connection& c) { return load_inclusions(c); });
}

}  // namespace wendle_finance_lib::commands::cashlike_inclusions
