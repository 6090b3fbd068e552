// The commands that ask the chart service for what the valuation of
// decisions needs: recent closing prices, for one symbol on demand
// (fetch_current_price) or for every source symbol of the confirmed
// decisions (refresh_decision_source_prices), and with them the stock splits
// that the valuation counts shares by; and the confirmation of a decision
// (confirm_allocation_decision), which sends no request but names the
// symbols whose splits its first valuation needs (split_check.h asks them).
//
// The fetch and the refresh are blocking bodies run on worker threads. They
// take a connection lock only to read what they ask and, once, to store all
// their answers, never while a request to the chart service is outstanding. The demo source is read where
// a read is needed; its writes are refused after the fetch (the confirmation
// refuses it first). A failed request is reported in one sentence
// (service_sentence.h).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "commands/decisions/decision_input.h"
#include "db/connection_manager.h"
#include "db/data_source.h"
#include "error/error.h"
#include "lib/bridge/json.h"
#include "market/chart_request.h"

namespace wendle_finance_lib::commands::allocation_decisions {

struct CurrentPriceDto {
  std::string symbol;      // trimmed, upper case
  std::string as_of_date;  // "%Y-%m-%d"
  double price = 0;
};

struct RefreshPricesSummary {
  std::vector<std::string> symbols_attempted;
  std::vector<std::string> symbols_succeeded;
  std::vector<std::pair<std::string, std::string>> symbols_failed;  // [symbol, reason]
  std::string completed_at;                                         // RFC 3339, UTC
};

// The reply of a confirmation: the new decision's id and every symbol of the
// confirmed decisions it reaches (its own among them), alphabetically.
struct ConfirmedDecisionDto {
  int64_t id = 0;
  std::vector<std::string> symbols;
};

void to_json(Json& j, const CurrentPriceDto& dto);
void to_json(Json& j, const ConfirmedDecisionDto& dto);
void to_json(Json& j, const RefreshPricesSummary& summary);

// The latest close of the seven days before today (New York's day) and
// today, stored as the symbol's counterfactual price for its date, with the
// symbol's splits over the range its decisions need (split_requests.h: from
// its first trade or its first price day when that is earlier). Then every
// other symbol the fetched one reaches through the confirmed decisions is
// asked for its splits, side by side, as the refresh asks the symbols only
// bought; a failure there changes nothing stored for that symbol, nor the
// reply. All the answers are stored in one transaction, or none is.
error::AppResult<CurrentPriceDto> fetch_current_price(db::ConnectionManager& conn,
                                                      const market::ChartServiceConfig& chart,
                                                      const std::string& symbol,
                                                      std::optional<portfolio_core::db::DataSource> source);

// Stores a 'confirmed' decision with every leg and commits it
// (store_confirmed_decision), then answers its id and the symbols it reaches
// through the confirmed decisions, at once: no request is sent. A failure to
// read them after the commit answers none rather than failing the
// confirmation. The demo source is refused before anything is stored.
error::AppResult<ConfirmedDecisionDto> confirm_allocation_decision(
    db::ConnectionManager& conn, const ConfirmDecisionInput& input,
    std::optional<portfolio_core::db::DataSource> source);

// The day's refresh: every symbol of the confirmed decisions is asked for
// its last close and its splits, side by side (split_requests.h: at most
// four at once, joining a request in flight for the same symbol), unless its
// stored answer already holds the newest close the service can give (it came
// after New York's last close). A source symbol's close, fetched or held by
// that answer, is stored as its counterfactual price and as its market
// price; the symbols only bought keep theirs in the decisions' prices, not
// as market prices, and are not listed in the summary. Each answer, a
// source's of no data or "not found" included, is stored as the day its
// splits were answered, all in one transaction once every request is done.
// Failures of single source symbols are reported in the summary; a store
// that cannot be made fails every source that had a close.
error::AppResult<RefreshPricesSummary> refresh_decision_source_prices(
    db::ConnectionManager& conn, const market::ChartServiceConfig& chart,
    std::optional<portfolio_core::db::DataSource> source);

}  // namespace wendle_finance_lib::commands::allocation_decisions
