/*
 * Reads one HTTP answer from the chart service into a ChartOutcome. read_chart_outcome parses the
 * body first. For a non-2xx status the body only supplies the service's own error report; for 2xx
 * it must be parsed and of the checked shape. read_series then takes the first result's dated
 * closes and splits, using the day rule from that result's meta. Because parse_body runs
 * check_shape before anything reads the tree, later code indexes keys and calls get<> without type
 * checks.
 */
#include "market/chart_response.h"

#include <cmath>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "market/exchange_day.h"
#include "market/service_sentence.h"

namespace wendle_finance_lib::market {

using error::AppResult;
using error::Error;
using portfolio_core::fail;
using JsonIn = nlohmann::json;

namespace {

const char* kParseFailed = "Failed to parse Yahoo Finance response: ";

// Names JSON types as the reader's messages do: arrays are "sequence" and objects are "map".
std::string type_name(const JsonIn& v) {
  switch (v.type()) {
    case JsonIn::value_t::null:
      return "null";
    case JsonIn::value_t::boolean:
      return "boolean";
    case JsonIn::value_t::number_integer:
    case JsonIn::value_t::number_unsigned:
      return "integer";
    case JsonIn::value_t::number_float:
      return "floating point";
    case JsonIn::value_t::string:
      return "string";
    case JsonIn::value_t::array:
      return "sequence";
    case JsonIn::value_t::object:
      return "map";
    default:
      return "value";
  }
}

// A type mismatch at `path`, worded like the JSON reader's other failures.
std::optional<std::string> expect(const JsonIn& v, bool ok, const char* expected, const std::string& path) {
  if (ok) return std::nullopt;
  return "invalid type: " + type_name(v) + ", expected " + expected + " at " + path;
}

// Checks the types of every listed key of every result; nullopt when the
// body has the expected shape.
std::optional<std::string> check_shape(const JsonIn& body) {
  if (auto e = expect(body, body.is_object(), "struct YahooChartResponse", "top level")) return e;
  auto chart = body.find("chart");
  if (chart == body.end()) return std::string("missing field `chart`");
  if (auto e = expect(*chart, chart->is_object(), "struct YahooChart", "chart")) return e;
  auto result = chart->find("result");
  // A missing or null chart.result passes the shape check; read_series reports it as no result.
  if (result == chart->end() || result->is_null()) return std::nullopt;
  if (auto e = expect(*result, result->is_array(), "a sequence", "chart.result")) return e;
  for (size_t i = 0; i < result->size(); ++i) {
    const JsonIn& r = (*result)[i];
    const std::string at = "chart.result[" + std::to_string(i) + "]";
    if (auto e = expect(r, r.is_object(), "struct YahooChartResult", at)) return e;
    auto ts = r.find("timestamp");
    if (ts != r.end() && !ts->is_null()) {
      if (auto e = expect(*ts, ts->is_array(), "a sequence", at + ".timestamp")) return e;
      for (const JsonIn& t : *ts) {
        // An unsigned value above INT64_MAX, such as 2^63, is refused so the later get<long long>
        // cannot wrap; a float such as 1.5 is refused as well.
        bool fits = t.is_number_integer() && !(t.is_number_unsigned() && t.get<uint64_t>() > INT64_MAX);
        if (auto e = expect(t, fits, "i64", at + ".timestamp")) return e;
      }
    }
    auto ind = r.find("indicators");
    if (ind == r.end()) return "missing field `indicators` at " + at;
    if (auto e = expect(*ind, ind->is_object(), "struct YahooIndicators", at + ".indicators")) return e;
    auto quote = ind->find("quote");
    if (quote == ind->end()) return "missing field `quote` at " + at + ".indicators";
    if (auto e = expect(*quote, quote->is_array(), "a sequence", at + ".indicators.quote")) return e;
    for (const JsonIn& q : *quote) {
      if (auto e = expect(q, q.is_object(), "struct YahooQuote", at + ".indicators.quote")) return e;
      auto close = q.find("close");
      // A missing or null close list is allowed here; read_series reports it only for the first
      // quote of the first result.
      if (close == q.end() || close->is_null()) continue;
      if (auto e = expect(*close, close->is_array(), "a sequence", at + ".indicators.quote.close")) return e;
      for (const JsonIn& c : *close) {
        // A close may be null (no bar for that timestamp) or any number, integers included.
        if (auto e = expect(c, c.is_null() || c.is_number(), "f64", at + ".indicators.quote.close")) return e;
      }
    }
  }
  return std::nullopt;
}

std::string http_status_text(long status) {
  std::string text = "Yahoo Finance answered HTTP " + std::to_string(status);
  if (status == 429) text += "; it is refusing requests for a while, try again later";
  return text;
}

// The body as JSON of the expected shape, or the parse failure's text.
AppResult<JsonIn> parse_body(std::string_view text) {
  JsonIn body;
  try {
    // An empty text fails to parse; for a refusal that only means no error report is found.
    body = JsonIn::parse(text.begin(), text.end());
  } catch (const JsonIn::exception& e) {
    std::string what = e.what();
    // Drop the library's "[json.exception.parse_error.101] " prefix.
    if (!what.empty() && what.front() == '[') {
      size_t close = what.find("] ");
      if (close != std::string::npos) what = what.substr(close + 2);
    }
    return fail(Error::message(kParseFailed + what));
  }
  if (auto problem = check_shape(body)) return fail(Error::message(kParseFailed + *problem));
  return body;
}

// The service's error report of a parsed body, written as compact JSON.
std::optional<std::string> reported_error(const JsonIn& body) {
  // Safe only because check_shape has already required `chart` to exist and be an object.
  const JsonIn& chart = body["chart"];
  auto error = chart.find("error");
  if (error == chart.end() || error->is_null()) return std::nullopt;
  // dump() without indent gives one line, e.g. {"code":"x"}.
  return error->dump();
}

// A finite number above 0 under `key` of `entry`.
std::optional<double> positive_number(const JsonIn& entry, const char* key) {
  auto v = entry.find(key);
  if (v == entry.end() || !v->is_number()) return std::nullopt;
  const double d = v->get<double>();
  // NaN fails isfinite, and zero or negatives fail the second test, so each returned value is
  // strictly positive.
  if (!std::isfinite(d) || d <= 0) return std::nullopt;
  return d;
}

// The day rule of a result's meta: its exchange's zone, else its offset.
ExchangeDay day_rule(const JsonIn& result) {
  auto meta = result.find("meta");
  if (meta == result.end() || !meta->is_object()) return ExchangeDay();
  std::optional<std::string_view> zone;
  auto name = meta->find("exchangeTimezoneName");
  if (name != meta->end() && name->is_string()) zone = name->get_ref<const std::string&>();
  std::optional<long long> offset;
  auto gmt = meta->find("gmtoffset");
  if (gmt != meta->end() && gmt->is_number()) {
    const double v = gmt->get<double>();
    // Only offsets under one day in magnitude are kept, truncated toward zero (-18000.7 becomes
    // -18000); otherwise ExchangeDay::from gets no offset.
    if (std::isfinite(v) && std::fabs(v) < 86400) offset = static_cast<long long>(v);
  }
  return ExchangeDay::from(zone, offset);
}

// The well-formed entries of result.events.splits; anything else there is
// passed over.
std::vector<ChartSplit> read_splits(const JsonIn& result, const ExchangeDay& day) {
  std::vector<ChartSplit> splits;
  auto events = result.find("events");
  if (events == result.end() || !events->is_object()) return splits;
  auto listed = events->find("splits");
  if (listed == events->end() || !listed->is_object()) return splits;
  // Iterates the object's values and ignores their keys, so splits come out in the object's key
  // order.
  for (const JsonIn& entry : *listed) {
    if (!entry.is_object()) continue;
    auto when = positive_number(entry, "date");
    auto numerator = positive_number(entry, "numerator");
    auto denominator = positive_number(entry, "denominator");
    // The 1e15 ceiling keeps the cast to long long in range before date_of.
    if (!when || !numerator || !denominator || *when > 1e15) continue;
    if (!split_ratio(*numerator, *denominator)) continue;
    auto date = day.date_of(static_cast<long long>(*when));
    if (!date) continue;
    splits.push_back(ChartSplit{*date, *numerator, *denominator});
  }
  return splits;
}

// The series of the first result of a body of the expected shape, or the
// text for what it reports or lacks.
AppResult<ChartSeries> read_series(const JsonIn& body) {
  if (auto error = reported_error(body)) return fail(Error::message("Yahoo Finance API error: " + *error));
  const JsonIn& chart = body["chart"];
  auto result = chart.find("result");
  if (result == chart.end() || result->is_null())
    return fail(Error::message("Yahoo Finance returned no result"));
  if (result->empty()) return fail(Error::message("Yahoo Finance returned empty result array"));
  const JsonIn& first = (*result)[0];
  const ExchangeDay day = day_rule(first);
  ChartSeries series;
  series.splits = read_splits(first, day);
  auto ts = first.find("timestamp");
  // A result with meta but no timestamps is the no-trading-day answer and yields an empty series;
  // without meta it counts as malformed.
  if (ts == first.end() || ts->is_null()) {
    // The service's answer for a range without a trading day: meta alone.
    auto meta = first.find("meta");
    if (meta != first.end() && meta->is_object()) return series;
    return fail(Error::message("Yahoo Finance returned no timestamps"));
  }
  // indicators and quote exist because check_shape required them; only the first quote entry's
  // closes are read.
  const JsonIn& quote = first["indicators"]["quote"];
  if (quote.empty()) return fail(Error::message("Yahoo Finance returned no close prices"));
  auto close = quote[0].find("close");
  if (close == quote[0].end() || close->is_null())
    return fail(Error::message("Yahoo Finance returned no close prices"));

  // Arrays of unequal length are cut to the shorter one: 5 timestamps and 4 closes give at most 4
  // points. Null closes and undatable timestamps are skipped, so points can be fewer than n.
  const size_t n = std::min(ts->size(), close->size());
  for (size_t i = 0; i < n; ++i) {
    const JsonIn& c = (*close)[i];
    if (c.is_null()) continue;
    auto date = day.date_of((*ts)[i].get<long long>());
    if (!date) continue;
    series.points.push_back(ChartPoint{*date, c.get<double>()});
  }
  return series;
}

}  // namespace

std::optional<double> split_ratio(double numerator, double denominator) {
  const double ratio = numerator / denominator;
  // The negated comparison also refuses NaN; 1e308/1e-308 overflows to infinity and 1e-308/1e308
  // underflows to 0, and both are refused.
  if (!std::isfinite(ratio) || !(ratio > 0)) return std::nullopt;
  return ratio;
}

AppResult<ChartSeries> read_chart_answer(long status, std::string_view text) {
  return read_chart_outcome(status, text).series;
}

ChartOutcome read_chart_outcome(long status, std::string_view text) {
  // Parsing comes before the status check so that a refusal's body can still contribute the
  // service's own report.
  auto body = parse_body(text);
  if (status < 200 || status > 299) {
    // 404 counts as the service speaking for the symbol; every other non-2xx status is a refusal
    // with answered false.
    const bool not_found = status == 404;
    // Only the service's own report says more than the status does.
    if (body) {
      if (auto error = reported_error(*body)) {
        // A report that comes with a refusal is still a refusal.
        return {fail(Error::message("Yahoo Finance API error: " + *error)), not_found,
                not_found ? reported_sentence(*error) : status_sentence(status)};
      }
    }
    return {fail(Error::message(http_status_text(status))), not_found, status_sentence(status)};
  }
  // A 2xx body that fails to parse or has the wrong shape is no answer about the symbol.
  if (!body) return {fail(std::move(body).error()), false, unreadable_sentence()};
  // Any readable 2xx body counts as answered, even when read_series fails on a report or a missing
  // result; the sentence then follows the report if there is one.
  ChartOutcome outcome{read_series(*body), true, {}};
  if (!outcome.series) {
    auto error = reported_error(*body);
    outcome.sentence = error ? reported_sentence(*error) : unreadable_sentence();
  }
  return outcome;
}

}  // namespace wendle_finance_lib::market
