// New York's last close before an instant: 16:00 New York time on the latest
// Monday to Friday whose close has passed, in the offset of that moment.
#include <gtest/gtest.h>

#include "market/exchange_day.h"

namespace {

using wendle_finance_lib::market::new_york_last_close;

TEST(NewYorkLastClose, IsTheLatestWeekdaysFourOClockAtOrBeforeTheInstant) {
  struct Case {
    const char* name;
    long long at;
    long long close;
  };
  const Case cases[] = {
      // 2026-12-18 is a Friday; New York is UTC−5 in December, −4 in July.
      {"Friday 15:59:59 New York: Thursday's", 1797627599, 1797541200},  // 12-17 21:00 UTC
      {"Friday 16:00 New York: its own", 1797627600, 1797627600},        // 12-18 21:00 UTC
      {"Saturday noon UTC: Friday's", 1797681600, 1797627600},           // 12-18 21:00 UTC
      {"Monday 09:00 New York: Friday's", 1797861600, 1797627600},       // 12-18 21:00 UTC
      {"a summer Wednesday 16:30 New York", 1782937800, 1782936000},     // 07-01 20:00 UTC
      {"Monday after the clocks went back: Friday's summer close", 1793613600,
       1793390400},  // 11-02 10:00 UTC → 10-30 16:00 EDT, 20:00 UTC
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(new_york_last_close(c.at), c.close);
  }
}

}  // namespace
