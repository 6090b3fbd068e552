/*
 * Drives every reading through the caller's ask in a fixed order: first the readings that need no
 * ids, then those whose ids come from the replies of listing readings. A reading that fails
 * replies null, and iterating a null nlohmann::json visits nothing, so the readings that depend on
 * it are skipped.
 */
#include "support/page_readings.h"

#include <vector>

namespace wendle_test {

using wendle_finance_lib::Json;

void send_page_readings(const AskReading& ask) {
  for (const char* cmd :
       {"get_onboarding_state", "list_account_aliases", "list_account_id_summary", "export_portfolio_json",
        "list_cashlike_inclusions", "list_categories", "get_snapshots_summary"})
    ask(cmd, Json::object());
  ask("get_benchmark_data_cmd", {{"indexSymbol", "^GSPC"}});
  ask("get_benchmark_status_cmd", {{"indexSymbol", "^GSPC"}});
  ask("list_cash_flows", {{"startDate", nullptr}, {"endDate", nullptr}});
  ask("propose_allocation_decisions", {{"accountId", nullptr}, {"lookbackDays", nullptr}});
  // Each days reading is sent twice, with no limit (null) and with 30.
  for (const Json& days : {Json(nullptr), Json(30)}) {
    ask("get_portfolio_changes", {{"days", days}});
    ask("get_modified_dietz", {{"days", days}});
  }
  std::vector<Json> snapshots;
  for (const Json& s : ask("get_portfolio_history", {{"days", nullptr}}))
    if (s.contains("snapshot_id")) snapshots.push_back(s["snapshot_id"]);
  for (const Json& id : snapshots) ask("get_snapshot_holdings", {{"snapshotId", id}});
  // Needs at least one snapshot; the last listed id is sent as the old one and the first as the
  // new one.
  if (!snapshots.empty())
    ask("get_portfolio_changes_by_id",
        {{"oldSnapshotId", snapshots.back()}, {"newSnapshotId", snapshots[0]}});
  for (const Json& s : ask("get_sleeves", Json::object())) {
    // A sleeve without sleeveId is still asked about, with a null id.
    const Json id = s.value("sleeveId", Json());
    for (const Json& days : {Json(nullptr), Json(30)}) {
      ask("get_sleeve_value_history", {{"sleeveId", id}, {"days", days}});
      ask("get_sleeve_performance_history", {{"sleeveId", id}, {"days", days}});
    }
    ask("get_sleeve_transactions", {{"sleeveId", id}});
    ask("get_sleeve_symbol_history", {{"sleeveId", id}});
  }
  for (const Json& d : ask("list_allocation_decisions", {{"status", nullptr}}))
    if (d.contains("id")) ask("get_counterfactual", {{"decisionId", d["id"]}});
  for (const Json& p : ask("get_portfolio_data", Json::object())) {
    const Json symbol = p.value("symbol", Json());
    ask("get_transactions_for_symbol", {{"symbol", symbol}, {"startDate", nullptr}, {"endDate", nullptr}});
    ask("get_aggregated_transactions_for_symbol",
        {{"symbol", symbol}, {"startDate", nullptr}, {"endDate", nullptr}});
    ask("get_symbol_price_history", {{"symbol", symbol}, {"days", nullptr}});
  }
}

}  // namespace wendle_test
