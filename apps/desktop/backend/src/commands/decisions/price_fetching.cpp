#include "commands/decisions/price_fetching.h"

#include "commands/decisions/calendar.h"
#include "commands/decisions/price_splits.h"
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

// A symbol of the confirmed decisions: whether it was sold in one, and the
// earliest day any of its legs traded.
struct DecisionSymbol {
  std::string symbol;
  bool sold = false;
  std::optional<std::string> first_trade_day;
};

// The symbols of confirmed decisions, each with what all of its legs in
// them tell, by symbol: every such symbol, or (with ?1) those of the
// confirmed decisions that have a leg of ?1, ?1 among them.
constexpr const char* kDecisionSymbols =
    "SELECT t.symbol, MAX(l.role = 'source'), MIN(date(t.order_date)) FROM transactions t "
    "JOIN allocation_decision_legs l ON l.transaction_id = t.id "
    "JOIN allocation_decisions d ON d.id = l.decision_id "
    "WHERE d.status = 'confirmed' AND (?1 IS NULL OR t.symbol IN ("
    "SELECT t2.symbol FROM allocation_decision_legs l2 JOIN transactions t2 ON t2.id = l2.transaction_id "
    "WHERE l2.decision_id IN (SELECT l3.decision_id FROM allocation_decision_legs l3 "
    "JOIN transactions t3 ON t3.id = l3.transaction_id "
    "JOIN allocation_decisions d3 ON d3.id = l3.decision_id "
    "WHERE d3.status = 'confirmed' AND t3.symbol = ?1))) "
    "GROUP BY t.symbol ORDER BY t.symbol";

DbResult<std::vector<DecisionSymbol>> decision_symbols(Connection& conn,
                                                       const std::optional<std::string>& beside) {
  return conn.query_all(
      kDecisionSymbols,
      [](const Row& r) -> DbResult<DecisionSymbol> {
        DecisionSymbol s;
        WENDLE_TRY_ASSIGN(s.symbol, r.get<std::string>(0));
        WENDLE_TRY_ASSIGN(int64_t sold, r.get<int64_t>(1));
        s.sold = sold != 0;
        WENDLE_TRY_ASSIGN(s.first_trade_day, r.get<std::optional<std::string>>(2));
        return s;
      },
      beside);
}

// The first day to ask for: seven days before today, or the symbol's first
// trade in a decision when that is earlier, so that every split since that
// trade is reported.
std::chrono::sys_days window_start(std::chrono::sys_days today,
                                   const std::optional<std::string>& first_trade_day) {
  const auto week_ago = today - std::chrono::days(kWindowDays);
  if (!first_trade_day) return week_ago;
  auto first = parse_ymd(*first_trade_day);
  return first && *first < week_ago ? *first : week_ago;
}

// Asks for a symbol's splits alone and stores them; its close is not kept. A
// failure leaves the symbol's stored splits as they were.
void store_splits_reported(db::ConnectionManager& conn, const market::ChartServiceConfig& chart,
                           std::optional<DataSource> source, const DecisionSymbol& asked,
                           std::chrono::sys_days today) {
  auto series = market::fetch_yahoo_chart(chart, asked.symbol, window_start(today, asked.first_trade_day),
                                          today, market::ChartEvents::Splits);
  if (!series || series->splits.empty()) return;
  auto stored = conn.with_write_conn(source, [&](Connection& c) -> AppResult<void> {
    WENDLE_TRY(store_splits(c, asked.symbol, series->splits));
    return {};
  });
  (void)stored;  // a failure leaves that symbol's legs valued as they were
}

}  // namespace

