// The calendar day on which an exchange's session took place, for the
// chart service's bar and split timestamps: the date of the instant in the
// exchange's own time zone, so that a Sydney bar stamped 23:00 UTC (its
// session opens before midnight UTC) is dated the next day.
//
// The zone comes from the answer's `meta.exchangeTimezoneName`, looked up in
// the system's time-zone database, which knows each zone's offset at every
// moment (daylight saving included). When the name is missing or unknown,
// `meta.gmtoffset` (the exchange's offset at the time of the request) is used
// for every instant; without either, the UTC date.
//
// Thread-safe: the database is loaded once per process; an ExchangeDay only
// reads it.
#pragma once

#include <chrono>
#include <optional>
#include <string_view>

namespace date {
class time_zone;
}

namespace wendle_finance_lib::market {

class ExchangeDay {
 public:
  // The UTC day rule.
  ExchangeDay() = default;
  // The rule for a zone name and an offset in seconds from an answer's meta
  // (either may be absent).
  static ExchangeDay from(std::optional<std::string_view> zone_name, std::optional<long long> gmtoffset);

  // The day of the Unix time `t`; nullopt when that day lies outside the
  // years 1 to 9999.
  std::optional<std::chrono::sys_days> date_of(long long t) const;
  // The exchange's clock at `t`: its local time as seconds from 1970-01-01
  // 00:00 local; nullopt when that lies outside the years 1 to 9999.
  std::optional<long long> local_seconds(long long t) const;
  // Whether the rule is the zone's (not a fixed offset or UTC).
  bool knows_zone() const { return zone_ != nullptr; }

 private:
  const date::time_zone* zone_ = nullptr;
  long long fixed_offset_ = 0;  // seconds east of UTC, without a zone
};

// The day of the closes that a positions file written at the Unix time `t`
// shows, by the New York exchange's calendar: the New York date of `t`, or
// the day before when `t` is before 09:30 New York time (the session has not
// opened, so the file still shows the previous close). The UTC date of `t`
// when the zone database is missing; nullopt outside the years 1 to 9999.
std::optional<std::chrono::sys_days> positions_price_day(long long t);

// The Unix time of the New York session's last close at or before `t`: 16:00
// New York time on the latest Monday to Friday whose close has passed (the
// exchange's holidays are not known). A chart answer given after it holds the
// newest close the service can give. Read by the UTC clock when the zone
// database is missing; nullopt outside the years 1 to 9999.
std::optional<long long> new_york_last_close(long long t);

}  // namespace wendle_finance_lib::market
