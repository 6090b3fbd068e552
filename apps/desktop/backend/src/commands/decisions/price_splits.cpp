/*
 * Stores and reads the stock splits the chart service reports, together with the record of its
 * last answer for each symbol, and works out the share factor a trade is valued with.
 * splits_kept_here asks the loaded schema which tables and columns exist, so callers on an older
 * database can skip reads of columns that are not there. splits_unchecked_symbols uses those flags
 * to choose its SQL; split_factor works on lists already read by stored_splits. Dates are
 * "%Y-%m-%d" text throughout, so comparing them as strings compares them as days.
 */
#include "commands/decisions/price_splits.h"

#include <sqlite3.h>

#include "commands/decisions/calendar.h"
#include "lib/bridge/json.h"

namespace wendle_finance_lib::commands::allocation_decisions {

using portfolio_core::db::Connection;
using portfolio_core::db::DbResult;
using portfolio_core::db::Row;

namespace {

// Whether the main database holds `table` (with `column`, when one is
// given), as the connection's loaded schema says.
DbResult<bool> in_schema(Connection& conn, const char* table, const char* column = nullptr) {
  // With a null column this checks only that the table exists.
  const int rc = sqlite3_table_column_metadata(conn.handle(), "main", table, column, nullptr, nullptr,
                                               nullptr, nullptr, nullptr);
  if (rc == SQLITE_OK) return true;
  // SQLITE_ERROR means the table or column is missing; any other code, such as a locked or damaged
  // schema, is reported as an error.
  if (rc == SQLITE_ERROR) return false;  // no such table or column
  return portfolio_core::fail(portfolio_core::db::DbError::from_handle(conn.handle(), rc));
}

}  // namespace

DbResult<void> store_split_answer(Connection& conn, const std::string& symbol,
                                  const std::vector<market::ChartSplit>& splits, const std::string& day,
                                  const std::string& asked_from, const std::string& answered_at) {
  // An answer without splits still writes its answer row below, so the symbol counts as answered
  // through `day`.
  if (!splits.empty()) {
    WENDLE_TRY_ASSIGN(auto upsert, conn.prepare("INSERT INTO price_splits (symbol, split_date, numerator, "
                                                "denominator) VALUES (?1, ?2, ?3, ?4) "
                                                "ON CONFLICT(symbol, split_date) DO UPDATE SET "
                                                "numerator = excluded.numerator, "
                                                "denominator = excluded.denominator, "
                                                "fetched_at = CURRENT_TIMESTAMP"));
    for (const market::ChartSplit& s : splits) {
      // Reset before each bind so one prepared statement serves every split; on a repeated
      // (symbol, split_date) the ratio is replaced and fetched_at refreshed.
      WENDLE_TRY(upsert.reset());
      WENDLE_TRY(upsert.bind_all(symbol, format_ymd(s.date), s.numerator, s.denominator));
      WENDLE_TRY(upsert.run());
    }
  }
  // One row per symbol: each answer replaces the previous one, including its start and moment.
  WENDLE_TRY(
      conn.execute("INSERT INTO price_split_answers (symbol, answered_on, asked_from, answered_at) "
                   "VALUES (?1, ?2, ?3, ?4) "
                   "ON CONFLICT(symbol) DO UPDATE SET answered_on = excluded.answered_on, "
                   "asked_from = excluded.asked_from, answered_at = excluded.answered_at",
                   symbol, day, asked_from, answered_at));
  return {};
}

DbResult<SplitsKept> splits_kept_here(Connection& conn) {
  SplitsKept kept;
  WENDLE_TRY_ASSIGN(kept.splits, in_schema(conn, "price_splits"));
  WENDLE_TRY_ASSIGN(kept.market_price_days, in_schema(conn, "market_data", "price_date"));
  WENDLE_TRY_ASSIGN(kept.answers, in_schema(conn, "price_split_answers"));
  // The columns are probed only when the table exists; otherwise they stay false.
  if (kept.answers) {
    WENDLE_TRY_ASSIGN(kept.answer_starts, in_schema(conn, "price_split_answers", "asked_from"));
    WENDLE_TRY_ASSIGN(kept.answer_times, in_schema(conn, "price_split_answers", "answered_at"));
  }
  return kept;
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
  if (needed.empty()) return out;
  // One row per needed symbol, in the order given: the day its answer's
  // splits are known through, the start of its request, and, only for an
  // answer stored without its start, the symbol's first trade in a
  // confirmed decision (through the symbol's trades, not every decision's
  // legs).
  struct Answer {
    size_t index = 0;
    std::optional<std::string> known_through;
    std::optional<std::string> asked_from;
    std::optional<std::string> first_trade_day;
  };
  // Without the column, every answer reads as having no start, which sends it to the fallback
  // start below.
  const std::string asked_from = kept.answer_starts ? "date(a.asked_from)" : "NULL";
  // An answer with no moment was dated by UTC's day, so it counts only through the day before; for
  // example, answered_on 2024-03-11 reads as known through 2024-03-10.
  const std::string known_through = kept.answer_times ? "CASE WHEN a.answered_at IS NULL "
                                                        "THEN date(a.answered_on, '-1 day') "
                                                        "ELSE date(a.answered_on) END"
                                                      : "date(a.answered_on, '-1 day')";
  // json_each yields each array index as n.key, which carries the position in `needed` back to the
  // row and keeps the rows in the order given. The first trade is read only for an answer without
  // a start, taking the earliest order date among transactions that are legs of confirmed
  // decisions.
  const std::string sql =
      "SELECT n.key, CASE WHEN a.symbol IS NULL THEN NULL ELSE " + known_through + " END, " + asked_from +
      ", CASE WHEN a.symbol IS NOT NULL AND " + asked_from +
      " IS NULL THEN (SELECT MIN(date(t.order_date)) FROM transactions t "
      "WHERE t.symbol = n.value AND t.id IN (SELECT l.transaction_id FROM allocation_decision_legs l "
      "JOIN allocation_decisions d ON d.id = l.decision_id WHERE d.status = 'confirmed')) END "
      "FROM json_each(?1) n LEFT JOIN price_split_answers a ON a.symbol = n.value ORDER BY n.key";
  Json symbols = Json::array();
  for (const NeededSplits& n : needed) symbols.push_back(n.symbol);
  WENDLE_TRY_ASSIGN(std::vector<Answer> answers,
                    conn.query_all(
                        sql,
                        [](const Row& r) -> DbResult<Answer> {
                          Answer a;
                          WENDLE_TRY_ASSIGN(int64_t index, r.get<int64_t>(0));
                          a.index = static_cast<size_t>(index);
                          WENDLE_TRY_ASSIGN(a.known_through, r.get<std::optional<std::string>>(1));
                          WENDLE_TRY_ASSIGN(a.asked_from, r.get<std::optional<std::string>>(2));
                          WENDLE_TRY_ASSIGN(a.first_trade_day, r.get<std::optional<std::string>>(3));
                          return a;
                        },
                        symbols.dump()));
  for (const Answer& answer : answers) {
    // Skips an index that points outside `needed`.
    if (answer.index >= needed.size()) continue;
    const NeededSplits& n = needed[answer.index];
    // No answer row at all: the symbol was never checked.
    if (!answer.known_through) {
      out.push_back(n.symbol);
      continue;
    }
    std::optional<std::string> from = answer.asked_from;
    if (!from) {
      // Asked before the starts were kept: from the first trade, or a week
      // before the answer when that is earlier.
      auto answered = parse_ymd(*answer.known_through);
      // Worked example: known through 2024-03-10 gives 2024-03-04; a first trade on 2024-02-01 is
      // earlier, so it is used instead.
      if (answered) from = format_ymd(*answered + std::chrono::days(1) - std::chrono::days(7));
      if (answer.first_trade_day && (!from || *answer.first_trade_day < *from)) from = answer.first_trade_day;
    }
    // With the start 2024-02-01, a need from 2024-01-15 starts too early for that answer, and a
    // valuation on 2024-03-12 falls after the day known through, 2024-03-10; either one marks the
    // symbol.
    const bool starts_late = n.from && from && *n.from < *from;
    const bool known_too_early = n.valued_on && *answer.known_through < *n.valued_on;
    if (starts_late || known_too_early) out.push_back(n.symbol);
  }
  return out;
}

double split_factor(const std::vector<StoredSplit>& splits, const std::optional<std::string>& trade_day,
                    const std::optional<std::string>& price_day) {
  double factor = 1;
  // An unreadable trade day gives factor 1.
  if (!trade_day) return factor;
  for (const StoredSplit& s : splits) {
    const std::optional<double> ratio = market::split_ratio(s.numerator, s.denominator);
    if (!ratio) continue;
    // A price on or after the trade multiplies in the splits in (trade_day, price_day]: a 2:1
    // split on 2024-06-10, a trade on 2024-01-05 and a price on 2024-07-01 give 2, assuming
    // split_ratio turns 2:1 into 2.
    if (!price_day || *price_day >= *trade_day) {
      if (s.date > *trade_day && (!price_day || s.date <= *price_day)) factor *= *ratio;
    } else if (s.date > *price_day && s.date <= *trade_day) {
      factor /= *ratio;
    }
  }
  return factor;
}

}  // namespace wendle_finance_lib::commands::allocation_decisions
