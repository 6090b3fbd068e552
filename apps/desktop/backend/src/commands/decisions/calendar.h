// Calendar dates as the decision, price and benchmark commands read and write
// them: "%Y-%m-%d" texts, whole-day differences and today's date in UTC.
// Pure functions except today_utc(), which reads the system clock.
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

}  // namespace wendle_finance_lib::commands::allocation_decisions
