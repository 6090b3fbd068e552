/*
 * Builds the one-sentence failure texts the page shows for the chart service: no answer with its
 * cause, an HTTP status with its standard reason phrase when one is known, the service's own error
 * report, or an answer that could not be read. Each function only formats its input into a new
 * string and keeps no state.
 */
#include "market/service_sentence.h"

#include <nlohmann/json.hpp>

namespace wendle_finance_lib::market {

namespace {

// Only the listed statuses have a phrase; any other gives nullptr, so status_sentence shows the
// bare number, e.g. 418 gives "The price service answered 418".
const char* reason_phrase(long status) {
  switch (status) {
    case 400:
      return "Bad Request";
    case 401:
      return "Unauthorized";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 408:
      return "Request Timeout";
    case 429:
      return "Too Many Requests";
    case 500:
      return "Internal Server Error";
    case 502:
      return "Bad Gateway";
    case 503:
      return "Service Unavailable";
    case 504:
      return "Gateway Timeout";
    default:
      return nullptr;
  }
}

}  // namespace

std::string no_answer_sentence(std::string_view why) {
  return "The price service did not answer (" + std::string(why) + ")";
}

std::string status_sentence(long status) {
  std::string text = "The price service answered " + std::to_string(status);
  if (const char* phrase = reason_phrase(status)) text += std::string(" ") + phrase;
  return text;
}

std::string reported_sentence(std::string_view report_json) {
  // Parsed with exceptions off: invalid JSON becomes a discarded value, which is neither object
  // nor string, so the report is then shown as its raw text.
  const nlohmann::json report = nlohmann::json::parse(report_json, nullptr, false);
  std::string said;
  if (report.is_object()) {
    auto code = report.find("code");
    auto description = report.find("description");
    if (code != report.end() && code->is_string()) said = code->get<std::string>();
    if (description != report.end() && description->is_string()) {
      const std::string d = description->get<std::string>();
      // Code and description are joined, e.g. {"code":"Not Found","description":"No data"} gives
      // "Not Found (No data)"; a description without a string code stands alone.
      said = said.empty() ? d : said + " (" + d + ")";
    }
  } else if (report.is_string()) {
    said = report.get<std::string>();
  }
  // An object without string fields, another JSON type or unparsable text falls back to the report
  // exactly as received.
  if (said.empty()) said = std::string(report_json);
  return "The price service reported: " + said;
}

std::string unreadable_sentence() { return "The price service's answer could not be read"; }

}  // namespace wendle_finance_lib::market
