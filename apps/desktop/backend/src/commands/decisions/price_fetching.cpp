/*
 * Serves the chart-service commands of the decisions and turns their replies into JSON. The fetch
 * and the refresh work in three steps: one read under a borrowed read connection, released before
 * any request, then the requests through ask_side_by_side, then a single store_answers call
 * carrying every answer at once. The confirmation only stores the decision and reads back the
 * symbols it reaches. The refresh keeps three vectors in step by index: the ordered symbols, their
 * held answers and their fresh answers.
 */
#include "commands/decisions/price_fetching.h"

#include <map>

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

// Each failure is written as a two-element array [symbol, reason], not as an object.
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
  // A symbol of only spaces trims to empty and is refused before any read or request.
  const std::string normalized = portfolio_core::util::to_upper(portfolio_core::util::trim(symbol));
  if (normalized.empty()) return fail(Error::message("symbol required"));
  std::vector<DecisionSymbol> reached;
  DecisionSymbol asked;
  // Only the reads run inside the lambda, so the connection is given back before the chart service
  // is asked.
  WENDLE_TRY(conn.with_read_conn(source, [&](Connection& c) -> AppResult<void> {
    WENDLE_TRY_ASSIGN(reached, symbols_reached_from_symbol(c, normalized));
    WENDLE_TRY_ASSIGN(asked, decision_symbol(c, reached, normalized));
    // Flagged as sold so it is asked the way the refresh asks source symbols, whatever its own
    // legs are.
    asked.sold = true;
    return {};
  }));
  const auto today = new_york_today();
  const std::vector<SplitAnswer> own = ask_side_by_side(chart, {asked}, today);
  // One symbol was asked, so front() is its answer.
  const market::ChartOutcome& outcome = own.front().outcome;
  // Returning here stores nothing, not even the other symbols' splits, since they are asked only
  // after this check.
  if (!outcome.series) return fail(Error::message(outcome.sentence));
  const market::ChartSeries& series = *outcome.series;
  if (series.points.empty())
    return fail(Error::message("The price service returned no prices for " + normalized));
  // The newest point gives both the reply's day and its price.
  CurrentPriceDto dto{normalized, format_ymd(series.points.back().date), series.points.back().close};
  // Every decision the symbol reaches is valued on both of its sides: the
  // other symbols reached are asked for their splits too.
  std::vector<DecisionSymbol> others;
  for (DecisionSymbol& s : reached) {
    // Moving out of `reached` is fine because it is not read again.
    if (s.symbol != normalized) others.push_back(std::move(s));
  }
  const std::vector<SplitAnswer> theirs = ask_side_by_side(chart, others, today);
  // The price and the splits it is valued with are stored together with the
  // others' answers, or nothing is.
  std::vector<AnswerToStore> store{{dto.symbol, &series, own.front().from, std::nullopt}};
  for (const SplitAnswer& a : theirs) {
    if (a.outcome.answered) store.push_back(answer_to_store(a));
  }
  // A failed store fails the whole fetch, even though a price was received.
  WENDLE_TRY(store_answers(conn, source, store, today));
  return dto;
}

AppResult<ConfirmedDecisionDto> confirm_allocation_decision(db::ConnectionManager& conn,
                                                            const ConfirmDecisionInput& input,
                                                            std::optional<DataSource> source) {
  WENDLE_TRY_ASSIGN(int64_t id, store_confirmed_decision(conn, input, source));
  // The decision is stored: from here nothing fails the confirmation, or the
  // page would offer to store it again.
  ConfirmedDecisionDto out{id, {}};
  // The read's result is kept rather than passed to WENDLE_TRY, so a read error leaves `symbols`
  // empty instead of failing the confirmation.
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
  std::vector<DecisionSymbol> symbols;
  std::map<std::string, StoredAnswer> stored;
  WENDLE_TRY(conn.with_read_conn(source, [&](Connection& c) -> AppResult<void> {
    WENDLE_TRY_ASSIGN(symbols, decision_symbols(c));
    WENDLE_TRY_ASSIGN(stored, stored_answers(c));
    return {};
  }));
  const auto today = new_york_today();
  // Seconds since the epoch, compared with the stored answer's moment by holds_newest_close.
  const long long now =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
          .count();
  // The sources first, then the symbols only bought; a symbol whose stored
  // answer holds the newest close is not asked again.
  std::vector<const DecisionSymbol*> order;
  for (const DecisionSymbol& s : symbols)
    if (s.sold) order.push_back(&s);
  for (const DecisionSymbol& s : symbols)
    if (!s.sold) order.push_back(&s);
  // Parallel to `order`: a held answer, or null when the symbol must be asked.
  std::vector<const StoredAnswer*> fresh(order.size(), nullptr);
  std::vector<DecisionSymbol> to_ask;
  for (size_t i = 0; i < order.size(); ++i) {
    auto it = stored.find(order[i]->symbol);
    if (it != stored.end() && holds_newest_close(it->second, *order[i], today, now)) {
      fresh[i] = &it->second;
    } else {
      to_ask.push_back(*order[i]);
    }
  }
  // The loop below takes these answers in the order of `to_ask`, so there must be one answer per
  // asked symbol, in that order.
  const std::vector<SplitAnswer> answers = ask_side_by_side(chart, to_ask, today);

  RefreshPricesSummary summary;
  std::vector<AnswerToStore> store;
  std::vector<std::string> priced;  // the sources whose close is in `store`
  size_t asked = 0;
  for (size_t i = 0; i < order.size(); ++i) {
    const DecisionSymbol& s = *order[i];
    // Only source symbols are listed; symbols only bought never appear in the summary.
    if (s.sold) summary.symbols_attempted.push_back(s.symbol);
    if (fresh[i]) {
      if (s.sold) {
        // A held answer is stored again from its newest bar, without a series; a bought-only
        // symbol with a held answer adds nothing.
        store.push_back({s.symbol, nullptr, {}, fresh[i]->newest_bar});
        priced.push_back(s.symbol);
      }
      continue;
    }
    // The counter moves only for symbols that were asked, matching the order in which `to_ask` was
    // filled.
    const SplitAnswer& a = answers[asked++];
    const market::ChartOutcome& outcome = a.outcome;
    // An answer without a price (no data, "not found") still tells the splits.
    if (outcome.answered) store.push_back(answer_to_store(a));
    if (!s.sold) continue;
    if (!outcome.series) {
      summary.symbols_failed.emplace_back(s.symbol, outcome.sentence);
    } else if (outcome.series->points.empty()) {
      summary.symbols_failed.emplace_back(s.symbol, "The price service returned no prices for " + s.symbol);
    } else {
      const market::ChartPoint& last = outcome.series->points.back();
      // This relies on an answer that has a series being answered, so back() is the entry pushed
      // just above for this symbol.
      store.back().market_close.emplace(format_ymd(last.date), last.close);
      priced.push_back(s.symbol);
    }
  }
  // The closes and the splits they are valued with are stored together.
  const auto kept = store_answers(conn, source, store, today);
  // Either every priced source succeeds or each one fails with the same store error, because all
  // were stored in one call.
  for (const std::string& symbol : priced) {
    if (kept) {
      summary.symbols_succeeded.push_back(symbol);
    } else {
      summary.symbols_failed.emplace_back(symbol, kept.error().display());
    }
  }
  summary.completed_at = portfolio_core::util::now_rfc3339_utc();
  return summary;
}

}  // namespace wendle_finance_lib::commands::allocation_decisions
