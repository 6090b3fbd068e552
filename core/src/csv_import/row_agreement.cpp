/*
 * Tests whether a row's quantity times price and its stated value stand apart by a ratio band a
 * spreadsheet re-save produces, and flags a zero price beside non-zero figures; both functions are
 * pure.
 */
#include "csv_import/row_agreement.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace portfolio_core::csv_import {
namespace {

struct Band {
  double low;
  double high;
  std::string_view factor;
};

constexpr std::array<Band, 2> kBands{{{900.0, 1100.0, "1,000"}, {90000.0, 110000.0, "100,000"}}};

}  // namespace

std::optional<std::string_view> spreadsheet_factor(double quantity_times_price, double value) {
  const double a = std::abs(quantity_times_price);
  const double b = std::abs(value);
  // A zero on either side has no ratio, so it never yields a factor, and the band test never
  // compares against a multiple of 0.
  if (a == 0.0 || b == 0.0) return std::nullopt;
  const double larger = std::max(a, b);
  const double smaller = std::min(a, b);
  for (const Band& band : kBands) {
    // The ratio is tested by scaling the smaller magnitude instead of dividing: 123450 against
    // 123.45 lies between 900 and 1100 times 123.45, giving "1,000"; signs are ignored through
    // abs.
    if (larger >= band.low * smaller && larger <= band.high * smaller) return band.factor;
  }
  return std::nullopt;
}

bool zero_price_beside_value(double quantity, double price, double value) {
  return price == 0.0 && quantity != 0.0 && value != 0.0;
}

}  // namespace portfolio_core::csv_import
