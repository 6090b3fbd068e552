/*
 * Checks a list of symbols for splits and reports which got an answer. check_decision_splits
 * removes repeated symbols and resolves each against the decision symbols through one read
 * connection. It then asks about all of them together with timeouts capped at
 * kSplitCheckTimeoutMs. It stores every answered result in a single call, then sorts each symbol
 * into answered or not answered. to_json turns that summary into the reply object.
 */
#include "commands/decisions/split_check.h"

#include <algorithm>

#include "commands/decisions/calendar.h"
#include "commands/decisions/split_requests.h"

namespace wendle_finance_lib::commands::allocation_decisions {

using error::AppResult;
using error::Error;
using portfolio_core::fail;
using portfolio_core::db::Connection;
using portfolio_core::db::DataSource;

void to_json(Json& j, const SplitCheckSummary& s) {
  j = Json::object();
  j["symbols_answered"] = s.symbols_answered;
  Json failed = Json::array();
  // Each unanswered symbol is written as a two-element array [symbol, reason].
  for (const auto& [symbol, reason] : s.symbols_not_answered) failed.push_back(Json::array({symbol, reason}));
  j["symbols_not_answered"] = std::move(failed);
}

AppResult<SplitCheckSummary> check_decision_splits(db::ConnectionManager& conn,
                                                   const market::ChartServiceConfig& chart,
                                                   const std::vector<std::string>& symbols,
                                                   std::optional<DataSource> source) {
  // Demo sources are refused before anything is read or requested.
  if (portfolio_core::db::is_demo(source)) return fail(Error::demo_read_only());
  std::vector<std::string> distinct;
  for (const std::string& s : symbols) {
    // Keeps the first occurrence of each non-empty symbol, in input order.
    if (!s.empty() && std::find(distinct.begin(), distinct.end(), s) == distinct.end()) distinct.push_back(s);
  }
  std::vector<DecisionSymbol> asked;
  // A failure to resolve any one symbol ends the whole call before any request is sent.
  WENDLE_TRY(conn.with_read_conn(source, [&](Connection& c) -> AppResult<void> {
    WENDLE_TRY_ASSIGN(std::vector<DecisionSymbol> known, decision_symbols(c));
    for (const std::string& s : distinct) {
      WENDLE_TRY_ASSIGN(DecisionSymbol one, decision_symbol(c, known, s));
      asked.push_back(std::move(one));
    }
    return {};
  }));

  market::ChartServiceConfig bounded = chart;
  // These only lower the timeouts; a configured value already under the cap is kept.
  bounded.connect_timeout_ms = std::min(bounded.connect_timeout_ms, kSplitCheckTimeoutMs);
  bounded.total_timeout_ms = std::min(bounded.total_timeout_ms, kSplitCheckTimeoutMs);
  const auto today = new_york_today();
  const std::vector<SplitAnswer> answers = ask_side_by_side(bounded, asked, today);

  SplitCheckSummary summary;
  std::vector<AnswerToStore> store;
  for (const SplitAnswer& a : answers) {
    if (a.outcome.answered) store.push_back(answer_to_store(a));
  }
  // Answers are stored together, so one failed store turns every answered symbol into a
  // not-answered one carrying that error's text, while the command itself still returns a summary.
  const auto stored = store_answers(conn, source, store, today);
  for (const SplitAnswer& a : answers) {
    if (!a.outcome.answered) {
      summary.symbols_not_answered.emplace_back(a.symbol, a.outcome.sentence);
    } else if (stored) {
      summary.symbols_answered.push_back(a.symbol);
    } else {
      summary.symbols_not_answered.emplace_back(a.symbol, stored.error().display());
    }
  }
  return summary;
}

}  // namespace wendle_finance_lib::commands::allocation_decisions
