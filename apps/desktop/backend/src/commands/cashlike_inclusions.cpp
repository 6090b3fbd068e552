/*
 * Implements the cash-like list commands. Each writer normalises the symbol, then change_then_list
 * runs its change inside snapshot::reclassifying on the write connection and reads the list back
 * with load_inclusions under the same lock; the plain list uses load_inclusions on a read
 * connection. Adding inserts each held spelling of the symbol, and removing deletes every stored
 * spelling regardless of case.
 */
#include "commands/cashlike_inclusions.h"

#include "commands/known_symbols.h"
#include "snapshot/snapshot.h"
#include "util/text.h"

namespace wendle_finance_lib::commands::cashlike_inclusions {
namespace {

using error::AppResult;
using portfolio_core::db::Connection;
using portfolio_core::db::Row;

// Trims, then upper-cases, e.g. " spaxx " becomes "SPAXX"; adding and removing both match on this
// form.
std::string normalise(const std::string& symbol) {
  return portfolio_core::util::to_upper(portfolio_core::util::trim(symbol));
}

// Runs `change` (moving the changed symbols' values across the stored
// splits with it), then answers the list, all under the portfolio
// connection's lock.
template <typename F>
AppResult<std::vector<std::string>> change_then_list(db::ConnectionManager& conn_mgr, Source source,
                                                     F&& change) {
  return conn_mgr.with_write_conn(source, [&](Connection& c) -> AppResult<std::vector<std::string>> {
    // An error from the change fails the command before the list is read.
    WENDLE_TRY(portfolio_core::snapshot::reclassifying(c, [&] { return change(c); }));
    return load_inclusions(c);
  });
}

}  // namespace

AppResult<std::vector<std::string>> load_inclusions(Connection& conn) {
  // DISTINCT upper(symbol) folds spellings stored in different case into one entry, e.g. "spaxx"
  // and "SPAXX" list once as "SPAXX"; ORDER BY 1 sorts by that upper-cased text.
  WENDLE_TRY_ASSIGN(auto symbols,
                    conn.query_all("SELECT DISTINCT upper(symbol) FROM cashlike_inclusions ORDER BY 1",
                                   [](const Row& r) { return r.get<std::string>(0); }));
  return symbols;
}

AppResult<std::vector<std::string>> add_cashlike_inclusion(db::ConnectionManager& conn_mgr,
                                                           const std::string& symbol, Source source) {
  const std::string wanted = normalise(symbol);
  return change_then_list(conn_mgr, source, [&](Connection& c) -> AppResult<void> {
    // The empty check runs inside the change, so it happens after the write lock is taken.
    if (wanted.empty()) return portfolio_core::fail(error::Error::message("symbol required"));
    // Every spelling the portfolio holds, as the exports wrote it; OR IGNORE
    // keeps a listed one's first created_at.
    WENDLE_TRY_ASSIGN(auto held, known_symbols::held_spellings(c, wanted));
    for (const std::string& spelling : held)
      WENDLE_TRY(c.execute("INSERT OR IGNORE INTO cashlike_inclusions (symbol) VALUES (?1)", spelling));
    return {};
  });
}

AppResult<std::vector<std::string>> remove_cashlike_inclusion(db::ConnectionManager& conn_mgr,
                                                              const std::string& symbol, Source source) {
  const std::string wanted = normalise(symbol);
  return change_then_list(conn_mgr, source, [&](Connection& c) -> AppResult<void> {
    // Both sides are upper-cased, so one removal drops every stored spelling; a symbol not listed
    // removes nothing and the list is still answered.
    WENDLE_TRY(c.execute("DELETE FROM cashlike_inclusions WHERE upper(symbol) = upper(?1)", wanted));
    return {};
  });
}

AppResult<std::vector<std::string>> list_cashlike_inclusions(db::ConnectionManager& conn_mgr, Source source) {
  return conn_mgr.with_read_conn(source, [](Connection& c) { return load_inclusions(c); });
}

}  // namespace wendle_finance_lib::commands::cashlike_inclusions
