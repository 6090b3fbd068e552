#include "commands/decisions/price_splits.h"

#include "commands/decisions/calendar.h"

namespace wendle_finance_lib::commands::allocation_decisions {

using portfolio_core::db::Connection;
using portfolio_core::db::DbResult;
using portfolio_core::db::Row;

DbResult<void> store_split_answer(Connection& conn, const std::string& symbol,
                                  const std::vector<market::ChartSplit>& splits, const std::string& day,
                                  const std::string& asked_from) {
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
      conn.execute("INSERT INTO price_split_answers (symbol, answered_on, asked_from) VALUES (?1, ?2, ?3) "
                   "ON CONFLICT(symbol) DO UPDATE SET answered_on = excluded.answered_on, "
                   "asked_from = excluded.asked_from",
                   symbol, day, asked_from));
  return {};
}

DbResult<SplitsKept> splits_kept_here(Connection& conn) {
  return conn.query_row(
      "SELECT EXISTS (SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'price_splits'), "
      "EXISTS (SELECT 1 FROM pragma_table_info('market_data') WHERE name = 'price_date'), "
      "EXISTS (SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'price_split_answers'), "
      "EXISTS (SELECT 1 FROM pragma_table_info('price_split_answers') WHERE name = 'asked_from')",
      [](const Row& r) -> DbResult<SplitsKept> {
        SplitsKept kept;
        WENDLE_TRY_ASSIGN(int64_t splits, r.get<int64_t>(0));
        WENDLE_TRY_ASSIGN(int64_t days, r.get<int64_t>(1));
        WENDLE_TRY_ASSIGN(int64_t answers, r.get<int64_t>(2));
        WENDLE_TRY_ASSIGN(int64_t starts, r.get<int64_t>(3));
        kept.answer_starts = starts != 0;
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

DbResult<std::vector<std::string>> splits_unchecked_symbols(Connection& conn,
                                                            const std::vector<NeededSplits>& needed,
                                                            const SplitsKept& kept) {
  std::vector<std::string> out;
  if (!kept.answers) {
    for (const NeededSplits& n : needed) out.push_back(n.symbol);
    return out;
  }
  struct Answer {
    std::optional<std::string> answered_on;
    std::optional<std::string> asked_from;
    std::optional<std::string> first_trade_day;
  };
  const std::string asked_from = kept.answer_starts ? "date(a.asked_from)" : "NULL";
  const std::string sql = "SELECT date(a.answered_on), " + asked_from +
                          ", (SELECT MIN(date(t.order_date)) FROM transactions t "
                          "JOIN allocation_decision_legs l ON l.transaction_id = t.id "
                          "JOIN allocation_decisions d ON d.id = l.decision_id "
                          "WHERE d.status = 'confirmed' AND t.symbol = a.symbol) "
                          "FROM price_split_answers a WHERE a.symbol = ?1";
  for (const NeededSplits& n : needed) {
    WENDLE_TRY_ASSIGN(std::optional<Answer> answer,
                      conn.query_optional(
                          sql,
                          [](const Row& r) -> DbResult<Answer> {
                            Answer a;
                            WENDLE_TRY_ASSIGN(a.answered_on, r.get<std::optional<std::string>>(0));
                            WENDLE_TRY_ASSIGN(a.asked_from, r.get<std::optional<std::string>>(1));
                            WENDLE_TRY_ASSIGN(a.first_trade_day, r.get<std::optional<std::string>>(2));
                            return a;
                          },
                          n.symbol));
    if (!answer) {
      out.push_back(n.symbol);
      continue;
    }
    std::optional<std::string> from = answer->asked_from;
    if (!from) {
      // Asked before the starts were kept: from the first trade, or a week
      // before the answer when that is earlier.
      auto answered = answer->answered_on ? parse_ymd(*answer->answered_on) : std::nullopt;
      if (answered) from = format_ymd(*answered - std::chrono::days(7));
      if (answer->first_trade_day && (!from || *answer->first_trade_day < *from))
        from = answer->first_trade_day;
    }
    if (n.from && from && *n.from < *from) out.push_back(n.symbol);
  }
  return out;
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
