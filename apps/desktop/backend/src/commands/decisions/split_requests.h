// The requests for the stock splits of the symbols of confirmed decisions:
// which symbols a change reaches, the range each is asked for, and the
// splits request, whose answer is stored with the day it came and the day
// its range started (price_splits.h), its last bar in the decisions' price
// store (price_days.h). A request that got no answer leaves its symbol as it
// was.
//
// The reading functions borrow a connection; ask_for_splits takes the
// portfolio lock only to store an answer, never while a request is out.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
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

// The range a symbol is asked for, ending today: from the earliest of its
// first trade in a decision and its first price day (the earliest day a
// decision of it may be valued on), never later than seven days before
// today, so that every split between a trade and its valuation is reported.
std::chrono::sys_days window_start(std::chrono::sys_days today, const DecisionSymbol& asked);

// The request for `asked`'s daily bars and splits over its range; what came
// back is noted as the service's last word on its prices (price_answers.h).
market::ChartOutcome ask_chart(const market::ChartServiceConfig& chart, const DecisionSymbol& asked,
                               std::chrono::sys_days today);

// Stores what an answered request for `symbol` from `asked_from` told of its
// splits, with today's date as the day of the answer, and its last bar (for
// the demo source the store is refused, which changes nothing); nothing for
// a request without an answer. A store that fails leaves the symbol as it
// was, and is answered.
error::AppResult<void> keep_split_answer(db::ConnectionManager& conn,
                                         std::optional<portfolio_core::db::DataSource> source,
                                         const std::string& symbol, const market::ChartOutcome& outcome,
                                         std::chrono::sys_days asked_from, std::chrono::sys_days today);

// Asks each symbol of `asked`, one after another, for its splits and stores
// what the service answered with today's date (for the demo source the
// store is refused, which changes nothing). A request without an answer, or
// an answer that cannot be stored, leaves that symbol as it was.
void ask_for_splits(db::ConnectionManager& conn, const market::ChartServiceConfig& chart,
                    std::optional<portfolio_core::db::DataSource> source,
                    const std::vector<DecisionSymbol>& asked, std::chrono::sys_days today);

}  // namespace wendle_finance_lib::commands::allocation_decisions
