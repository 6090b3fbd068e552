#include "export/listed_sums.h"

#include <sqlite3.h>

#include <cmath>
#include <optional>

#include "db/if_handled.h"
#include "db/kept_value.h"

namespace portfolio_core::exports::listed_sums {

namespace {

struct KeptListed : db::KeptValue<Listed> {};

// Reads `symbols` and adds up `holdings` onto it in one pass: each row goes
// to its symbol's sums, so a symbol's rows are added in row order.
db::IfHandled<Listed> sum_listed(db::Connection& conn) {
  using Result = std::optional<Listed>;
  Listed listed;
  {
    WENDLE_TRY_ASSIGN(auto symbols, holding_sums::listed_symbols(conn));
    if (!symbols) return Result();
    listed.symbols = std::move(*symbols);
  }
  listed.sums.resize(listed.symbols.size());
  listed.position.reserve(listed.symbols.size());
  for (size_t i = 0; i < listed.symbols.size(); ++i) listed.position.emplace(listed.symbols[i], i);

  WENDLE_TRY_ASSIGN(db::Statement stmt,
                    conn.prepare("SELECT symbol, current_value, cost_basis FROM holdings ORDER BY id"));
  ListedSums unlisted;  // every row whose symbol is not listed, only to check its values
  for (;;) {
    WENDLE_TRY_ASSIGN(bool has_row, stmt.step());
    if (!has_row) break;
    sqlite3_stmt* h = stmt.handle();
    if (sqlite3_column_type(h, 0) != SQLITE_TEXT) return Result();
    auto found = listed.position.find(holding_sums::text_of(h, 0));
    ListedSums& sums = found == listed.position.end() ? unlisted : listed.sums[found->second];
    if (!holding_sums::add_column(sums.value, h, 1) || !holding_sums::add_column(sums.cost, h, 2))
      return Result();
    sums.held = true;
  }
  util::SqliteSum portfolio;
  for (const ListedSums& sums : listed.sums) {
    if (!std::isfinite(sums.value.total()) || !std::isfinite(sums.cost.total())) return Result();
    if (sums.held) portfolio.add(sums.value.total());
  }
  listed.portfolio = portfolio.value();
  if (!std::isfinite(listed.portfolio)) return Result();
  return Result(std::move(listed));
}

}  // namespace

db::DbResult<const Listed*> current(db::Connection& conn) {
  return db::kept_value<KeptListed>(conn, sum_listed);
}

uint64_t loads(db::Connection& conn) { return db::kept_counts<KeptListed>(conn).loads; }

}  // namespace portfolio_core::exports::listed_sums
