// The current time and date as the system writes them.
//   rfc3339_utc      "2024-03-01T12:34:56.123+00:00": UTC, offset always
//                    "+00:00" (never "Z"), the fraction in 3, 6 or 9 digits
//                    (the fewest that hold the nanoseconds exactly), none
//                    when it is zero.
//   local_date_today today's calendar date in the machine's time zone.
//   utc_date         the UTC calendar date of a moment.
// Dates are "%Y-%m-%d". Independent of the process locale.
#pragma once

#include <chrono>
#include <ctime>
#include <string>

namespace portfolio_core::util {

std::string rfc3339_utc(std::chrono::system_clock::time_point t);
std::string now_rfc3339_utc();
std::string local_date_today();
std::string utc_date(std::time_t seconds);

}  // namespace portfolio_core::util
