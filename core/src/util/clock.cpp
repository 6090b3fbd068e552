/*
 * Formats times and dates with gmtime_r or localtime_r and snprintf, so the text does not depend
 * on the process locale.
 */
#include "util/clock.h"

#include <cstdio>

namespace portfolio_core::util {
namespace {

std::string format_date(const std::tm& tm) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
  return buf;
}

}  // namespace

std::string rfc3339_utc(std::chrono::system_clock::time_point t) {
  using namespace std::chrono;
  auto ns_total = duration_cast<nanoseconds>(t.time_since_epoch()).count();
  int64_t secs = ns_total / 1'000'000'000;
  int64_t nanos = ns_total % 1'000'000'000;
  // The remainder of a time before 1970 is negative, so a second is borrowed: -0.5 s becomes secs
  // -1, nanos 500000000, written 23:59:59.5.
  if (nanos < 0) {
    nanos += 1'000'000'000;
    secs -= 1;
  }
  std::time_t tt = static_cast<std::time_t>(secs);
  std::tm tm{};
  gmtime_r(&tt, &tm);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1,
                tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
  std::string out = buf;
  if (nanos != 0) {
    char frac[16];
    // Picks the shortest exact width: 123000000 ns gives ".123", 123456000 ns gives ".123456".
    if (nanos % 1'000'000 == 0) {
      std::snprintf(frac, sizeof frac, ".%03lld", static_cast<long long>(nanos / 1'000'000));
    } else if (nanos % 1'000 == 0) {
      std::snprintf(frac, sizeof frac, ".%06lld", static_cast<long long>(nanos / 1'000));
    } else {
      std::snprintf(frac, sizeof frac, ".%09lld", static_cast<long long>(nanos));
    }
    out += frac;
  }
  out += "+00:00";
  return out;
}

std::string now_rfc3339_utc() { return rfc3339_utc(std::chrono::system_clock::now()); }

std::string local_date_today() {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  // The date comes from the machine's time zone, so near midnight it can differ from utc_date.
  localtime_r(&now, &tm);
  return format_date(tm);
}

std::string utc_date(std::time_t seconds) {
  std::tm tm{};
  gmtime_r(&seconds, &tm);
  return format_date(tm);
}

}  // namespace portfolio_core::util
