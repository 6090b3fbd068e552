#include "commands/decisions/price_days.h"

#include <algorithm>
#include <map>

#include "commands/decisions/calendar.h"

namespace wendle_finance_lib::commands::allocation_decisions {

using portfolio_core::db::Connection;
using portfolio_core::db::DbResult;
using portfolio_core::db::Row;

std::chrono::sys_days trading_day(std::chrono::sys_days day) {
  const std::chrono::weekday wd{day};
  if (wd == std::chrono::Saturday) return day - std::chrono::days(1);
  if (wd == std::chrono::Sunday) return day - std::chrono::days(2);
  return day;
}

DbResult<std::vector<DayPrice>> stored_day_prices(Connection& conn, const std::string& symbol,
                                                  const SplitsKept& kept) {
  struct Dated {
    std::optional<std::string> day;
    double price = 0;
    int64_t market = 0;
  };
  const std::string market_day = kept.market_price_days ? "date(price_date)" : "NULL";
  // The market price first, then the store's newest first: the first price
  // of each trading day wins.
  WENDLE_TRY_ASSIGN(std::vector<Dated> rows,
                    conn.query_all(
                        "SELECT " + market_day +
                            ", current_price, 1 FROM market_data "
                            "WHERE symbol = ?1 AND current_price IS NOT NULL "
                            "UNION ALL SELECT date(as_of_date), price, 0 FROM counterfactual_prices "
                            "WHERE symbol = ?1 ORDER BY 3 DESC, 1 DESC",
                        [](const Row& r) -> DbResult<Dated> {
                          Dated d;
                          WENDLE_TRY_ASSIGN(d.day, r.get<std::optional<std::string>>(0));
                          WENDLE_TRY_ASSIGN(d.price, r.get<double>(1));
                          WENDLE_TRY_ASSIGN(d.market, r.get<int64_t>(2));
                          return d;
                        },
                        symbol));
  std::map<std::string, double, std::greater<>> by_day;
  const std::string today = format_ymd(today_utc());
  for (const Dated& d : rows) {
    // A market price stored without its day is taken as today's, with every
    // split in it, as it was before the days were kept.
    const std::optional<std::string> own = d.day ? d.day : d.market ? std::optional(today) : std::nullopt;
    if (!own) continue;
    auto parsed = parse_ymd(*own);
    if (!parsed) continue;
    by_day.emplace(format_ymd(trading_day(*parsed)), d.price);
  }
  std::vector<DayPrice> out;
  for (const auto& [day, price] : by_day) out.push_back(DayPrice{day, price});
  return out;
}

std::optional<std::string> common_day(const std::vector<const std::vector<DayPrice>*>& prices) {
  if (prices.empty()) return std::nullopt;
  // The first list's days, newest first, until one is in every other list.
  for (const DayPrice& candidate : *prices.front()) {
    bool everywhere = true;
    for (const std::vector<DayPrice>* other : prices)
      everywhere = everywhere && price_on(*other, candidate.day);
    if (everywhere) return candidate.day;
  }
  return std::nullopt;
}

std::optional<double> price_on(const std::vector<DayPrice>& prices, const std::string& day) {
  for (const DayPrice& p : prices) {
    if (p.day == day) return p.price;
  }
  return std::nullopt;
}

DbResult<void> store_last_bar(Connection& conn, const std::string& symbol,
                              const market::ChartSeries& series) {
  if (series.points.empty()) return {};
  const market::ChartPoint& last = series.points.back();
  WENDLE_TRY(conn.execute(
      "INSERT INTO counterfactual_prices (symbol, as_of_date, price) VALUES (?1, ?2, ?3) "
      "ON CONFLICT(symbol, as_of_date) DO UPDATE SET price = excluded.price, fetched_at = CURRENT_TIMESTAMP",
      symbol, format_ymd(last.date), last.close));
  return {};
}

}  // namespace wendle_finance_lib::commands::allocation_decisions
