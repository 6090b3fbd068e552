// The in-market/ballast split and the user's cash-like list.
#include <array>
#include <iostream>
#include <string_view>

#include "snapshot/snapshot.h"
#include "util/text.h"

namespace portfolio_core::snapshot {

namespace {

// Matched in a category's reading (category_reading), so each is written
// with one blank between its words; "treasuries" does not contain
// "treasury", so both are listed.
constexpr std::array<std::string_view, 6> kBallastKeywords{"money market", "bond",         "treasury",
                                                           "treasuries",   "fixed income", "cash"};

}  // namespace

std::string category_reading(std::string_view category) {
  std::string lowered = util::to_lower(category);
  // An ASCII byte is never part of a longer UTF-8 sequence.
  for (char& c : lowered)
    if (c == '-' || c == '_') c = ' ';
  return util::collapse_white_space(lowered);
}

bool is_ballast_category(const std::string& category) {
  const std::string reading = category_reading(category);
  for (std::string_view keyword : kBallastKeywords) {
    if (reading.find(keyword) != std::string::npos) return true;
  }
  return false;
}

bool is_ballast(const std::string& symbol, const std::optional<std::string>& category,
                const CashlikeSet& cashlike) {
  return cashlike.count(util::to_upper(symbol)) > 0 ||
         (category.has_value() && is_ballast_category(*category));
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
    if (auto symbol = stmt->row().get<std::string>(0)) set.insert(util::to_upper(*symbol));
  }
  return set;
}

}  // namespace portfolio_core::snapshot
