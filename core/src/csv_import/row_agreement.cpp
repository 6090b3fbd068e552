#include "csv_import/row_agreement.h"

#include <algorithm>
#include <cmath>

namespace portfolio_core::csv_import {
namespace {

std::string quoted_in(const NamedCell& cell) {
  return "\"" + std::string(cell.text) + "\" in \"" + std::string(cell.column) + "\"";
}

}  // namespace

bool about_a_thousand_apart(double quantity_times_price, double value) {
  const double a = std::abs(quantity_times_price);
  const double b = std::abs(value);
  if (a == 0.0 || b == 0.0) return false;
  const double larger = std::max(a, b);
  const double smaller = std::min(a, b);
  return larger >= 900.0 * smaller && larger <= 1100.0 * smaller;
}

error::CoreError cells_disagree(const std::string& path, std::size_t line, const NamedCell& quantity,
                                const NamedCell& price, const NamedCell& value) {
  return error::CoreError::csv(path + ": line " + std::to_string(line) + ": " + quoted_in(quantity) + ", " +
                               quoted_in(price) + " and " + quoted_in(value) +
                               " do not agree (about 1,000 times apart)");
}

}  // namespace portfolio_core::csv_import
