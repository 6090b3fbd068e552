#include "commands/decisions/price_splits.h"

#include "commands/decisions/calendar.h"

namespace wendle_finance_lib::commands::allocation_decisions {

using portfolio_core::db::Connection;
using portfolio_core::db::DbResult;
using portfolio_core::db::Row;

DbResult<void> store_split_answer(Connection& conn, const std::string& symbol,
                                  const std::vector<market::ChartSplit>& splits, const std::string& day) {
  if (!splits.empty()) {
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
  }
  WENDLE_TRY(
      conn.execute("INSERT INTO price_split_answers (symbol, answered_on) VALUES (?1, ?2) "
                   "ON CONFLICT(symbol) DO UPDATE SET answered_on = excluded.answered_on",
                   symbol, day));
  return {};
}

DbResult<SplitsKept> splits_kept_here(Connection& conn) {
  return conn.query_row(
      "SELECT EXISTS (SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'price_splits'), "
      "EXISTS (SELECT 1 FROM pragma_table_info('market_data') WHERE name = 'price_date'), "
      "EXISTS (SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'price_split_answers')",
      [](const Row& r) -> DbResult<SplitsKept> {
        SplitsKept kept;
        WENDLE_TRY_ASSIGN(int64_t splits, r.get<int64_t>(0));
        WENDLE_TRY_ASSIGN(int64_t days, r.get<int64_t>(1));
        WENDLE_TRY_ASSIGN(int64_t answers, r.get<int64_t>(2));
        kept.splits = splits != 0;
        kept.market_price_days = days != 0;
        kept.answers = answers != 0;
        return kept;
      });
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

DbResult<std::vector<std::string>> splits_unchecked_symbols(Connection& conn, int64_t decision_id,
                                                            const SplitsKept& kept) {
  const std::string unanswered =
      kept.answers ? " AND NOT EXISTS (SELECT 1 FROM price_split_answers a WHERE a.symbol = t.symbol)" : "";
  return conn.query_all(
      "SELECT DISTINCT t.symbol FROM allocation_decision_legs l JOIN transactions t ON t.id = "
      "l.transaction_id "
      "WHERE l.decision_id = ?1" +
          unanswered + " ORDER BY t.symbol",
      [](const Row& r) { return r.get<std::string>(0); }, decision_id);
}

double split_factor(const std::vector<StoredSplit>& splits, const std::optional<std::string>& trade_day,
                    const std::optional<std::string>& price_day) {
  double factor = 1;
  if (!trade_day) return factor;
  for (const StoredSplit& s : splits) {
    const std::optional<double> ratio = market::split_ratio(s.numerator, s.denominator);
    if (!ratio) continue;
    if (!price_day || *price_day >= *trade_day) {
      if (s.date > *trade_day && (!price_day || s.date <= *price_day)) factor *= *ratio;
    } else if (s.date > *price_day && s.date <= *trade_day) {
      factor /= *ratio;
    }
  }
  return factor;
}

}  // namespace wendle_finance_lib::commands::allocation_decisions
