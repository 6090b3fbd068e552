/*
 * Checks the Modified Dietz return against hand-worked cases. Each case gives dated cash flows, a
 * start and end date and the values on those dates, and the result's return percent, gain
 * excluding flows and net flow must all match. A same-day period, an end before the start or an
 * unreadable period date gives zero for all three. A zero or negative denominator zeroes only the
 * return, and the gain and net flow are still reported.
 */
#include "performance/modified_dietz.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using portfolio_core::performance::modified_dietz;
using Flows = std::vector<std::pair<std::string, double>>;

TEST(ModifiedDietz, WorkedExamplesAndDegenerateInputs) {
  struct Case {
    const char* name;
    Flows flows;
    std::string start, end;
    double start_value, end_value;
    double return_pct, gain, net_flow;
  };
  // Worked mid-period deposit: the flow on the 16th has 15 of 30 days left, so its weight is 0.5.
  // The denominator is 100 + 5 = 105 and the gain 120 − 100 − 10 = 10, giving 9.5238%. In the
  // negative case the weight is 29/30, so 100 − 483.3 falls below zero.
  const Case cases[] = {
      {"no flows", {}, "2024-01-01", "2024-01-31", 100, 120, 20.0, 20.0, 0},
      {"mid-period deposit",
       {{"2024-01-16", 10}},
       "2024-01-01",
       "2024-01-31",
       100,
       120,
       9.523809523809524,
       10,
       10},
      {"mid-period withdrawal",
       {{"2024-01-16", -30}},
       "2024-01-01",
       "2024-01-31",
       100,
       80,
       11.76470588235294,
       10,
       -30},
      {"flow on end date has no weight",
       {{"2024-01-31", 10}},
       "2024-01-01",
       "2024-01-31",
       100,
       120,
       10.0,
       10,
       10},
      {"flow on start date has full weight",
       {{"2024-01-01", 10}},
       "2024-01-01",
       "2024-01-31",
       100,
       120,
       10.0 / 110.0 * 100.0,
       10,
       10},
      {"unreadable flow date counts only in the net flow",
       {{"", 10}},
       "2024-01-01",
       "2024-01-31",
       100,
       120,
       10.0,
       10,
       10},
      {"same day", {{"2024-01-01", 10}}, "2024-01-01", "2024-01-01", 100, 120, 0, 0, 0},
      {"end before start", {}, "2024-01-31", "2024-01-01", 100, 120, 0, 0, 0},
      {"start not a date", {}, "2024-02-30", "2024-03-31", 100, 120, 0, 0, 0},
      {"brokerage date format", {}, "01/05/2024", "2024-03-31", 100, 120, 0, 0, 0},
      {"zero start value", {}, "2024-01-01", "2024-01-31", 0, 50, 0, 50, 0},
      {"negative denominator", {{"2024-01-02", -500}}, "2024-01-01", "2024-01-31", 100, 50, 0, 450, -500},
      {"leap day", {}, "2024-02-29", "2024-03-01", 100, 101, 1.0, 1, 0},
  };
  for (const auto& c : cases) {
    const auto r = modified_dietz(c.flows, c.start, c.end, c.start_value, c.end_value);
    EXPECT_DOUBLE_EQ(r.return_pct, c.return_pct) << c.name;
    EXPECT_DOUBLE_EQ(r.gain_ex_flows, c.gain) << c.name;
    EXPECT_DOUBLE_EQ(r.net_flow, c.net_flow) << c.name;
  }
}

}  // namespace
