// Reading the chart service's JSON body into daily closes. The body must
// have the service's shape (chart.result[].timestamp / indicators.quote[].close);
// a listed key of the wrong JSON type anywhere makes the body unreadable.
// Pure function.
#pragma once

#include <chrono>
#include <string_view>
#include <vector>

#include "error/error.h"

namespace wendle_finance_lib::market {

struct ChartPoint {
  std::chrono::sys_days date;  // UTC date of the bar's timestamp
  double close = 0;
};

// The (date, close) points of the first result in the service's order, or an
// Error::Message with the text for what the body lacks or reports.
error::AppResult<std::vector<ChartPoint>> parse_chart_body(std::string_view body);

}  // namespace wendle_finance_lib::market
