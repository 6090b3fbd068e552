#include "market/exchange_day.h"

#include <date/tz.h>

#include <exception>

namespace wendle_finance_lib::market {

namespace {

// Local times whose date lies in the years 1 to 9999.
constexpr long long kFirstSecond = -62135596800LL;  // 0001-01-01T00:00:00
constexpr long long kLastSecond = 253402300799LL;   // 9999-12-31T23:59:59

// No zone lies a day or more from UTC; a larger offset is no offset.
constexpr long long kMaxOffsetSeconds = 86400;

// Zone names as the database spells them ("Australia/Sydney",
// "America/Argentina/Buenos_Aires", "Etc/GMT+5"): nothing else is looked up.
bool plausible_zone_name(std::string_view name) {
  if (name.empty() || name.size() > 64 || name.front() == '/' || name.find("..") != std::string_view::npos)
    return false;
  for (char c : name) {
    const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '/' ||
                    c == '_' || c == '-' || c == '+';
    if (!ok) return false;
  }
  return true;
}

const date::time_zone* find_zone(std::string_view name) {
  if (!plausible_zone_name(name)) return nullptr;
  try {
    return date::locate_zone(name);
  } catch (const std::exception&) {
    return nullptr;  // unknown to the database, or no database on this system
  }
}

}  // namespace

ExchangeDay ExchangeDay::from(std::optional<std::string_view> zone_name, std::optional<long long> gmtoffset) {
  ExchangeDay rule;
  if (zone_name) rule.zone_ = find_zone(*zone_name);
  if (!rule.zone_ && gmtoffset && *gmtoffset > -kMaxOffsetSeconds && *gmtoffset < kMaxOffsetSeconds)
    rule.fixed_offset_ = *gmtoffset;
  return rule;
}

std::optional<long long> ExchangeDay::local_seconds(long long t) const {
  if (t < kFirstSecond - kMaxOffsetSeconds || t > kLastSecond + kMaxOffsetSeconds) return std::nullopt;
  long long offset = fixed_offset_;
  if (zone_) {
    try {
      offset = zone_->get_info(date::sys_seconds(std::chrono::seconds(t))).offset.count();
    } catch (const std::exception&) {
      offset = 0;
    }
  }
  const long long local = t + offset;
  if (local < kFirstSecond || local > kLastSecond) return std::nullopt;
  return local;
}

std::optional<std::chrono::sys_days> ExchangeDay::date_of(long long t) const {
  const std::optional<long long> local = local_seconds(t);
  if (!local) return std::nullopt;
  long long day = *local / 86400;
  if (*local % 86400 < 0) --day;  // floor, for instants before 1970
  return std::chrono::sys_days(std::chrono::days(day));
}

std::optional<std::chrono::sys_days> positions_price_day(long long t) {
  constexpr long long kSessionOpen = 9 * 3600 + 30 * 60;  // 09:30
  const ExchangeDay new_york = ExchangeDay::from("America/New_York", std::nullopt);
  const std::optional<std::chrono::sys_days> day = new_york.date_of(t);
  if (!day || !new_york.knows_zone()) return day;
  const long long since_midnight = *new_york.local_seconds(t) - day->time_since_epoch().count() * 86400LL;
  if (since_midnight < kSessionOpen) return *day - std::chrono::days(1);
  return day;
}

std::optional<long long> new_york_last_close(long long t) {
  constexpr long long kSessionClose = 16 * 3600;  // 16:00
  const ExchangeDay new_york = ExchangeDay::from("America/New_York", std::nullopt);
  const std::optional<long long> local = new_york.local_seconds(t);
  if (!local) return std::nullopt;
  long long day = *local / 86400;
  if (*local % 86400 < 0) --day;
  if (*local - day * 86400 < kSessionClose) --day;
  // Back to a Monday to Friday: 1970-01-01 was a Thursday.
  auto weekday = [](long long d) { return ((d + 4) % 7 + 7) % 7; };  // 0 is Sunday
  while (weekday(day) == 0 || weekday(day) == 6) --day;
  const long long close_local = day * 86400 + kSessionClose;
  // The zone's offset at that moment (no change of offset falls near 16:00).
  const long long guess = close_local - (*local - t);
  const std::optional<long long> guessed = new_york.local_seconds(guess);
  if (!guessed) return std::nullopt;
  return close_local - (*guessed - guess);
}

}  // namespace wendle_finance_lib::market
