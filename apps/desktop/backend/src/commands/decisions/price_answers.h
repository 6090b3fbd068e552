// What the chart service last said in this process about each symbol's
// prices, by service: that it answered for the symbol (with bars or
// without: no data), or that the request failed, in the page's words. Every
// request of the decisions' price fetching and split checks is noted here
// (split_requests.h), and the valuation reads it to say why a symbol has no
// price at all. Nothing stores it: a restart forgets a failure (an answer
// without bars is also told by the stored split answers). Safe to use from
// any thread.
#pragma once

#include <optional>
#include <string>

#include "market/chart_response.h"

namespace wendle_finance_lib::commands::allocation_decisions {

struct PriceAnswer {
  bool answered = false;  // the service spoke for the symbol
  bool priced = false;    // with at least one bar
  std::string sentence;   // why it did not, for a request without an answer
};

void note_price_answer(const std::string& service, const std::string& symbol,
                       const market::ChartOutcome& outcome);

std::optional<PriceAnswer> last_price_answer(const std::string& service, const std::string& symbol);

// "No price for QNOD: the price service reported no data (the symbol may be
// delisted)" for a symbol the service answered without bars; with the
// failure's sentence in its place for one whose request failed.
std::string no_price_sentence(const std::string& symbol, const PriceAnswer& answer);

}  // namespace wendle_finance_lib::commands::allocation_decisions
