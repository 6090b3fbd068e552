#include "commands/decisions/price_splits.h"

#include "commands/decisions/calendar.h"

namespace wendle_finance_lib::commands::allocation_decisions {

using portfolio_core::db::Connection;
using portfolio_core::db::DbResult;
using portfolio_core::db::Row;

DbResult<void> store_splits(Connection& conn, const std::string& symbol,
                            const std::vector<market::ChartSplit>& splits) {
  if (splits.empty()) return {};
  WENDLE_TRY_ASSIGN(auto upsert, conn.prepare("INSERT INTO price_splits (symbol, split_date, numerator, "
                                              "denominator) VALUES (?1, ?2, ?3, ?4) "
                                              "ON CONFLICT(symbol, split_date) DO UPDATE SET "
                                              "numerator = excluded.numerator, "
                                              "denominator = excluded.denominator, "
                                              "fetched_at = CURRENT_TIMESTAMP"));
  for (const market::ChartSplit& s : splits) {
    WENDLE_TRY(upsert.reset());
    WENDLE_TRY(upsert.bind_all(symbol, format_ymd(s.date), s.numerator, s.denominator));
    WENDLE_TRY(upsert.run());
  }
  return {};
}

DbResult<bool> splits_stored_here(Connection& conn) {
  WENDLE_TRY_ASSIGN(
      auto table,
      conn.query_optional("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'price_splits'",
                          [](const Row& r) { return r.get<int64_t>(0); }));
  return table.has_value();
}

DbResult<std::vector<StoredSplit>> stored_splits(Connection& conn, const std::string& symbol) {
  return conn.query_all(
      "SELECT split_date, numerator, denominator FROM price_splits WHERE symbol = ?1 ORDER BY split_date",
      [](const Row& r) -> DbResult<StoredSplit> {
        StoredSplit s;
        WENDLE_TRY_ASSIGN(s.date, r.get<std::string>(0));
        WENDLE_TRY_ASSIGN(s.numerator, r.get<double>(1));
        WENDLE_TRY_ASSIGN(s.denominator, r.get<double>(2));
        return s;
      },
      symbol);
}

double split_factor_after(const std::vector<StoredSplit>& splits,
                          const std::optional<std::string>& trade_day) {
  double factor = 1;
  if (!trade_day) return factor;
  for (const StoredSplit& s : splits) {
    if (s.date > *trade_day) factor *= s.numerator / s.denominator;
  }
  return factor;
}

}  // namespace wendle_finance_lib::commands::allocation_decisions
