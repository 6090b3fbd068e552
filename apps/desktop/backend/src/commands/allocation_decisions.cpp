#include "commands/allocation_decisions.h"

#include <string_view>

#include "db/kept_value.h"

namespace wendle_finance_lib::commands::allocation_decisions {

using error::AppResult;
using portfolio_core::db::Connection;
using portfolio_core::db::DbResult;
using portfolio_core::util::JsonText;

namespace {

// The proposals of one window of trades, as they come out of the stored
// trades and decisions.
DbResult<std::vector<ProposedDecisionDto>> open_proposals(Connection& c,
                                                          const std::optional<std::string>& account_id,
                                                          int64_t lookback_days, std::string_view today) {
  WENDLE_TRY_ASSIGN(std::vector<TxnRow> trades, read_trade_window(c, account_id, lookback_days));
  std::vector<ProposedDecisionDto> merged = merge_repeated_proposals(detect_proposals(trades, today));
  return filter_already_confirmed(c, std::move(merged));
}

// What a reply answers: the account (every one when none), the window's
// length and today (the window ends and trims to cash run to it).
struct ReplyRequest {
  std::optional<std::string> account_id;
  int64_t lookback_days = kDefaultLookbackDays;
  std::string today;
  bool operator==(const ReplyRequest&) const = default;
};

// The last reply, kept while the trades and the stored decisions it was
// worked out from are unchanged and the same request is asked (a long
// history gives thousands of proposals, whose detection and text take most
// of a call).
struct KeptReply : portfolio_core::db::KeptValue<JsonText, ReplyRequest> {};

}  // namespace

AppResult<std::vector<ProposedDecisionDto>> propose_allocation_decisions(
    db::ConnectionManager& conn, const std::optional<std::string>& account_id,
    std::optional<int64_t> lookback_days, std::optional<portfolio_core::db::DataSource> source) {
  return conn.with_read_conn(source, [&](Connection& c) -> AppResult<std::vector<ProposedDecisionDto>> {
    WENDLE_TRY_ASSIGN(
        std::vector<ProposedDecisionDto> open,
        open_proposals(c, account_id, lookback_days.value_or(kDefaultLookbackDays), format_ymd(today_utc())));
    return open;
  });
}

AppResult<JsonText> propose_allocation_decisions_reply(db::ConnectionManager& conn,
                                                       const std::optional<std::string>& account_id,
                                                       std::optional<int64_t> lookback_days,
                                                       std::optional<portfolio_core::db::DataSource> source) {
  return conn.with_read_conn(source, [&](Connection& c) -> AppResult<JsonText> {
    const ReplyRequest request{account_id, lookback_days.value_or(kDefaultLookbackDays),
                               format_ymd(today_utc())};
    auto load = [&request](Connection& lc) -> portfolio_core::db::IfHandled<JsonText> {
      WENDLE_TRY_ASSIGN(std::vector<ProposedDecisionDto> open,
                        open_proposals(lc, request.account_id, request.lookback_days, request.today));
      return std::optional<JsonText>(proposals_json(open));
    };
    WENDLE_TRY_ASSIGN(const JsonText* kept, portfolio_core::db::kept_value<KeptReply>(c, request, load));
    if (kept) return *kept;
    // The load answers whatever the tables hold, so a reply is always kept;
    // worked out here all the same should none be.
    WENDLE_TRY_ASSIGN(std::vector<ProposedDecisionDto> open,
                      open_proposals(c, request.account_id, request.lookback_days, request.today));
    return proposals_json(open);
  });
}

uint64_t proposal_reply_loads(portfolio_core::db::Connection& conn) {
  return portfolio_core::db::kept_counts<KeptReply>(conn).loads;
}

}  // namespace wendle_finance_lib::commands::allocation_decisions
