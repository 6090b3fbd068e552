// The S&P 500 benchmark history in `market_index_history`: fetched from the
// chart service for the span of the stored portfolio snapshots, and read back
// as a series or a status. The fetch is a blocking body run on a worker
// thread; it holds no lock while the chart service is asked, and stores all
// closes of one fetch in one transaction. The queries run under the lock of
// the connection `source` selects.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "db/connection_manager.h"
#include "db/data_source.h"
#include "error/error.h"
#include "lib/bridge/json.h"
#include "market/chart_client.h"

namespace wendle_finance_lib::commands::benchmark {

using market::fetch_yahoo_chart;

inline constexpr const char* kIndexSymbol = "^GSPC";
inline constexpr const char* kIndexName = "S&P 500 Index";

struct BenchmarkPrice {
  std::string price_date;
  double close_price = 0;
};

struct BenchmarkDataStatus {
  bool has_data = false;
  int32_t record_count = 0;
  std::optional<std::string> earliest_date;
  std::optional<std::string> latest_date;
};

void to_json(Json& j, const BenchmarkPrice& price);
void to_json(Json& j, const BenchmarkDataStatus& status);

// Upserts every point (date, close) of the index in one deferred
// transaction; the first failure rolls all of them back. Answers the number
// of points stored.
portfolio_core::db::DbResult<int64_t> upsert_benchmark_rows(portfolio_core::db::Connection& conn,
                                                            const std::vector<market::ChartPoint>& points);

error::AppResult<std::string> fetch_benchmark_data_cmd(db::ConnectionManager& conn,
                                                       const market::ChartServiceConfig& chart,
                                                       std::optional<portfolio_core::db::DataSource> source);

// Every stored close of `index_symbol`, oldest first. The date bounds are
// accepted and not applied.
error::AppResult<std::vector<BenchmarkPrice>> get_benchmark_data_cmd(
    db::ConnectionManager& conn, const std::string& index_symbol,
    const std::optional<std::string>& start_date, const std::optional<std::string>& end_date,
    std::optional<portfolio_core::db::DataSource> source);

error::AppResult<BenchmarkDataStatus> get_benchmark_status_cmd(
    db::ConnectionManager& conn, const std::string& index_symbol,
    std::optional<portfolio_core::db::DataSource> source);

}  // namespace wendle_finance_lib::commands::benchmark
