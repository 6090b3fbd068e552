// The Modified Dietz report: how the portfolio did between the oldest and the
// newest snapshot of a period, with and without the effect of the external
// cash flows marked as counting for performance, plus every flow of the period
// so the user can include or exclude each one and ask again.
//
// Read-only; holds the lock of the connection `source` selects from the
// snapshot read to the reply, so snapshots and flows come from one state.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "commands/cash_flows.h"
#include "db/connection_manager.h"
#include "lib/bridge/json.h"
#include "util/json_writer.h"

namespace wendle_finance_lib::commands::performance {

using portfolio_core::db::DataSource;

struct DietzResponse {
  std::string start_date;  // the oldest snapshot of the period
  std::string end_date;    // the newest
  double beginning_value = 0;
  double ending_value = 0;
  double simple_return_pct = 0;
  double simple_change_dollar = 0;
  double dietz_return_pct = 0;
  double gain_ex_flows = 0;
  double net_external_flows = 0;
  uint64_t num_flows = 0;                      // flows counted
  std::vector<cash_flows::CashFlowDto> flows;  // every flow of the period, newest first
};

// A flow belongs to the period when start_date < effective_date <= end_date;
// it is counted when its flag is 1 as well.
error::AppResult<DietzResponse> get_modified_dietz(db::ConnectionManager& conn, std::optional<int32_t> days,
                                                   std::optional<DataSource> source);
// The same report as the command's reply, written as JSON text.
error::AppResult<portfolio_core::util::JsonText> get_modified_dietz_reply(db::ConnectionManager& conn,
                                                                          std::optional<int32_t> days,
                                                                          std::optional<DataSource> source);
// The report as JSON text, keys in the record's order.
portfolio_core::util::JsonText dietz_json(const DietzResponse& r);

}  // namespace wendle_finance_lib::commands::performance