AppResult<CurrentPriceDto> fetch_current_price(db::ConnectionManager& conn,
                                               const market::ChartServiceConfig& chart,
                                               const std::string& symbol, std::optional<DataSource> source) {
  const std::string normalized = portfolio_core::util::to_upper(portfolio_core::util::trim(symbol));
  if (normalized.empty()) return fail(Error::message("symbol required"));
  WENDLE_TRY_ASSIGN(std::vector<DecisionSymbol> known,
                    conn.with_read_conn(source, [&](Connection& c) -> AppResult<std::vector<DecisionSymbol>> {
                      WENDLE_TRY_ASSIGN(auto rows, decision_symbols(c, normalized));
                      return rows;
                    }));
  const auto today = today_utc();
  std::optional<std::string> first_trade_day;
  for (const DecisionSymbol& s : known) {
    if (s.symbol == normalized) first_trade_day = s.first_trade_day;
  }
  WENDLE_TRY_ASSIGN(market::ChartSeries series,
                    market::fetch_yahoo_chart(chart, normalized, window_start(today, first_trade_day), today,
                                              market::ChartEvents::Splits));
  if (series.points.empty()) return fail(Error::message("No prices returned for " + normalized));
  CurrentPriceDto dto{normalized, format_ymd(series.points.back().date), series.points.back().close};
  // The price and the splits it is valued with are stored together or not at all.
  WENDLE_TRY(conn.with_write_conn(source, [&](Connection& c) -> AppResult<void> {
    WENDLE_TRY_ASSIGN(auto tx, portfolio_core::db::Transaction::begin(c));
    WENDLE_TRY(upsert_counterfactual_price(c, dto.symbol, dto.as_of_date, dto.price));
    WENDLE_TRY(store_splits(c, dto.symbol, series.splits));
    WENDLE_TRY(tx.commit());
    return {};
  }));
  // The decision is valued on both of its sides: the other symbols of the
  // decisions that hold this one are asked for their splits too.
  for (const DecisionSymbol& other : known) {
    if (other.symbol != normalized) store_splits_reported(conn, chart, source, other, today);
  }
  return dto;
}

AppResult<RefreshPricesSummary> refresh_decision_source_prices(db::ConnectionManager& conn,
                                                               const market::ChartServiceConfig& chart,
                                                               std::optional<DataSource> source) {
  WENDLE_TRY_ASSIGN(std::vector<DecisionSymbol> symbols,
                    conn.with_read_conn(source, [](Connection& c) -> AppResult<std::vector<DecisionSymbol>> {
                      WENDLE_TRY_ASSIGN(auto rows, decision_symbols(c, std::nullopt));
                      return rows;
                    }));
  RefreshPricesSummary summary;
  const auto today = today_utc();
  for (const DecisionSymbol& sold : symbols) {
    if (!sold.sold) continue;
    const std::string& symbol = sold.symbol;
    summary.symbols_attempted.push_back(symbol);
    auto series = market::fetch_yahoo_chart(chart, symbol, window_start(today, sold.first_trade_day), today,
                                            market::ChartEvents::Splits);
    if (!series) {
      summary.symbols_failed.emplace_back(symbol, series.error().display());
      continue;
    }
    if (series->points.empty()) {
      summary.symbols_failed.emplace_back(symbol, "no prices returned");
      continue;
    }
    const std::string date = format_ymd(series->points.back().date);
    const double close = series->points.back().close;
    // The close and the splits it is valued with are stored together or not at all.
    auto stored = conn.with_write_conn(source, [&](Connection& c) -> AppResult<void> {
      WENDLE_TRY_ASSIGN(auto tx, portfolio_core::db::Transaction::begin(c));
      WENDLE_TRY(upsert_counterfactual_price(c, symbol, date, close));
      WENDLE_TRY(
          c.execute("UPDATE market_data SET current_price = ?1, price_date = ?2, "
                    "last_updated = CURRENT_TIMESTAMP WHERE symbol = ?3",
                    close, date, symbol));
      WENDLE_TRY(store_splits(c, symbol, series->splits));
      WENDLE_TRY(tx.commit());
      return {};
    });
    if (stored) {
      summary.symbols_succeeded.push_back(symbol);
    } else {
      summary.symbols_failed.emplace_back(symbol, stored.error().display());
    }
  }
  // The symbols only bought in decisions are asked for their splits alone:
  // their value comes from the market data, and the reply does not list them.
  for (const DecisionSymbol& bought : symbols) {
    if (!bought.sold) store_splits_reported(conn, chart, source, bought, today);
  }
  summary.completed_at = portfolio_core::util::now_rfc3339_utc();
  return summary;
}

}  // namespace wendle_finance_lib::commands::allocation_decisions
