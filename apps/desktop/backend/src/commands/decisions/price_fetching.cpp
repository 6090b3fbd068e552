#include "commands/decisions/price_fetching.h"

#include "commands/decisions/calendar.h"
#include "commands/decisions/decision_store.h"
#include "commands/decisions/price_days.h"
#include "commands/decisions/price_splits.h"
#include "commands/decisions/split_requests.h"
#include "util/clock.h"
#include "util/text.h"

namespace wendle_finance_lib::commands::allocation_decisions {

using error::AppResult;
using error::Error;
using portfolio_core::fail;
using portfolio_core::db::Connection;
using portfolio_core::db::DataSource;
using portfolio_core::db::DbResult;

void to_json(Json& j, const CurrentPriceDto& d) {
  j = Json::object();
  j["symbol"] = d.symbol;
  j["as_of_date"] = d.as_of_date;
  j["price"] = d.price;
}

void to_json(Json& j, const RefreshPricesSummary& s) {
  j = Json::object();
  j["symbols_attempted"] = s.symbols_attempted;
  j["symbols_succeeded"] = s.symbols_succeeded;
  Json failed = Json::array();
  for (const auto& [symbol, reason] : s.symbols_failed) failed.push_back(Json::array({symbol, reason}));
  j["symbols_failed"] = std::move(failed);
  j["completed_at"] = s.completed_at;
}

void to_json(Json& j, const ConfirmedDecisionDto& d) {
  j = Json::object();
  j["id"] = d.id;
  j["symbols"] = d.symbols;
}

AppResult<CurrentPriceDto> fetch_current_price(db::ConnectionManager& conn,
                                               const market::ChartServiceConfig& chart,
                                               const std::string& symbol, std::optional<DataSource> source) {
  const std::string normalized = portfolio_core::util::to_upper(portfolio_core::util::trim(symbol));
  if (normalized.empty()) return fail(Error::message("symbol required"));
  std::vector<DecisionSymbol> reached;
  DecisionSymbol asked;
  WENDLE_TRY(conn.with_read_conn(source, [&](Connection& c) -> AppResult<void> {
    WENDLE_TRY_ASSIGN(reached, symbols_reached_from_symbol(c, normalized));
    WENDLE_TRY_ASSIGN(asked, decision_symbol(c, reached, normalized));
    asked.sold = true;
    return {};
  }));
  const auto today = today_utc();
  const market::ChartOutcome outcome = ask_chart(chart, asked, today);
  if (!outcome.series) return fail(Error::message(outcome.sentence));
  const market::ChartSeries& series = *outcome.series;
  if (series.points.empty()) return fail(Error::message("No prices returned for " + normalized));
  CurrentPriceDto dto{normalized, format_ymd(series.points.back().date), series.points.back().close};
  // The price and the splits it is valued with are stored together or not at all.
  WENDLE_TRY(conn.with_write_conn(source, [&](Connection& c) -> AppResult<void> {
    WENDLE_TRY_ASSIGN(auto tx, portfolio_core::db::WriteTransaction::begin(c, "store_prices"));
    WENDLE_TRY(store_last_bar(c, dto.symbol, series));
    WENDLE_TRY(store_split_answer(c, dto.symbol, series.splits, format_ymd(today),
                                  format_ymd(window_start(today, asked))));
    WENDLE_TRY(tx.commit());
    return {};
  }));
  // Every decision the symbol reaches is valued on both of its sides: the
  // other symbols reached are asked for their splits too.
  std::vector<DecisionSymbol> others;
  for (DecisionSymbol& s : reached) {
    if (s.symbol != normalized) others.push_back(std::move(s));
  }
  ask_for_splits(conn, chart, source, others, today);
  return dto;
}

AppResult<ConfirmedDecisionDto> confirm_allocation_decision(db::ConnectionManager& conn,
                                                            const ConfirmDecisionInput& input,
                                                            std::optional<DataSource> source) {
  WENDLE_TRY_ASSIGN(int64_t id, store_confirmed_decision(conn, input, source));
  // The decision is stored: from here nothing fails the confirmation, or the
  // page would offer to store it again.
  ConfirmedDecisionDto out{id, {}};
  auto reached = conn.with_read_conn(source, [&](Connection& c) -> AppResult<std::vector<DecisionSymbol>> {
    WENDLE_TRY_ASSIGN(auto rows, symbols_reached_from_decision(c, id));
    return rows;
  });
  if (reached) {
    for (const DecisionSymbol& s : *reached) out.symbols.push_back(s.symbol);
  }
  return out;
}

AppResult<RefreshPricesSummary> refresh_decision_source_prices(db::ConnectionManager& conn,
                                                               const market::ChartServiceConfig& chart,
                                                               std::optional<DataSource> source) {
  WENDLE_TRY_ASSIGN(std::vector<DecisionSymbol> symbols,
                    conn.with_read_conn(source, [](Connection& c) -> AppResult<std::vector<DecisionSymbol>> {
                      WENDLE_TRY_ASSIGN(auto rows, decision_symbols(c));
                      return rows;
                    }));
  RefreshPricesSummary summary;
  const auto today = today_utc();
  const std::string answered_on = format_ymd(today);
  for (const DecisionSymbol& sold : symbols) {
    if (!sold.sold) continue;
    const std::string& symbol = sold.symbol;
    summary.symbols_attempted.push_back(symbol);
    market::ChartOutcome outcome = ask_chart(chart, sold, today);
    const bool priced = outcome.series && !outcome.series->points.empty();
    if (!outcome.series) {
      summary.symbols_failed.emplace_back(symbol, outcome.sentence);
    } else if (!priced) {
      summary.symbols_failed.emplace_back(symbol, "no prices returned");
    }
    // An answer without a price (no data, "not found") still tells the splits.
    if (!priced) {
      (void)keep_split_answer(conn, source, symbol, outcome, window_start(today, sold), today);
      continue;
    }
    const std::string date = format_ymd(outcome.series->points.back().date);
    const double close = outcome.series->points.back().close;
    // The close and the splits it is valued with are stored together or not at all.
    auto stored = conn.with_write_conn(source, [&](Connection& c) -> AppResult<void> {
      WENDLE_TRY_ASSIGN(auto tx, portfolio_core::db::WriteTransaction::begin(c, "store_prices"));
      WENDLE_TRY(store_last_bar(c, symbol, *outcome.series));
      WENDLE_TRY(
          c.execute("UPDATE market_data SET current_price = ?1, price_date = ?2, "
                    "last_updated = CURRENT_TIMESTAMP WHERE symbol = ?3",
                    close, date, symbol));
      WENDLE_TRY(store_split_answer(c, symbol, outcome.series->splits, answered_on,
                                    format_ymd(window_start(today, sold))));
      WENDLE_TRY(tx.commit());
      return {};
    });
    if (stored) {
      summary.symbols_succeeded.push_back(symbol);
    } else {
      summary.symbols_failed.emplace_back(symbol, stored.error().display());
    }
  }
  // The symbols only bought in decisions are asked for their splits (and
  // last close): their market prices are left as they are, and the reply
  // does not list them.
  std::vector<DecisionSymbol> bought;
  for (const DecisionSymbol& s : symbols) {
    if (!s.sold) bought.push_back(s);
  }
  ask_for_splits(conn, chart, source, bought, today);
  summary.completed_at = portfolio_core::util::now_rfc3339_utc();
  return summary;
}

}  // namespace wendle_finance_lib::commands::allocation_decisions
