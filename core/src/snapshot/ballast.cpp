// The in-market/ballast split and the user's cash-like list.
#include <array>
#include <iostream>
#include <string_view>

#include "snapshot/snapshot.h"
#include "util/text.h"

namespace portfolio_core::snapshot {

namespace {

// "money market" needs exactly one blank ("Money-Market" is no match);
// "treasuries" does not contain "treasury", so both are listed.
constexpr std::array<std::string_view, 5> kBallastKeywords{"money market", "bond", "treasury", "treasuries",
                                                           "cash"};

}  // namespace

bool is_ballast_category(const std::string& category) {
  const std::string lowered = util::to_lower(category);
  for (std::string_view keyword : kBallastKeywords) {
    if (lowered.find(keyword) != std::string::npos) return true;
  }
  return false;
}

bool is_ballast(const std::string& symbol, const std::optional<std::string>& category,
                const CashlikeSet& cashlike) {
  return cashlike.count(symbol) > 0 || (category.has_value() && is_ballast_category(*category));
}

std::pair<double, double> categorize_and_sum(const std::vector<HoldingSnapshot>& holdings,
                                             const CashlikeSet& cashlike) {
  double in_market = 0.0;
  double ballast = 0.0;
  for (const HoldingSnapshot& holding : holdings) {
    (is_ballast(holding.symbol, holding.category, cashlike) ? ballast : in_market) += holding.total_value;
  }
  return {in_market, ballast};
}

CashlikeSet load_cashlike_inclusions(db::Connection& conn) {
  CashlikeSet set;
  auto stmt = conn.prepare("SELECT symbol FROM cashlike_inclusions");
  if (!stmt) {
    const std::string& text = stmt.error().text();
    // Before the table exists every value is split by category alone.
    if (text.find("no such table") == std::string::npos) {
      std::cerr << "Error loading cashlike_inclusions: " << text << "\n";
    }
    return set;
  }
  for (;;) {
    auto has_row = stmt->step();
    if (!has_row || !*has_row) break;
    if (auto symbol = stmt->row().get<std::string>(0)) set.insert(std::move(*symbol));
  }
  return set;
}

}  // namespace portfolio_core::snapshot
