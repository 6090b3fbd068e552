// The decision store: the user's confirmed and dismissed reallocation
// proposals in `allocation_decisions` and their legs in
// `allocation_decision_legs`. The four writers always use the portfolio
// database and refuse the demo source before taking any lock; the listing
// reads the database `source` selects. Each command holds one connection lock
// from its first statement to its last.
//
// A decision and its legs are stored in one transaction: when any leg is
// refused (an unknown trade, a bad role, a repeated trade) nothing is kept.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "commands/decisions/decision_input.h"
#include "db/connection_manager.h"
#include "db/data_source.h"
#include "error/error.h"
#include "lib/bridge/json.h"

namespace wendle_finance_lib::commands::allocation_decisions {

using portfolio_core::db::DataSource;

struct DecisionLegDto {
  int64_t id = 0;
  int64_t transaction_id = 0;
  std::string role;
  double amount_attributed = 0;
  std::string order_date;
  std::string symbol;
  std::string action_type;
  double quantity = 0;
  double price = 0;
  double amount = 0;
};

struct DecisionDto {
  int64_t id = 0;
  std::string account_id;
  std::optional<std::string> name;
  std::optional<std::string> notes;
  std::string status;
  std::string destination_type;
  std::optional<std::string> idle_start;
  std::optional<std::string> idle_end;
  std::optional<double> confidence_score;
  std::optional<std::string> confidence_factors_json;
  std::optional<std::string> created_at;
  std::optional<std::string> confirmed_at;
  std::optional<std::string> updated_at;
  std::vector<DecisionLegDto> legs;
};

void to_json(Json& j, const DecisionLegDto& leg);
void to_json(Json& j, const DecisionDto& decision);

// Stores a 'confirmed' decision with every leg; answers its id. The command
// confirm_allocation_decision (price_fetching.h) then asks for the splits of
// its symbols.
error::AppResult<int64_t> store_confirmed_decision(db::ConnectionManager& conn,
                                                   const ConfirmDecisionInput& input,
                                                   std::optional<DataSource> source);
// Stores a 'dismissed' decision with every leg, as a confirmation stores them
// (no confirmation time); answers its id.
error::AppResult<int64_t> dismiss_proposal(db::ConnectionManager& conn, const ConfirmDecisionInput& input,
                                           std::optional<DataSource> source);
// Newest first (confirmation time, else creation time; then id descending).
error::AppResult<std::vector<DecisionDto>> list_allocation_decisions(db::ConnectionManager& conn,
                                                                     const std::optional<std::string>& status,
                                                                     std::optional<DataSource> source);
// A given name or notes replaces the stored one ("" included); none keeps it.
error::AppResult<void> update_allocation_decision(db::ConnectionManager& conn, int64_t id,
                                                  const std::optional<std::string>& name,
                                                  const std::optional<std::string>& notes,
                                                  std::optional<DataSource> source);
// Deletes the decision; its legs go with it, the trades stay.
error::AppResult<void> delete_allocation_decision(db::ConnectionManager& conn, int64_t id,
                                                  std::optional<DataSource> source);

}  // namespace wendle_finance_lib::commands::allocation_decisions
