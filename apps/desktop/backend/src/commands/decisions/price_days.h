// The prices a decision is valued with, each on its exchange day, and the one
// day both of its sides are valued on: the newest trading day on which every
// symbol of the decision has a stored price. The prices that count are a
// symbol's market price (market_data, at its price_date: a positions file,
// a lookup file, an edit, the refresh) and the decisions' own price store
// (counterfactual_prices: the last bar of each chart answer, at its day). A
// price counts for the exchange's last trading day on or before its own day
// (a Saturday file's price is Friday's); a market price stored without its
// day (before the days were kept) counts as today's. The readers borrow a
// connection.
#pragma once

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/decisions/price_splits.h"
#include "db/sqlite.h"
#include "market/chart_response.h"

namespace wendle_finance_lib::commands::allocation_decisions {

// The last trading day on or before `day`: a Saturday or Sunday is the Friday
// before (the exchange's holidays are not known here).
std::chrono::sys_days trading_day(std::chrono::sys_days day);

// A price on a trading day ("%Y-%m-%d").
struct DayPrice {
  std::string day;
  double price = 0;
};

// The stored prices of `symbol`, one per trading day, newest day first; on a
// day with both, the market price.
portfolio_core::db::DbResult<std::vector<DayPrice>> stored_day_prices(portfolio_core::db::Connection& conn,
                                                                      const std::string& symbol,
                                                                      const SplitsKept& kept);

// The same for each of `symbols`, read in one statement: every symbol asked
// has its list, empty when it has no price.
portfolio_core::db::DbResult<std::map<std::string, std::vector<DayPrice>>> stored_day_prices_of(
    portfolio_core::db::Connection& conn, const std::vector<std::string>& symbols, const SplitsKept& kept);

// The newest day, on or after `from` ("%Y-%m-%d", when given), on which
// every list has a price; none for no lists, or when a list is empty or no
// such day is common to all.
std::optional<std::string> common_day(const std::vector<const std::vector<DayPrice>*>& prices,
                                      const std::optional<std::string>& from = std::nullopt);

// The price of `day` in `prices`, if any.
std::optional<double> price_on(const std::vector<DayPrice>& prices, const std::string& day);

// Stores the last bar of `series` (the service adjusts earlier bars for later
// splits) in the decisions' price store, at its day; nothing without a bar.
// Within the caller's transaction, if one is open.
portfolio_core::db::DbResult<void> store_last_bar(portfolio_core::db::Connection& conn,
                                                  const std::string& symbol,
                                                  const market::ChartSeries& series);

}  // namespace wendle_finance_lib::commands::allocation_decisions
