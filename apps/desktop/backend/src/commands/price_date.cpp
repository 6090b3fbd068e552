/*
 * Turns a moment into its price day's "%Y-%m-%d" text: the trading day market::positions_price_day
 * gives, or the UTC date when it gives none; the time_point overload converts first.
 */
#include "commands/price_date.h"

#include "commands/decisions/calendar.h"
#include "market/exchange_day.h"
#include "util/clock.h"

namespace wendle_finance_lib::commands {

std::string price_date_at(std::time_t t) {
  const auto day = market::positions_price_day(static_cast<long long>(t));
  return day ? allocation_decisions::format_ymd(*day) : portfolio_core::util::utc_date(t);
}

std::string price_date_at(std::chrono::system_clock::time_point t) {
  return price_date_at(std::chrono::system_clock::to_time_t(t));
}

}  // namespace wendle_finance_lib::commands
