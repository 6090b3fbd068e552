/*
 * Computes a Modified Dietz return by turning each date into a day number, summing every flow, and
 * weighting each dated flow by its days to the end over the period's length.
 */
#include "performance/modified_dietz.h"

#include "util/civil_date.h"

namespace portfolio_core::performance {

ModifiedDietzResult modified_dietz(const std::vector<std::pair<std::string, double>>& flows,
                                   const std::string& start, const std::string& end, double start_value,
                                   double end_value) {
  const auto start_day = util::parse_ymd_days(start);
  const auto end_day = util::parse_ymd_days(end);
  if (!start_day || !end_day) return {};
  const int64_t period = *end_day - *start_day;
  // This also rejects an end before the start, so the division below never sees zero.
  if (period < 1) return {};

  double net_flow = 0.0;
  double weighted = 0.0;
  for (const auto& [date, amount] : flows) {
    net_flow += amount;
    const auto day = util::parse_ymd_days(date);
    if (!day) continue;
    // A flow 10 days into a 30-day period weighs 20/30.
    const double weight = static_cast<double>(*end_day - *day) / static_cast<double>(period);
    weighted += weight * amount;
  }

  ModifiedDietzResult result;
  result.net_flow = net_flow;
  result.gain_ex_flows = (end_value - start_value) - net_flow;
  const double denominator = start_value + weighted;
  result.return_pct = denominator > 0.0 ? result.gain_ex_flows / denominator * 100.0 : 0.0;
  return result;
}

}  // namespace portfolio_core::performance
