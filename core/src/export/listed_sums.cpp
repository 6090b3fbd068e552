#include "export/listed_sums.h"

#include <sqlite3.h>

#include <cmath>
#include <optional>

namespace portfolio_core::exports::listed_sums {

namespace {

// The copy and the state of its tables when it was read; without a mark the
// copy serves only the call that read it.
struct KeptListed : db::Connection::Attachment {
  std::optional<db::ChangeMark> mark;
  std::optional<Listed> listed;  // empty when the stored values are not plain
  uint64_t loads = 0;
};

// Reads `symbols` and adds up `holdings` onto it in one pass: each row goes
// to its symbol's sums, so a symbol's rows are added in row order.
db::DbResult<std::optional<Listed>> sum_listed(db::Connection& conn) {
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
    if (!holding_sums::add_column(sums.value, h, 1) || !holding_sums::add_column(sums.cost, h, 2)) return Result();
    sums.held = true;
  }
  for (const ListedSums& sums : listed.sums) {
    if (!std::isfinite(sums.value.total) || !std::isfinite(sums.cost.total)) return Result();
    if (sums.held) listed.portfolio += sums.value.total;
  }
  if (!std::isfinite(listed.portfolio)) return Result();
  return Result(std::move(listed));
}

}  // namespace

db::DbResult<const Listed*> current(db::Connection& conn) {
  KeptListed& kept = conn.attachment<KeptListed>();
  std::optional<db::ChangeMark> now;
  if (!conn.in_transaction()) {
    // Taken before the reads: a commit by another connection in between
    // leaves the copy newer than its mark, which only costs a pass more.
    WENDLE_TRY_ASSIGN(db::ChangeMark mark, conn.change_mark({"symbols", "holdings"}));
    if (kept.mark && db::unchanged_between(*kept.mark, mark)) return kept.listed ? &*kept.listed : nullptr;
    now = std::move(mark);
  }
  kept.mark.reset();
  kept.listed.reset();
  ++kept.loads;
  WENDLE_TRY_ASSIGN(kept.listed, sum_listed(conn));
  kept.mark = std::move(now);
  return kept.listed ? &*kept.listed : nullptr;
}

uint64_t loads(db::Connection& conn) { return conn.attachment<KeptListed>().loads; }

}  // namespace portfolio_core::exports::listed_sums
