#include "commands/performance.h"

#include <utility>

#include "performance/modified_dietz.h"
#include "snapshot/snapshot.h"

namespace wendle_finance_lib::commands::performance {
namespace {

using portfolio_core::db::Connection;

// The period's flows, newest first, each with whether it counts in the
// return (`included_in_performance = 1`). Equal dates come in descending row
// order, as the date index is walked backwards; read backwards, the counted
// ones are those of the (included, date) index in its own order, oldest
// first and equal dates in row order.
const std::string kPeriodSql = "SELECT " + std::string(cash_flows::kCashFlowColumns) +
                               ", included_in_performance = 1"
                               " FROM cash_flows WHERE effective_date > ?1 AND effective_date <= ?2"
                               " ORDER BY effective_date DESC";

}  // namespace

portfolio_core::util::JsonText dietz_json(const DietzResponse& r) {
  portfolio_core::util::JsonWriter out;
  out.begin_object();
  out.field("start_date", r.start_date);
  out.field("end_date", r.end_date);
  out.field("beginning_value", r.beginning_value);
  out.field("ending_value", r.ending_value);
  out.field("simple_return_pct", r.simple_return_pct);
  out.field("simple_change_dollar", r.simple_change_dollar);
  out.field("dietz_return_pct", r.dietz_return_pct);
  out.field("gain_ex_flows", r.gain_ex_flows);
  out.field("net_external_flows", r.net_external_flows);
  out.field("num_flows", static_cast<int64_t>(r.num_flows));
  out.key("flows");
  out.begin_array();
  for (const auto& flow : r.flows) cash_flows::write_cash_flow(out, flow);
  out.end_array();
  out.end_object();
  return std::move(out).finish();
}

error::AppResult<portfolio_core::util::JsonText> get_modified_dietz_reply(db::ConnectionManager& conn,
                                                                          std::optional<int32_t> days,
                                                                          std::optional<DataSource> source) {
  WENDLE_TRY_ASSIGN(DietzResponse r, get_modified_dietz(conn, days, source));
  return dietz_json(r);
}

error::AppResult<DietzResponse> get_modified_dietz(db::ConnectionManager& conn, std::optional<int32_t> days,
                                                   std::optional<DataSource> source) {
  return conn.with_read_conn(source, [&](Connection& c) -> error::AppResult<DietzResponse> {
    WENDLE_TRY_ASSIGN(auto snapshots, portfolio_core::snapshot::get_snapshots(c, days));
    if (snapshots.size() < 2) {
      return portfolio_core::fail(
          error::Error::message("Need at least 2 snapshots to calculate performance"));
    }
    // Newest first: the end is the first snapshot, the start the last.
    const auto& end = snapshots.front();
    const auto& start = snapshots.back();

    std::vector<bool> counts;
    WENDLE_TRY_ASSIGN(
        auto flows,
        c.query_all(
            kPeriodSql,
            [&](const portfolio_core::db::Row& row) -> portfolio_core::db::DbResult<cash_flows::CashFlowDto> {
              WENDLE_TRY_ASSIGN(int64_t counted, row.get<int64_t>(9));
              counts.push_back(counted != 0);
              return cash_flows::map_cash_flow(row);
            },
            start.snapshot_date, end.snapshot_date));
    std::vector<std::pair<std::string, double>> pairs;
    for (size_t i = flows.size(); i-- > 0;)
      if (counts[i]) pairs.emplace_back(flows[i].effective_date, flows[i].amount);
    const auto dietz = portfolio_core::performance::modified_dietz(
        pairs, start.snapshot_date, end.snapshot_date, start.total_value, end.total_value);

    DietzResponse r;
    r.flows = std::move(flows);
    r.start_date = start.snapshot_date;
    r.end_date = end.snapshot_date;
    r.beginning_value = start.total_value;
    r.ending_value = end.total_value;
    r.simple_change_dollar = r.ending_value - r.beginning_value;
    // A beginning that is not above 0 (NaN included) gives a simple return of 0.
    r.simple_return_pct = r.beginning_value > 0 ? r.simple_change_dollar / r.beginning_value * 100.0 : 0.0;
    r.dietz_return_pct = dietz.return_pct;
    r.gain_ex_flows = dietz.gain_ex_flows;
    r.net_external_flows = dietz.net_flow;
    r.num_flows = pairs.size();
    return r;
  });
}

}  // namespace wendle_finance_lib::commands::performance
