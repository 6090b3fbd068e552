// The allocation-decision commands: the proposal scan over the stored trades,
// the decision store, the counterfactual valuation and the price fetching
// for it. Each job lives in its own file under decisions/; this header
// gathers them and holds the proposal command itself.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "commands/decisions/calendar.h"
#include "commands/decisions/counterfactual.h"
#include "commands/decisions/decision_store.h"
#include "commands/decisions/price_fetching.h"
#include "commands/decisions/proposal_detection.h"
#include "commands/decisions/proposal_json.h"
#include "commands/decisions/signatures.h"
#include "commands/decisions/split_check.h"
#include "commands/decisions/trade_window.h"
#include "db/connection_manager.h"
#include "error/error.h"

namespace wendle_finance_lib::commands::allocation_decisions {

inline constexpr int64_t kDefaultLookbackDays = 365;

// The proposals in the trades of the last `lookback_days` days (365 when
// none) of one account (every account when none), repeats merged, without
// those that a stored confirmed or dismissed decision already settles. Only
// reads, under the lock of the selected connection for all of its work.
error::AppResult<std::vector<ProposedDecisionDto>> propose_allocation_decisions(
    db::ConnectionManager& conn, const std::optional<std::string>& account_id,
    std::optional<int64_t> lookback_days, std::optional<portfolio_core::db::DataSource> source);
// The same proposals as the command's reply, written as JSON text. The last
// reply is kept with the connection and given again while the trades and
// the stored decisions are unchanged and the same account, window and day
// are asked.
error::AppResult<portfolio_core::util::JsonText> propose_allocation_decisions_reply(
    db::ConnectionManager& conn, const std::optional<std::string>& account_id,
    std::optional<int64_t> lookback_days, std::optional<portfolio_core::db::DataSource> source);
// The replies worked out so far on `conn` (not given from the kept one), for
// tests and measurements.
uint64_t proposal_reply_loads(portfolio_core::db::Connection& conn);

}  // namespace wendle_finance_lib::commands::allocation_decisions
