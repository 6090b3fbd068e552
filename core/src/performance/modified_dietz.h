// The Modified Dietz return of a period with external cash flows: the gain
// without the flows over the start value plus each flow weighted by the share
// of the period it was invested. A pure function: no database, no state, no
// failure.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace portfolio_core::performance {

struct ModifiedDietzResult {
  double return_pct = 0.0;     // the return in percent (5.0 for 5 %)
  double gain_ex_flows = 0.0;  // end value - start value - net_flow
  double net_flow = 0.0;       // sum of all flow amounts
};

// `flows` are (year-month-day, signed amount) pairs: positive money in,
// negative money out. Dates are read as "%Y-%m-%d". An unreadable start or
// end date, or an end less than one day after the start, gives 0, 0, 0. A
// flow whose date does not read still counts in net_flow but carries no
// weight. The return is 0 when the weighted denominator is not above 0.
ModifiedDietzResult modified_dietz(const std::vector<std::pair<std::string, double>>& flows,
                                   const std::string& start, const std::string& end, double start_value,
                                   double end_value);

}  // namespace portfolio_core::performance
