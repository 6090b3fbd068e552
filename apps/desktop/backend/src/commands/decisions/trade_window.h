// The proposal scan's window: the trades of the last days, read from two
// indexes of the transactions table without touching its wide rows.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "commands/decisions/proposal_detection.h"
#include "db/sqlite.h"

namespace wendle_finance_lib::commands::allocation_decisions {

// The trades whose date(order_date) is one of the last `lookback_days` days
// (today included) of one account (every account when none), sorted by
// account, date and id, read strictly: a value of another type than its
// column's (a null amount among them) fails the read with the error that
// reading the row's columns in the order of TxnRow's fields gives.
portfolio_core::db::DbResult<std::vector<TxnRow>> read_trade_window(
    portfolio_core::db::Connection& conn, const std::optional<std::string>& account_id,
    int64_t lookback_days);

}  // namespace wendle_finance_lib::commands::allocation_decisions
