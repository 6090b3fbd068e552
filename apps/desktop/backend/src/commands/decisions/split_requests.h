// The requests for the stock splits of the symbols of confirmed decisions:
// which symbols a change reaches, the range each is asked for, and the
// splits-only request (its close is not kept), whose answer is stored with
// the day it came (price_splits.h). A request that got no answer leaves its
// symbol as it was.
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
#include "market/chart_request.h"
#include "market/chart_response.h"

namespace wendle_finance_lib::commands::allocation_decisions {

// A symbol of the confirmed decisions: whether it was sold in one, and the
// earliest day any of its legs in them traded.
struct DecisionSymbol {
  std::string symbol;
  bool sold = false;
  std::optional<std::string> first_trade_day;
};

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

// The range a symbol is asked for, ending today: from seven days before
// today, or from its first trade in a decision when that is earlier, so that
// every split since that trade is reported.
std::chrono::sys_days window_start(std::chrono::sys_days today,
                                   const std::optional<std::string>& first_trade_day);

// The request for `asked`'s daily bars and splits over its range.
market::ChartOutcome ask_chart(const market::ChartServiceConfig& chart, const DecisionSymbol& asked,
                               std::chrono::sys_days today);

// Stores what an answered request told of `symbol`'s splits, with today's
// date as the day of the answer (for the demo source the store is refused,
// which changes nothing); nothing for a request without an answer. A store
// that fails leaves the symbol as it was.
void keep_split_answer(db::ConnectionManager& conn, std::optional<portfolio_core::db::DataSource> source,
                       const std::string& symbol, const market::ChartOutcome& outcome,
                       std::chrono::sys_days today);

// Asks each symbol of `asked`, one after another, for its splits alone and
// stores what the service answered with today's date (for the demo source the
// store is refused, which changes nothing). A request without an answer, or
// an answer that cannot be stored, leaves that symbol as it was.
void ask_for_splits(db::ConnectionManager& conn, const market::ChartServiceConfig& chart,
                    std::optional<portfolio_core::db::DataSource> source,
                    const std::vector<DecisionSymbol>& asked, std::chrono::sys_days today);

}  // namespace wendle_finance_lib::commands::allocation_decisions
