// Hand edits of `market_data` (current price, trailing P/E and yields): each
// record updates the fields it carries on its symbol's row, or creates the
// row when the symbol has none. Failures of single records are counted, not
// returned. Holds the portfolio connection's lock for the whole list; each
// statement commits on its own.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "db/connection_manager.h"
#include "db/data_source.h"
#include "error/error.h"
#include "lib/bridge/args.h"
#include "lib/bridge/json.h"

namespace wendle_finance_lib::commands::market_data {

struct MarketDataUpdate {
  std::string symbol;  // trimmed before use, case kept
  std::optional<double> trailing_yield;
  std::optional<double> yield_30_day_sec;
  std::optional<double> trailing_pe;
  std::optional<double> current_price;

  static bridge::Decoded<MarketDataUpdate> from_json(const Json& value);
};

// The `updates` argument: a JSON array of MarketDataUpdate objects.
struct MarketDataUpdateList {
  std::vector<MarketDataUpdate> items;
  static bridge::Decoded<MarketDataUpdateList> from_json(const Json& value);
};

struct MarketDataUpdateSummary {
  size_t total_updated = 0;
  size_t successful = 0;
  size_t failed = 0;
  std::string message;
};

void to_json(Json& j, const MarketDataUpdateSummary& summary);

// A price set here is dated `price_day` (price_date.h: the New York trading
// day of the moment of the edit).
error::AppResult<MarketDataUpdateSummary> update_market_data_fields(
    db::ConnectionManager& conn, const MarketDataUpdateList& updates,
    std::optional<portfolio_core::db::DataSource> source, const std::string& price_day);

}  // namespace wendle_finance_lib::commands::market_data
