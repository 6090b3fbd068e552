// The proposals reply written as JSON text straight from the records. Keys
// in the records' order: account_id, source_symbols, destination_symbols,
// destination_type, idle_start, idle_end, idle_days, total_proceeds,
// total_redeployed, leftover_cash, confidence_score, confidence_factors
// {timing, amount_match, idle_duration, cleanliness}, rationale and legs
// [{transaction_id, order_date, symbol, action_type, quantity, price,
// amount, amount_attributed}].
#pragma once

#include <vector>

#include "commands/decisions/proposal_detection.h"
#include "util/json_writer.h"

namespace wendle_finance_lib::commands::allocation_decisions {

portfolio_core::util::JsonText proposals_json(const std::vector<ProposedDecisionDto>& proposals);

}  // namespace wendle_finance_lib::commands::allocation_decisions
