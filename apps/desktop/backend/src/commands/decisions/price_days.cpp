/*
 * Reads stored prices per symbol, each tied to a trading day, and finds the newest day on which a
 * set of symbols is priced. stored_day_prices_of merges market_data's current price with
 * counterfactual_prices rows in one UNION query. It moves weekend days back to Friday and keeps
 * one price per day, newest first. common_day and price_on search those lists, and store_last_bar
 * writes the newest chart bar that later reads pick up.
 */
#include "commands/decisions/price_days.h"

#include <algorithm>
#include <map>

#include "commands/decisions/calendar.h"

namespace wendle_finance_lib::commands::allocation_decisions {

using portfolio_core::db::Connection;
using portfolio_core::db::DbResult;
using portfolio_core::db::Row;

// Only weekends move: a Saturday goes back one day and a Sunday two, both to Friday; weekdays,
// holidays included, stay as they are.
std::chrono::sys_days trading_day(std::chrono::sys_days day) {
  const std::chrono::weekday wd{day};
  if (wd == std::chrono::Saturday) return day - std::chrono::days(1);
  if (wd == std::chrono::Sunday) return day - std::chrono::days(2);
  return day;
}

DbResult<std::vector<DayPrice>> stored_day_prices(Connection& conn, const std::string& symbol,
                                                  const SplitsKept& kept) {
  // The symbol was seeded by stored_day_prices_of, so an unpriced symbol yields an empty list.
  WENDLE_TRY_ASSIGN(auto by_symbol, stored_day_prices_of(conn, {symbol}, kept));
  return std::move(by_symbol[symbol]);
}

DbResult<std::map<std::string, std::vector<DayPrice>>> stored_day_prices_of(
    Connection& conn, const std::vector<std::string>& symbols, const SplitsKept& kept) {
  std::map<std::string, std::vector<DayPrice>> out;
  // Every requested symbol gets an entry, empty if unpriced, so callers may index any of them.
  for (const std::string& s : symbols) out[s];
  if (symbols.empty()) return out;
  struct Dated {
    std::string symbol;
    std::optional<std::string> day;
    double price = 0;
    int64_t market = 0;
  };
  std::string listed;
  // Three symbols give "?1, ?2, ?3". Both halves of the UNION reuse these numbered placeholders,
  // so each symbol is bound only once.
  for (size_t i = 0; i < symbols.size(); ++i) listed += (i == 0 ? "?" : ", ?") + std::to_string(i + 1);
  // Without kept.market_price_days every market row has a NULL day and is dated today below.
  const std::string market_day = kept.market_price_days ? "date(price_date)" : "NULL";
  // By symbol, the market price first, then the store's newest first: the
  // first price of each trading day wins.
  WENDLE_TRY_ASSIGN(
      portfolio_core::db::Statement stmt,
      conn.prepare("SELECT symbol, " + market_day +
                   ", current_price, 1 FROM market_data "
                   "WHERE symbol IN (" +
                   listed +
                   ") AND current_price IS NOT NULL "
                   "UNION ALL SELECT symbol, date(as_of_date), price, 0 FROM counterfactual_prices "
                   "WHERE symbol IN (" +
                   listed + ") ORDER BY 1, 4 DESC, 2 DESC"));
  for (size_t i = 0; i < symbols.size(); ++i) {
    WENDLE_TRY(stmt.bind(static_cast<int>(i + 1), symbols[i]));
  }
  // std::greater<> orders days newest first, which works because "%Y-%m-%d" strings compare like
  // dates. emplace never replaces a day already present, so the row order sets the winner: a
  // market price, then the latest stored date. For example, Saturday and Friday rows both map to
  // Friday, and the Saturday row comes first and is kept.
  std::map<std::string, std::map<std::string, double, std::greater<>>> by_day;
  const std::string today = format_ymd(new_york_today());
  for (;;) {
    WENDLE_TRY_ASSIGN(bool has_row, stmt.step());
    if (!has_row) break;
    const Row r = stmt.row();
    Dated d;
    WENDLE_TRY_ASSIGN(d.symbol, r.get<std::string>(0));
    WENDLE_TRY_ASSIGN(d.day, r.get<std::optional<std::string>>(1));
    WENDLE_TRY_ASSIGN(d.price, r.get<double>(2));
    WENDLE_TRY_ASSIGN(d.market, r.get<int64_t>(3));
    // A market price stored without its day is taken as today's, with every
    // split in it, as it was before the days were kept.
    const std::optional<std::string> own = d.day ? d.day : d.market ? std::optional(today) : std::nullopt;
    // A stored-price row without a date, or a day that fails to parse, is dropped.
    if (!own) continue;
    auto parsed = parse_ymd(*own);
    if (!parsed) continue;
    by_day[d.symbol].emplace(format_ymd(trading_day(*parsed)), d.price);
  }
  for (const auto& [symbol, days] : by_day) {
    std::vector<DayPrice>& list = out[symbol];
    for (const auto& [day, price] : days) list.push_back(DayPrice{day, price});
  }
  return out;
}

std::optional<std::string> common_day(const std::vector<const std::vector<DayPrice>*>& prices,
                                      const std::optional<std::string>& from) {
  if (prices.empty()) return std::nullopt;
  // The first list's days, newest first, until one is in every other list.
  for (const DayPrice& candidate : *prices.front()) {
    // The front list runs newest first, so once a candidate falls before `from` no later one can
    // qualify; `from` itself still counts.
    if (from && candidate.day < *from) break;
    bool everywhere = true;
    for (const std::vector<DayPrice>* other : prices)
      everywhere = everywhere && price_on(*other, candidate.day);
    if (everywhere) return candidate.day;
  }
  return std::nullopt;
}

std::optional<double> price_on(const std::vector<DayPrice>& prices, const std::string& day) {
  for (const DayPrice& p : prices) {
    // A plain linear scan on exact day-string equality.
    if (p.day == day) return p.price;
  }
  return std::nullopt;
}

DbResult<void> store_last_bar(Connection& conn, const std::string& symbol,
                              const market::ChartSeries& series) {
  // An empty series stores nothing and still succeeds.
  if (series.points.empty()) return {};
  const market::ChartPoint& last = series.points.back();
  // An upsert on (symbol, as_of_date): refetching the same day replaces the price and refreshes
  // fetched_at without adding a row. Only the last point's close is kept.
  WENDLE_TRY(conn.execute(
      "INSERT INTO counterfactual_prices (symbol, as_of_date, price) VALUES (?1, ?2, ?3) "
      "ON CONFLICT(symbol, as_of_date) DO UPDATE SET price = excluded.price, fetched_at = CURRENT_TIMESTAMP",
      symbol, format_ymd(last.date), last.close));
  return {};
}

}  // namespace wendle_finance_lib::commands::allocation_decisions
