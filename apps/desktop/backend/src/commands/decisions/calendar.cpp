/*
 * Parses, explains, formats and subtracts "%Y-%m-%d" dates and reads today's date. parse_ymd and
 * days_between both rest on parse_ymd_days' day numbers since the epoch, and format_ymd turns such
 * a number back into text. ymd_parse_problem calls parse_ymd again on shorter prefixes to word its
 * message. new_york_today uses the exchange-day rule and falls back to the UTC date.
 */
#include "commands/decisions/calendar.h"

#include <cstdio>

#include "market/exchange_day.h"
#include "util/civil_date.h"

namespace wendle_finance_lib::commands::allocation_decisions {

std::optional<std::chrono::sys_days> parse_ymd(std::string_view text) {
  auto days = portfolio_core::util::parse_ymd_days(text);
  if (!days) return std::nullopt;
  return std::chrono::sys_days(std::chrono::days(*days));
}

// The checks run in order and the first that matches gives the message; "2024-01-15x" has the
// parsable prefix "2024-01-15" and so reports trailing input.
std::string ymd_parse_problem(std::string_view text) {
  if (parse_ymd(text)) return {};
  // The longest prefix that is a date tells trailing input apart from the rest.
  for (size_t n = text.size(); n-- > 0;) {
    if (parse_ymd(text.substr(0, n))) return "trailing input";
  }
  size_t digits_or_dashes = 0;
  for (char c : text) {
    if ((c >= '0' && c <= '9') || c == '-' || c == '+') ++digits_or_dashes;
  }
  if (digits_or_dashes != text.size()) return "input contains invalid characters";
  size_t dashes = 0;
  for (char c : text) dashes += c == '-';
  // Reached only when no prefix parses and every character is a digit, '-' or '+'; then fewer than
  // two dashes, or a dash at the end, means the day never arrived.
  if (dashes < 2 || text.back() == '-') return "premature end of input";
  // What remains has the shape of a full date but names no valid one.
  return "input is out of range";
}

std::string format_ymd(std::chrono::sys_days day) {
  // Howard Hinnant's civil_from_days, on 64-bit day numbers.
  int64_t z = day.time_since_epoch().count() + 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  const int64_t d = doy - (153 * mp + 2) / 5 + 1;
  const int64_t m = mp < 10 ? mp + 3 : mp - 9;
  const int64_t y = yoe + era * 400 + (m <= 2);
  // Years below 1000 are zero-padded to four digits, and negative years print with a leading
  // minus.
  char buf[80];
  std::snprintf(buf, sizeof buf, "%04lld-%02lld-%02lld", static_cast<long long>(y), static_cast<long long>(m),
                static_cast<long long>(d));
  return buf;
}

int64_t days_between(std::string_view start, std::string_view end) {
  auto a = portfolio_core::util::parse_ymd_days(start);
  auto b = portfolio_core::util::parse_ymd_days(end);
  // Callers must compare against kUnparsableDays before treating the result as a day count.
  if (!a || !b) return kUnparsableDays;
  return *b - *a;
}

std::chrono::sys_days today_utc() {
  return std::chrono::floor<std::chrono::days>(std::chrono::system_clock::now());
}

std::chrono::sys_days new_york_today() {
  const auto now = std::chrono::system_clock::now();
  const long long t = std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count();
  // When positions_price_day gives no day, the UTC date of now is used instead.
  return market::positions_price_day(t).value_or(std::chrono::floor<std::chrono::days>(now));
}

}  // namespace wendle_finance_lib::commands::allocation_decisions
