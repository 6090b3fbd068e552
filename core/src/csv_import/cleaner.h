// The money-cell parser of the positions import.
#pragma once

#include <optional>
#include <string_view>

namespace portfolio_core::csv_import::cleaner {

// A money cell such as " $1,234.56 " or "-$12.00": trimmed, then every "$" and
// every "," removed wherever they stand, then the rest parsed whole as a plain
// decimal number (util/decimal.h). Nothing left, or a rest that does not
// parse, gives none. There is no second trim, so "$ 1,000" gives none;
// parentheses, currency codes and "%" are not recognised either.
std::optional<double> parse_currency(std::string_view cell);

}  // namespace portfolio_core::csv_import::cleaner
