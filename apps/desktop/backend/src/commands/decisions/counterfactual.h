// Counterfactual valuation of one stored decision: the shares it sold, had
// they been kept, against what the redeployed money is worth (the bought
// shares, or the cash itself for a decision that moved the money to cash),
// both at the prices of one day: the newest trading day, on or after the
// decision's last trade day (the latest trade day of its legs: for a
// decision to cash, its last sale), on which every symbol of the decision
// has a stored price (price_days.h; a sold symbol without any price is left
// out of it, and has no value). Prices from before the decision say nothing
// of how it fared since. Each leg's
// shares, on either side, are counted in the shares of that day: a share
// traded before a stored split of its symbol, dated on or before that day,
// counts as numerator / denominator shares. Without such a day there is no
// verdict, and each symbol's newest price day is named; a symbol without
// any price at all is named with what the chart service last said of it
// (price_answers.h), when it said something. The symbols whose
// splits the chart service has not yet answered for from early enough are
// named, so that the page shows no verdict until they are. Only reads, on
// the database `source` selects, under that connection's lock for all of
// its queries.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "db/connection_manager.h"
#include "db/data_source.h"
#include "error/error.h"
#include "lib/bridge/json.h"
#include "market/chart_request.h"

namespace wendle_finance_lib::commands::allocation_decisions {

struct CounterfactualSourceDto {
  std::string symbol;
  double attributed_shares = 0;  // never negative; the shares as sold
  // Shares on the price's day per share sold: the legs' shares, each
  // multiplied by the splits after its trade day up to that day, over
  // attributed_shares; 1 without a split between.
  double split_factor = 1;
  double attributed_capital = 0;
  std::optional<double> current_price;
  bool price_needed = false;
  std::optional<double> counterfactual_value;
};

struct CounterfactualDto {
  int64_t decision_id = 0;
  std::string destination_type;
  std::vector<CounterfactualSourceDto> sources;
  std::optional<double> actual_value;
  std::optional<double> decision_delta;
  std::optional<double> decision_delta_percent;
  std::vector<std::string> price_needed_symbols;
  // The symbols of its legs, either side, whose splits the chart service has
  // not yet answered for: while any is listed, its shares may not be counted
  // in the shares of its price's day, so no verdict is shown.
  std::vector<std::string> splits_unchecked_symbols;
  // A sale of its sources brought no cash (its stored amount is 0 or below:
  // the charges took all of its gross): there are no proceeds to compare,
  // so there is no verdict (no delta), whatever the prices.
  bool no_proceeds = false;
  // The day both sides are valued on ("%Y-%m-%d"), if there is one.
  std::optional<std::string> valued_on;
  // Each symbol of the decision, alphabetically, with its newest price day.
  std::vector<std::pair<std::string, std::optional<std::string>>> newest_price_days;
  // The latest trade day of its legs ("%Y-%m-%d"): no earlier day values it.
  std::optional<std::string> last_trade_day;
  // For each symbol without any stored price that the chart service said
  // something of, alphabetically: "No price for QNOD: the price service
  // reported no data (the symbol may be delisted)", or the failure's sentence
  // in place of the reason.
  std::vector<std::string> no_price_sentences;
  std::optional<int64_t> days_open;  // cash decisions only
};

void to_json(Json& j, const CounterfactualSourceDto& source);
void to_json(Json& j, const CounterfactualDto& value);

// A sold symbol without any stored price is "price needed"; one priced, but
// not on the day the decision is valued on (or without such a day), has no
// price in the reply. `chart` names the service whose last answers are
// told. No decision of that id answers "No decision <id>".
error::AppResult<CounterfactualDto> get_counterfactual(db::ConnectionManager& conn,
                                                       const market::ChartServiceConfig& chart,
                                                       int64_t decision_id,
                                                       std::optional<portfolio_core::db::DataSource> source);

}  // namespace wendle_finance_lib::commands::allocation_decisions
