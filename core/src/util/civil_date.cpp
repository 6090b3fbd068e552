/*
 * Checks and converts "%Y-%m-%d" text to a count of days since 1970-01-01. parse_ymd_days reads
 * the year, month and day with read_digits, checks the month's range and then the day against
 * days_in_month (leap years from is_leap), and only then calls days_from_civil, which expects a
 * valid date.
 */
#include "util/civil_date.h"

namespace portfolio_core::util {
namespace {

// Years beyond this magnitude are not dates the system can represent.
constexpr int64_t kMaxYear = 262143;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Reads 1..max_digits digits at `pos`; advances pos.
std::optional<int64_t> read_digits(std::string_view s, std::size_t& pos, std::size_t max_digits) {
  const std::size_t start = pos;
  int64_t value = 0;
  // The cap stops the read rather than failing it: in "20245-01-01" the year reads 2024 and the
  // '5' left at pos is then refused because it is not "-".
  while (pos < s.size() && is_digit(s[pos]) && pos - start < max_digits) {
    value = value * 10 + (s[pos] - '0');
    ++pos;
  }
  if (pos == start) return std::nullopt;
  return value;
}

bool is_leap(int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

unsigned days_in_month(int64_t y, unsigned m) {
  static constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && is_leap(y) ? 29 : kDays[m - 1];
}

}  // namespace

int64_t days_from_civil(int64_t y, unsigned m, unsigned d) {
  // Howard Hinnant's algorithm.
  y -= m <= 2;
  // Rounds toward minus infinity for negative years, e.g. y = -1 gives (-400)/400 = -1.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  // Counts days from March 1, so February's leap day falls at the year's end.
  const int64_t doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // Check: 1970-01-01 gives y 1969, era 4, yoe 369, doy 306, doe 135080, so 584388 + 135080 -
  // 719468 = 0.
  return era * 146097 + doe - 719468;
}

std::optional<int64_t> parse_ymd_days(std::string_view s) {
  std::size_t pos = 0;
  bool negative = false;
  std::optional<int64_t> year;
  if (pos < s.size() && (s[pos] == '+' || s[pos] == '-')) {
    negative = s[pos] == '-';
    ++pos;
    year = read_digits(s, pos, 7);
    if (pos < s.size() && is_digit(s[pos])) return std::nullopt;
  } else {
    year = read_digits(s, pos, 4);
  }
  if (!year || *year > kMaxYear) return std::nullopt;
  if (pos >= s.size() || s[pos] != '-') return std::nullopt;
  ++pos;
  const auto month = read_digits(s, pos, 2);
  if (!month || pos >= s.size() || s[pos] != '-') return std::nullopt;
  ++pos;
  const auto day = read_digits(s, pos, 2);
  if (!day || pos != s.size()) return std::nullopt;
  const int64_t y = negative ? -*year : *year;
  // Must precede days_in_month, which indexes its table by m - 1.
  if (*month < 1 || *month > 12) return std::nullopt;
  const auto m = static_cast<unsigned>(*month);
  if (*day < 1 || *day > days_in_month(y, m)) return std::nullopt;
  return days_from_civil(y, m, static_cast<unsigned>(*day));
}

}  // namespace portfolio_core::util
