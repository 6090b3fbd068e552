#include "market/chart_response.h"

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace wendle_finance_lib::market {

using error::AppResult;
using error::Error;
using portfolio_core::fail;
using JsonIn = nlohmann::json;

namespace {

const char* kParseFailed = "Failed to parse Yahoo Finance response: ";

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
      if (close == q.end() || close->is_null()) continue;
      if (auto e = expect(*close, close->is_array(), "a sequence", at + ".indicators.quote.close")) return e;
      for (const JsonIn& c : *close) {
        if (auto e = expect(c, c.is_null() || c.is_number(), "f64", at + ".indicators.quote.close")) return e;
      }
    }
  }
  return std::nullopt;
}

// Timestamps whose UTC date lies in the years 1 to 9999.
constexpr long long kFirstSecond = -62135596800LL;  // 0001-01-01T00:00:00Z
constexpr long long kLastSecond = 253402300799LL;   // 9999-12-31T23:59:59Z

}  // namespace

AppResult<std::vector<ChartPoint>> parse_chart_body(std::string_view text) {
  JsonIn body;
  try {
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

  const JsonIn& chart = body["chart"];
  auto error = chart.find("error");
  if (error != chart.end() && !error->is_null())
    return fail(Error::message("Yahoo Finance API error: " + error->dump()));
  auto result = chart.find("result");
  if (result == chart.end() || result->is_null())
    return fail(Error::message("Yahoo Finance returned no result"));
  if (result->empty()) return fail(Error::message("Yahoo Finance returned empty result array"));
  const JsonIn& first = (*result)[0];
  auto ts = first.find("timestamp");
  if (ts == first.end() || ts->is_null()) return fail(Error::message("Yahoo Finance returned no timestamps"));
  const JsonIn& quote = first["indicators"]["quote"];
  if (quote.empty()) return fail(Error::message("Yahoo Finance returned no close prices"));
  auto close = quote[0].find("close");
  if (close == quote[0].end() || close->is_null())
    return fail(Error::message("Yahoo Finance returned no close prices"));

  std::vector<ChartPoint> points;
  const size_t n = std::min(ts->size(), close->size());
  for (size_t i = 0; i < n; ++i) {
    const JsonIn& c = (*close)[i];
    if (c.is_null()) continue;
    const long long t = (*ts)[i].get<long long>();
    if (t < kFirstSecond || t > kLastSecond) continue;
    long long day = t / 86400;
    if (t % 86400 < 0) --day;  // floor, for instants before 1970
    points.push_back(ChartPoint{std::chrono::sys_days(std::chrono::days(day)), c.get<double>()});
  }
  return points;
}

}  // namespace wendle_finance_lib::market
