// Calendar dates as the decision, price and benchmark commands read and write
// them: "%Y-%m-%d" texts, whole-day differences and today's date in UTC and
// New York. Pure functions except today_utc() and new_york_today(), which
// read the system clock.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace wendle_finance_lib::commands::allocation_decisions {

// The day count answered when either date of days_between does not parse.
inline constexpr int64_t kUnparsableDays = INT64_MAX;

// A valid calendar date in the "%Y-%m-%d" form; anything after the day (a
// time of day) or a day that does not exist (2024-02-30) gives nullopt.
std::optional<std::chrono::sys_days> parse_ymd(std::string_view text);

// Why `text` is not such a date, for messages; empty when it is one.
std::string ymd_parse_problem(std::string_view text);

std::string format_ymd(std::chrono::sys_days day);

// Whole days from `start` to `end` (end minus start, negative when end is
// earlier); kUnparsableDays when either does not parse.
int64_t days_between(std::string_view start, std::string_view end);

// The current calendar date in UTC.
std::chrono::sys_days today_utc();

// The day of the New York session whose closes the chart service can give
// now: New York's date, or the day before before the 09:30 open (the day a
// positions file written now is dated by, market/exchange_day.h). The day a
// chart answer is dated by and the last day a request asks for.
std::chrono::sys_days new_york_today();

}  // namespace wendle_finance_lib::commands::allocation_decisions
