#include "commands/allocation_decisions.h"

namespace wendle_finance_lib::commands::allocation_decisions {

using error::AppResult;
using portfolio_core::db::Connection;

AppResult<std::vector<ProposedDecisionDto>> propose_allocation_decisions(
    db::ConnectionManager& conn, const std::optional<std::string>& account_id,
    std::optional<int64_t> lookback_days, std::optional<portfolio_core::db::DataSource> source) {
  return conn.with_read_conn(source, [&](Connection& c) -> AppResult<std::vector<ProposedDecisionDto>> {
    WENDLE_TRY_ASSIGN(std::vector<TxnRow> trades,
                      read_trade_window(c, account_id, lookback_days.value_or(kDefaultLookbackDays)));
    std::vector<ProposedDecisionDto> merged = merge_repeated_proposals(detect_proposals(trades));
    WENDLE_TRY_ASSIGN(std::vector<ProposedDecisionDto> open, filter_already_confirmed(c, std::move(merged)));
    return open;
  });
}

AppResult<portfolio_core::util::JsonText> propose_allocation_decisions_reply(
    db::ConnectionManager& conn, const std::optional<std::string>& account_id,
    std::optional<int64_t> lookback_days, std::optional<portfolio_core::db::DataSource> source) {
  WENDLE_TRY_ASSIGN(std::vector<ProposedDecisionDto> open,
                    propose_allocation_decisions(conn, account_id, lookback_days, source));
  return proposals_json(open);
}

}  // namespace wendle_finance_lib::commands::allocation_decisions
