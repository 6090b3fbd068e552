/*
 * Fills and reads the benchmark table in market_index_history. A fetch runs in three steps: it
 * reads the span of snapshot dates under a read lock, parses both ends and asks the chart service
 * once that lock is released, then upserts the returned closes under the write lock of the same
 * source. The two readers turn rows into BenchmarkPrice and BenchmarkDataStatus, and the to_json
 * overloads write those as reply objects.
 */
#include "commands/benchmark.h"

#include "commands/decisions/calendar.h"
#include "commands/json_fields.h"

namespace wendle_finance_lib::commands::benchmark {

using allocation_decisions::format_ymd;
using allocation_decisions::parse_ymd;
using allocation_decisions::ymd_parse_problem;
using error::AppResult;
using error::Error;
using portfolio_core::fail;
using portfolio_core::db::Connection;
using portfolio_core::db::DataSource;
using portfolio_core::db::DbResult;
using portfolio_core::db::Row;
using portfolio_core::db::WriteTransaction;

void to_json(Json& j, const BenchmarkPrice& p) {
  j = Json::object();
  j["price_date"] = p.price_date;
  j["close_price"] = p.close_price;
}

void to_json(Json& j, const BenchmarkDataStatus& s) {
  j = Json::object();
  j["has_data"] = s.has_data;
  j["record_count"] = s.record_count;
  j["earliest_date"] = or_null(s.earliest_date);
  j["latest_date"] = or_null(s.latest_date);
}

// A point whose (index_symbol, price_date) already has a row replaces that row's close and
// updated_at instead of adding a second row. Fetching the same range again therefore refreshes
// prices without duplicating them.
DbResult<int64_t> upsert_benchmark_rows(Connection& conn, const std::vector<market::ChartPoint>& points) {
  WENDLE_TRY_ASSIGN(WriteTransaction tx, WriteTransaction::begin(conn, "store_benchmark"));
  WENDLE_TRY_ASSIGN(auto upsert,
                    conn.prepare("INSERT INTO market_index_history (index_symbol, index_name, price_date, "
                                 "close_price, updated_at) VALUES (?1, ?2, ?3, ?4, CURRENT_TIMESTAMP) "
                                 "ON CONFLICT(index_symbol, price_date) DO UPDATE SET "
                                 "close_price = excluded.close_price, updated_at = CURRENT_TIMESTAMP"));
  for (const market::ChartPoint& p : points) {
    // The one prepared statement is run once per point, so it has to be reset before each new bind
    // and run.
    WENDLE_TRY(upsert.reset());
    WENDLE_TRY(upsert.bind_all(kIndexSymbol, kIndexName, format_ymd(p.date), p.close));
    WENDLE_TRY(upsert.run());
  }
  WENDLE_TRY(tx.commit());
  // The count is the number of points sent, which includes the ones that only updated an existing
  // row: a refetch of 250 stored days still answers 250.
  return static_cast<int64_t>(points.size());
}

AppResult<std::string> fetch_benchmark_data_cmd(db::ConnectionManager& conn,
                                                const market::ChartServiceConfig& chart,
                                                std::optional<DataSource> source) {
  using Span = std::pair<std::optional<std::string>, std::optional<std::string>>;
  // MIN and MAX over an empty table still give one row, holding two NULLs. That is why both ends
  // are read as optional strings.
  WENDLE_TRY_ASSIGN(Span span, conn.with_read_conn(source, [](Connection& c) -> AppResult<Span> {
    WENDLE_TRY_ASSIGN(Span s,
                      c.query_row("SELECT MIN(snapshot_date), MAX(snapshot_date) FROM portfolio_snapshots",
                                  [](const Row& r) -> DbResult<Span> {
                                    WENDLE_TRY_ASSIGN(auto lo, r.get<std::optional<std::string>>(0));
                                    WENDLE_TRY_ASSIGN(auto hi, r.get<std::optional<std::string>>(1));
                                    return Span{std::move(lo), std::move(hi)};
                                  }));
    return s;
  }));
  // Both ends are NULL together only when portfolio_snapshots has no rows; NULL snapshot_date
  // values in every row do it too.
  if (!span.first || !span.second)
    return fail(Error::message("No portfolio snapshots found; nothing to fetch."));
  // Both dates are parsed before any request, so an unreadable stored date fails without
  // contacting the chart service.
  auto from = parse_ymd(*span.first);
  if (!from) {
    return fail(
        Error::message("Bad min snapshot date '" + *span.first + "': " + ymd_parse_problem(*span.first)));
  }
  auto to = parse_ymd(*span.second);
  if (!to) {
    return fail(
        Error::message("Bad max snapshot date '" + *span.second + "': " + ymd_parse_problem(*span.second)));
  }

  WENDLE_TRY_ASSIGN(market::ChartSeries series, fetch_yahoo_chart(chart, kIndexSymbol, *from, *to));
  const std::vector<market::ChartPoint>& points = series.points;
  // An empty series is answered as a success message and nothing is written.
  if (points.empty()) return std::string("Yahoo Finance returned no data for the requested range.");

  // The write lock is taken only after the network call has returned.
  WENDLE_TRY_ASSIGN(int64_t stored,
                    conn.with_write_conn_mut(source, [&](Connection& c) -> AppResult<int64_t> {
                      WENDLE_TRY_ASSIGN(int64_t n, upsert_benchmark_rows(c, points));
                      return n;
                    }));
  // The range shown is the parsed snapshot span, not the span of the points received. For example,
  // snapshots from 2023-01-05 to 2024-06-30 with 370 points give "Fetched and stored 370 S&P 500
  // daily prices (2023-01-05 to 2024-06-30)."
  return "Fetched and stored " + std::to_string(stored) + " S&P 500 daily prices (" + format_ymd(*from) +
         " to " + format_ymd(*to) + ").";
}

AppResult<std::vector<BenchmarkPrice>> get_benchmark_data_cmd(
    db::ConnectionManager& conn, const std::string& index_symbol,
    const std::optional<std::string>& /*start_date*/, const std::optional<std::string>& /*end_date*/,
    std::optional<DataSource> source) {
  // Rows come back sorted by price_date as text, and an unknown symbol gives an empty list.
  return conn.with_read_conn(source, [&](Connection& c) -> AppResult<std::vector<BenchmarkPrice>> {
    WENDLE_TRY_ASSIGN(auto prices, c.query_all(
                                       "SELECT price_date, close_price FROM market_index_history "
                                       "WHERE index_symbol = ? ORDER BY price_date ASC",
                                       [](const Row& r) -> DbResult<BenchmarkPrice> {
                                         BenchmarkPrice p;
                                         WENDLE_TRY_ASSIGN(p.price_date, r.get<std::string>(0));
                                         WENDLE_TRY_ASSIGN(p.close_price, r.get<double>(1));
                                         return p;
                                       },
                                       index_symbol));
    return prices;
  });
}

AppResult<BenchmarkDataStatus> get_benchmark_status_cmd(db::ConnectionManager& conn,
                                                        const std::string& index_symbol,
                                                        std::optional<DataSource> source) {
  return conn.with_read_conn(source, [&](Connection& c) -> AppResult<BenchmarkDataStatus> {
    WENDLE_TRY_ASSIGN(auto status,
                      c.query_row(
                          "SELECT COUNT(*), MIN(price_date), MAX(price_date) FROM market_index_history "
                          "WHERE index_symbol = ?1",
                          [](const Row& r) -> DbResult<BenchmarkDataStatus> {
                            BenchmarkDataStatus s;
                            WENDLE_TRY_ASSIGN(int64_t count, r.get<int64_t>(0));
                            // COUNT(*) is narrowed to the 32-bit field of the status.
                            s.record_count = static_cast<int32_t>(count);
                            // has_data comes from the count alone. With no rows, MIN and MAX are
                            // NULL and both dates stay unset.
                            s.has_data = s.record_count > 0;
                            // A date that is not readable as text counts as none.
                            auto lo = r.get<std::optional<std::string>>(1);
                            auto hi = r.get<std::optional<std::string>>(2);
                            if (lo) s.earliest_date = *lo;
                            if (hi) s.latest_date = *hi;
                            return s;
                          },
                          index_symbol));
    return status;
  });
}

}  // namespace wendle_finance_lib::commands::benchmark
