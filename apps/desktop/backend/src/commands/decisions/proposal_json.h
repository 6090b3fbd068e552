// The proposals reply written as JSON text straight from the records, with
// the keys and values their to_json overloads give, byte for byte.
#pragma once

#include <vector>

#include "commands/decisions/proposal_detection.h"
#include "util/json_writer.h"

namespace wendle_finance_lib::commands::allocation_decisions {

portfolio_core::util::JsonText proposals_json(const std::vector<ProposedDecisionDto>& proposals);

}  // namespace wendle_finance_lib::commands::allocation_decisions
