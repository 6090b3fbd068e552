#include "commands/decisions/price_fetching.h"

#include "commands/decisions/calendar.h"
#include "market/chart_client.h"
#include "util/clock.h"
#include "util/text.h"

namespace wendle_finance_lib::commands::allocation_decisions {

using error::AppResult;
using error::Error;
using portfolio_core::fail;
using portfolio_core::db::Connection;
using portfolio_core::db::DataSource;
using portfolio_core::db::DbResult;
using portfolio_core::db::Row;

void to_json(Json& j, const CurrentPriceDto& d) {
  j = Json::object();
  j["symbol"] = d.symbol;
  j["as_of_date"] = d.as_of_date;
  j["price"] = d.price;
}

void to_json(Json& j, const RefreshPricesSummary& s) {
  j = Json::object();
  j["symbols_attempted"] = s.symbols_attempted;
  j["symbols_succeeded"] = s.symbols_succeeded;
  Json failed = Json::array();
  for (const auto& [symbol, reason] : s.symbols_failed) failed.push_back(Json::array({symbol, reason}));
  j["symbols_failed"] = std::move(failed);
  j["completed_at"] = s.completed_at;
}

namespace {

constexpr int kWindowDays = 7;

DbResult<int> upsert_counterfactual_price(Connection& conn, const std::string& symbol,
                                          const std::string& date, double price) {
  return conn.execute(
      "INSERT INTO counterfactual_prices (symbol, as_of_date, price) VALUES (?1, ?2, ?3) "
      "ON CONFLICT(symbol, as_of_date) DO UPDATE SET price = excluded.price, fetched_at = CURRENT_TIMESTAMP",
      symbol, date, price);
}

}  // namespace

AppResult<CurrentPriceDto> fetch_current_price(db::ConnectionManager& conn,
                                               const market::ChartServiceConfig& chart,
                                               const std::string& symbol, std::optional<DataSource> source) {
  const std::string normalized = portfolio_core::util::to_upper(portfolio_core::util::trim(symbol));
  if (normalized.empty()) return fail(Error::message("symbol required"));
  const auto today = today_utc();
  WENDLE_TRY_ASSIGN(auto points, market::fetch_yahoo_chart(chart, normalized,
                                                           today - std::chrono::days(kWindowDays), today));
  if (points.empty()) return fail(Error::message("No prices returned for " + normalized));
  CurrentPriceDto dto{normalized, format_ymd(points.back().date), points.back().close};
  WENDLE_TRY(conn.with_write_conn(source, [&](Connection& c) -> AppResult<void> {
    WENDLE_TRY(upsert_counterfactual_price(c, dto.symbol, dto.as_of_date, dto.price));
    return {};
  }));
  return dto;
}

AppResult<RefreshPricesSummary> refresh_decision_source_prices(db::ConnectionManager& conn,
                                                               const market::ChartServiceConfig& chart,
                                                               std::optional<DataSource> source) {
  WENDLE_TRY_ASSIGN(std::vector<std::string> symbols,
                    conn.with_read_conn(source, [](Connection& c) -> AppResult<std::vector<std::string>> {
                      WENDLE_TRY_ASSIGN(auto rows,
                                        c.query_all("SELECT DISTINCT t.symbol FROM transactions t "
                                                    "JOIN allocation_decision_legs l "
                                                    "ON l.transaction_id = t.id "
                                                    "JOIN allocation_decisions d ON d.id = l.decision_id "
                                                    "WHERE l.role = 'source' AND d.status = 'confirmed' "
                                                    "ORDER BY t.symbol",
                                                    [](const Row& r) { return r.get<std::string>(0); }));
                      return rows;
                    }));
  RefreshPricesSummary summary;
  const auto today = today_utc();
  const auto from = today - std::chrono::days(kWindowDays);
  for (const std::string& symbol : symbols) {
    summary.symbols_attempted.push_back(symbol);
    auto points = market::fetch_yahoo_chart(chart, symbol, from, today);
    if (!points) {
      summary.symbols_failed.emplace_back(symbol, points.error().display());
      continue;
    }
    if (points->empty()) {
      summary.symbols_failed.emplace_back(symbol, "no prices returned");
      continue;
    }
    const std::string date = format_ymd(points->back().date);
    const double close = points->back().close;
    auto stored = conn.with_write_conn(source, [&](Connection& c) -> AppResult<void> {
      WENDLE_TRY(upsert_counterfactual_price(c, symbol, date, close));
      WENDLE_TRY(
          c.execute("UPDATE market_data SET current_price = ?1, last_updated = CURRENT_TIMESTAMP "
                    "WHERE symbol = ?2",
                    close, symbol));
      return {};
    });
    if (stored) {
      summary.symbols_succeeded.push_back(symbol);
    } else {
      summary.symbols_failed.emplace_back(symbol, stored.error().display());
    }
  }
  summary.completed_at = portfolio_core::util::now_rfc3339_utc();
  return summary;
}

}  // namespace wendle_finance_lib::commands::allocation_decisions
