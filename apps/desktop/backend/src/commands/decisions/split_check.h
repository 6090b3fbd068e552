// The check of the stock splits of given symbols (check_decision_splits),
// which the page sends after a confirmation, for a decision whose splits are
// unchecked, and from "Check splits now": each symbol's splits request
// (split_requests.h) over the range its decisions need, side by side, at
// most four at once and each within 10 s, its answers stored as the
// refresh's are. A symbol that another command is already asking over a
// range that covers this check's need is not asked again: that answer is
// this check's too, in memory (split_requests.h).
//
// A blocking body run on a worker thread; it takes the portfolio lock only
// to read the symbols' days and, once every request is done, to store all
// the answers in one transaction (a store that cannot be made lists every
// answered symbol as not answered, with the reason). The demo source is
// refused before anything is read or sent.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "commands/decisions/split_requests.h"
#include "db/connection_manager.h"
#include "db/data_source.h"
#include "error/error.h"
#include "lib/bridge/json.h"
#include "market/chart_request.h"

namespace wendle_finance_lib::commands::allocation_decisions {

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
