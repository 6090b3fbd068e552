// Reading the chart service's answer into daily closes and split events.
// The body must have the service's shape (chart.result[].timestamp /
// indicators.quote[].close); a listed key of the wrong JSON type anywhere
// makes the body unreadable. The split events (result.events.splits) are
// read leniently: an entry without a positive date, numerator and
// denominator is passed over. Each point and split is dated by its
// exchange's day (see exchange_day.h). Pure function.
#pragma once

#include <chrono>
#include <string_view>
#include <vector>

#include "error/error.h"

namespace wendle_finance_lib::market {

struct ChartPoint {
  std::chrono::sys_days date;  // the exchange's day of the bar's timestamp
  double close = 0;
};

// A stock split: from `date` on, each share is numerator / denominator
// shares ("4:1" is 4 / 1).
struct ChartSplit {
  std::chrono::sys_days date;  // the exchange's day of the split's timestamp
  double numerator = 1;
  double denominator = 1;
};

struct ChartSeries {
  std::vector<ChartPoint> points;  // in the service's order
  std::vector<ChartSplit> splits;  // by their keys in the body
};

// The series of the first result of an answer with HTTP status `status`, or
// an Error::Message with the text for what the answer lacks or reports: a
// status outside 2xx is "Yahoo Finance answered HTTP <status>" unless the
// body is the service's own error report. A result with `meta` but no
// timestamps (a range without a trading day) is a series without points.
error::AppResult<ChartSeries> read_chart_answer(long status, std::string_view body);

}  // namespace wendle_finance_lib::market
