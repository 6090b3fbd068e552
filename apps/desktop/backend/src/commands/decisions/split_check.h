// The check of the stock splits of given symbols (check_decision_splits),
// which the page sends after a confirmation, for a decision whose splits are
// unchecked, and from "Check splits now": each symbol's splits request
// (split_requests.h) over the range its decisions need, side by side, at
// most four at once and each within 10 s, its answer stored as the
// refresh's are. A symbol that another check is already asking is not asked
// again: this check waits for that answer and stores it too.
//
// A blocking body run on a worker thread; it takes the portfolio lock only
// to read the symbols' days and to store each answer, never while a request
// is out. The demo source is refused before anything is read or sent.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "db/connection_manager.h"
#include "db/data_source.h"
#include "error/error.h"
#include "lib/bridge/json.h"
#include "market/chart_request.h"

namespace wendle_finance_lib::commands::allocation_decisions {

inline constexpr int kSplitChecksAtOnce = 4;
inline constexpr long kSplitCheckTimeoutMs = 10000;

struct SplitCheckSummary {
  std::vector<std::string> symbols_answered;  // in the order asked
  // [symbol, why], the why in the page's words (service_sentence.h).
  std::vector<std::pair<std::string, std::string>> symbols_not_answered;
};

void to_json(Json& j, const SplitCheckSummary& summary);

// Asks each distinct symbol of `symbols` (blank ones passed over) for its
// splits and stores what was answered; a symbol the service did not answer
// for, or whose answer could not be stored, is listed with the reason.
error::AppResult<SplitCheckSummary> check_decision_splits(
    db::ConnectionManager& conn, const market::ChartServiceConfig& chart,
    const std::vector<std::string>& symbols, std::optional<portfolio_core::db::DataSource> source);

}  // namespace wendle_finance_lib::commands::allocation_decisions
