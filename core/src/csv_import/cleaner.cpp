/*
 * Turns a money cell into a number by dropping "$" and "," and parsing what is left.
 */
#include "csv_import/cleaner.h"

#include <string>

#include "util/decimal.h"
#include "util/text.h"

namespace portfolio_core::csv_import::cleaner {

std::optional<double> parse_currency(std::string_view cell) {
  std::string_view trimmed = util::trim(cell);
  std::string rest;
  rest.reserve(trimmed.size());
  for (char c : trimmed) {
    if (c != '$' && c != ',') rest.push_back(c);
  }
  // A cell of only "$" and "," gives none.
  if (rest.empty()) return std::nullopt;
  return util::parse_decimal(rest);
}

}  // namespace portfolio_core::csv_import::cleaner
