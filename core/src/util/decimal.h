// The plain decimal number grammar of the CSV cells, and fixed-point number
// text. Neither depends on the process locale (the desktop toolkit changes it
// after start-up), so both use std::from_chars / std::to_chars.
//
// Plain decimal number, parsed whole, no white space anywhere:
//   number  := [sign] ( word | decimal )            sign := "+" | "-"
//   word    := "inf" | "infinity" | "nan"           (any letter case)
//   decimal := ( digits [ "." [digits] ] | "." digits ) [ ("e"|"E") [sign] digits ]
// The value is the nearest double; a magnitude too large gives +/-infinity,
// one too small +/-0 (or the nearest subnormal). Hex, "1e", "." and "+-1" are
// not numbers.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace portfolio_core::util {

std::optional<double> parse_decimal(std::string_view text);

// `value` with exactly `decimals` digits after the point, rounded from the
// exact binary value with ties to even (0.125 -> "0.12"), no grouping, "-" in
// front of a negative value (also -0.0 -> "-0.00"). Infinity is "inf" or
// "-inf", not-a-number "NaN".
std::string format_fixed(double value, int decimals);

}  // namespace portfolio_core::util
