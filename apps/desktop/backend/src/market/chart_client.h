// The chart service client, the system's only network client: one HTTPS GET
// per call for a symbol's daily bars, read into (UTC date, close) points.
//
// Each call builds its own client, shares nothing and touches no database,
// so callers must hold no database lock while it runs. Certificates are
// always verified against the system's root store; plain http is accepted
// only for loopback addresses (see chart_request.h). Requests are bounded by
// the config's connect and total timeouts; no redirect is followed and
// nothing is retried.
#pragma once

#include <chrono>
#include <string_view>
#include <vector>

#include "error/error.h"
#include "market/chart_request.h"
#include "market/chart_response.h"

namespace wendle_finance_lib::market {

// The daily closes of `symbol` from `from` to `to`, both included, in the
// service's order. Failures are Error::Message with the texts
// "Yahoo Finance request failed: ...", "Failed to parse Yahoo Finance
// response: ...", "Yahoo Finance API error: ..." and the "returned no ..."
// texts of parse_chart_body.
error::AppResult<std::vector<ChartPoint>> fetch_yahoo_chart(const ChartServiceConfig& config,
                                                            std::string_view symbol,
                                                            std::chrono::sys_days from,
                                                            std::chrono::sys_days to);

}  // namespace wendle_finance_lib::market
