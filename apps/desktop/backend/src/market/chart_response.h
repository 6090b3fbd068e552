// Reading the chart service's answer into daily closes and split events.
// The body must have the service's shape (chart.result[].timestamp /
// indicators.quote[].close); a listed key of the wrong JSON type anywhere
// makes the body unreadable. The split events (result.events.splits) are
// read leniently: an entry without a positive date, numerator and
// denominator, or whose ratio is no usable number (split_ratio), is passed
// over. Each point and split is dated by its exchange's day (see
// exchange_day.h). Pure functions.
#pragma once

#include <chrono>
#include <optional>
#include <string>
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

// How many shares one share becomes in a split of numerator : denominator,
// when that is a finite number above 0; none otherwise (two finite ratio
// fields can still divide to infinity or to 0). A split without one is
// passed over wherever it is met.
std::optional<double> split_ratio(double numerator, double denominator);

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

// A request's series (or failure) with whether the service answered for the
// symbol: a series, or its own word that it has no data for the symbol or
// does not know it (a 2xx body of the service's shape, whatever it reports;
// any 404). No answer arrived, or none about the symbol, when the request
// failed on the way, the body could not be read, or the service refused
// (429, a 5xx, any other status).
struct ChartOutcome {
  error::AppResult<ChartSeries> series;
  bool answered = false;
  // A failure as the page shows it, one sentence (service_sentence.h); empty
  // with a series.
  std::string sentence;
};

// read_chart_answer, with whether that answer speaks for the symbol.
ChartOutcome read_chart_outcome(long status, std::string_view body);

}  // namespace wendle_finance_lib::market
