// The chart service client, the system's only network client: one HTTPS GET
// per call for a symbol's daily bars, read into (exchange day, close)
// points and, when asked for, its stock splits.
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
// service's order, with its splits in that range when `events` asks for
// them. Failures are Error::Message with the texts "Yahoo Finance request
// failed: ...", "Yahoo Finance sent more than 64 MiB; nothing was stored"
// and those of read_chart_answer ("Failed to parse Yahoo Finance response:
// ...", "Yahoo Finance answered HTTP ...", "Yahoo Finance API error: ...",
// "Yahoo Finance returned no ...").
error::AppResult<ChartSeries> fetch_yahoo_chart(const ChartServiceConfig& config, std::string_view symbol,
                                                std::chrono::sys_days from, std::chrono::sys_days to,
                                                ChartEvents events = ChartEvents::None);

// The same request, with whether the service answered for the symbol (see
// ChartOutcome): a request that got no answer (no connection, a timeout, a
// body cut short or too large) never did.
ChartOutcome ask_yahoo_chart(const ChartServiceConfig& config, std::string_view symbol,
                             std::chrono::sys_days from, std::chrono::sys_days to,
                             ChartEvents events = ChartEvents::None);

}  // namespace wendle_finance_lib::market
