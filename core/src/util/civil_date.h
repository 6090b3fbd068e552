// Calendar dates written year-month-day ("%Y-%m-%d") and day arithmetic on
// the proleptic Gregorian calendar. No time zone is involved. Pure functions.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace portfolio_core::util {

// Days since 1970-01-01 of a valid date.
int64_t days_from_civil(int64_t year, unsigned month, unsigned day);

// Reads "%Y-%m-%d" as a whole: a year of 1 to 4 digits, or a sign followed
// by digits; "-"; a month of 1 or 2 digits; "-"; a day of 1 or 2 digits;
// nothing else. The date must exist (2024-02-30 does not). Gives the day
// number of days_from_civil, or none.
std::optional<int64_t> parse_ymd_days(std::string_view text);

}  // namespace portfolio_core::util
