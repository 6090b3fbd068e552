// The requests for the stock splits of the symbols of confirmed decisions:
// which symbols a change reaches, the range each is asked for, and the
// splits request, whose answer is stored with the day it came and the day
// its range started (price_splits.h), its last bar in the decisions' price
// store (price_days.h). A request that got no answer leaves its symbol as it
// was.
//
// The reading functions borrow a connection; store_answers takes the
// portfolio lock once for all of a command's answers, never while a request
// is out.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "db/connection_manager.h"
#include "db/data_source.h"
#include "db/sqlite.h"
#include "error/error.h"
#include "market/chart_request.h"
#include "market/chart_response.h"

namespace wendle_finance_lib::commands::allocation_decisions {

// A symbol of the confirmed decisions: whether it was sold in one, the
// earliest day any of its legs in them traded, and the earliest trading day
// of its stored prices (a day its decisions may be valued on).
struct DecisionSymbol {
  std::string symbol;
  bool sold = false;
  std::optional<std::string> first_trade_day;
  std::optional<std::string> first_price_day;
};

// `symbol` as the requests see it: its entry in `known` when it has one,
// else a symbol of no decision with its stored prices' first day.
portfolio_core::db::DbResult<DecisionSymbol> decision_symbol(portfolio_core::db::Connection& conn,
                                                             const std::vector<DecisionSymbol>& known,
                                                             const std::string& symbol);

// Every symbol of the confirmed decisions, alphabetically.
portfolio_core::db::DbResult<std::vector<DecisionSymbol>> decision_symbols(
    portfolio_core::db::Connection& conn);

// The symbols of the confirmed decisions reached from a seed: those of the
// decisions that hold it, then those of the decisions that hold one of
// theirs, and so on (A = S → M reaches B = M → Z, so Z). Alphabetically;
// a seed held by no confirmed decision is not among them.
portfolio_core::db::DbResult<std::vector<DecisionSymbol>> symbols_reached_from_symbol(
    portfolio_core::db::Connection& conn, const std::string& symbol);
// The same from every symbol of the decision `decision_id`.
portfolio_core::db::DbResult<std::vector<DecisionSymbol>> symbols_reached_from_decision(
    portfolio_core::db::Connection& conn, int64_t decision_id);

// A symbol's stored answer as the day's refresh reads it: the moment it came
// (Unix time), the first day its request asked from, and the newest bar of
// the decisions' prices.
struct StoredAnswer {
  long long answered_at = 0;
  std::optional<std::string> asked_from;
  std::optional<std::pair<std::string, double>> newest_bar;  // day, close
};

// The stored answers that kept their moment, by symbol (none in a database
// from before the moments were kept).
portfolio_core::db::DbResult<std::map<std::string, StoredAnswer>> stored_answers(
    portfolio_core::db::Connection& conn);

// Whether `answer` already holds what a request for `asked` would bring
// `today` (New York's day) at the Unix time `now`: given after New York's
// last close (market/exchange_day.h), over a range that starts on or before
// the one `asked` needs, with a bar of that close's day or later.
bool holds_newest_close(const StoredAnswer& answer, const DecisionSymbol& asked, std::chrono::sys_days today,
                        long long now);

// The range a symbol is asked for, ending today: from the earliest of its
// first trade in a decision and its first price day (the earliest day a
// decision of it may be valued on), never later than seven days before
// today, so that every split between a trade and its valuation is reported.
std::chrono::sys_days window_start(std::chrono::sys_days today, const DecisionSymbol& asked);

// The request for `asked`'s daily bars and splits over its range; what came
// back is noted as the service's last word on its prices (price_answers.h).
market::ChartOutcome ask_chart(const market::ChartServiceConfig& chart, const DecisionSymbol& asked,
                               std::chrono::sys_days today);

// At most this many requests of one command are out at once.
inline constexpr int kRequestsAtOnce = 4;

// What the service said for a symbol, and the first day of the range asked.
struct SplitAnswer {
  std::string symbol;
  market::ChartOutcome outcome;
  std::chrono::sys_days from;
};

// Asks for each of `asked` (its range ending `today`), side by side, at most
// kRequestsAtOnce at once; answers in the order given. A symbol that another
// command of this process is asking already, over a range that starts on or
// before its own, is not asked again: that answer is its own, in memory. One
// asked over a shorter range is waited for and then asked over its own. A
// request that fails inside this process is one not answered.
std::vector<SplitAnswer> ask_side_by_side(const market::ChartServiceConfig& chart,
                                          const std::vector<DecisionSymbol>& asked,
                                          std::chrono::sys_days today);

// How many askers now wait for another command's request for their symbol
// (for tests, which wait for a join before letting an answer go).
size_t waiting_for_requests_in_flight();

// One symbol's share of a command's store.
struct AnswerToStore {
  std::string symbol;
  // An answer's series: its last bar is stored in the decisions' prices,
  // its splits with the answer's day and moment, asked from `asked_from`.
  const market::ChartSeries* series = nullptr;
  std::chrono::sys_days asked_from{};
  // Written as the symbol's market price on its day.
  std::optional<std::pair<std::string, double>> market_close;
};

// The store of an answered request: its series, or one without bars or
// splits for an answer of no data or "not found" (which still tells that
// there are no splits).
AnswerToStore answer_to_store(const SplitAnswer& answer);

// Stores every item in one write transaction, after the command's requests
// are done (the lock is never held while one is out), the answers dated by
// New York's day `today` at this moment: all of them or, when the write
// fails (another program holds the file past the wait), none (for the demo
// source the store is refused, which changes nothing).
error::AppResult<void> store_answers(db::ConnectionManager& conn,
                                     std::optional<portfolio_core::db::DataSource> source,
                                     const std::vector<AnswerToStore>& items, std::chrono::sys_days today);

}  // namespace wendle_finance_lib::commands::allocation_decisions
