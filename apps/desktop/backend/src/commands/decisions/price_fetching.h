// Recent closing prices for the valuation of decisions, fetched from the
// chart service: one symbol on demand (fetch_current_price), or every source
// symbol of the confirmed decisions (refresh_decision_source_prices); with
// them the stock splits that the valuation counts shares by.
//
// Both are blocking bodies run on worker threads. They take a connection lock
// only around their database steps and never while a request to the chart
// service is outstanding. The demo source is read where a read is needed;
// its writes are refused after the fetch.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "db/connection_manager.h"
#include "db/data_source.h"
#include "error/error.h"
#include "lib/bridge/json.h"
#include "market/chart_request.h"

namespace wendle_finance_lib::commands::allocation_decisions {

struct CurrentPriceDto {
  std::string symbol;      // trimmed, upper case
  std::string as_of_date;  // "%Y-%m-%d"
  double price = 0;
};

struct RefreshPricesSummary {
  std::vector<std::string> symbols_attempted;
  std::vector<std::string> symbols_succeeded;
  std::vector<std::pair<std::string, std::string>> symbols_failed;  // [symbol, reason]
  std::string completed_at;                                         // RFC 3339, UTC
};

void to_json(Json& j, const CurrentPriceDto& dto);
void to_json(Json& j, const RefreshPricesSummary& summary);

// The latest close of the seven days before today (UTC) and today, stored as
// the symbol's counterfactual price for its date, with the symbol's splits
// since its first trade in a confirmed decision (the range then starts at
// that trade when it is earlier). Then the other symbols of the confirmed
// decisions that hold it are asked for their splits alone, as the refresh
// asks the symbols only bought; a failure there changes nothing stored for
// that symbol, nor the reply.
error::AppResult<CurrentPriceDto> fetch_current_price(db::ConnectionManager& conn,
                                                      const market::ChartServiceConfig& chart,
                                                      const std::string& symbol,
                                                      std::optional<portfolio_core::db::DataSource> source);

// For each source symbol of the confirmed decisions, alphabetically and one
// after another: fetch, store as counterfactual price and as market price,
// and store its splits. Then the symbols only bought in those decisions, for
// their splits alone (not listed in the summary). Failures of single source
// symbols are reported in the summary.
error::AppResult<RefreshPricesSummary> refresh_decision_source_prices(
    db::ConnectionManager& conn, const market::ChartServiceConfig& chart,
    std::optional<portfolio_core::db::DataSource> source);

}  // namespace wendle_finance_lib::commands::allocation_decisions
