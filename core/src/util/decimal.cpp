#include "util/decimal.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

namespace portfolio_core::util {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool equals_ignoring_case(std::string_view text, std::string_view word) {
  if (text.size() != word.size()) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != word[i]) return false;
  }
  return true;
}

// True when `text` (no sign) is a `decimal` of the grammar. `exponent_at` is
// the index of the 'e' or npos.
bool is_decimal(std::string_view text, size_t& exponent_at) {
  size_t i = 0;
  size_t int_digits = 0;
  while (i < text.size() && is_digit(text[i])) ++i, ++int_digits;
  size_t frac_digits = 0;
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && is_digit(text[i])) ++i, ++frac_digits;
  }
  if (int_digits + frac_digits == 0) return false;
  exponent_at = std::string_view::npos;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    exponent_at = i++;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    size_t exp_digits = 0;
    while (i < text.size() && is_digit(text[i])) ++i, ++exp_digits;
    if (exp_digits == 0) return false;
  }
  return i == text.size();
}

// For a decimal that from_chars found out of range: infinity when the
// magnitude is too large, 0 when too small.
double out_of_range_value(std::string_view text, size_t exponent_at) {
  std::string_view mantissa = text.substr(0, exponent_at);
  // Decimal exponent of the first non-zero digit (1 for "1", 0 for "0.1").
  long position = 0;
  bool seen_point = false;
  long leading = 0;
  bool found = false;
  for (char c : mantissa) {
    if (c == '.') {
      seen_point = true;
      continue;
    }
    if (!found && c != '0') {
      found = true;
      position = seen_point ? -leading : 0;
    }
    if (!found && seen_point) ++leading;
    if (found && !seen_point) ++position;
  }
  if (!found) return 0.0;
  // Saturate the written exponent; its size decides only the direction.
  long exponent = 0;
  if (exponent_at != std::string_view::npos) {
    std::string_view digits = text.substr(exponent_at + 1);
    bool negative = !digits.empty() && digits[0] == '-';
    if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) digits.remove_prefix(1);
    for (char c : digits) {
      exponent = exponent * 10 + (c - '0');
      if (exponent > 1'000'000) break;
    }
    if (negative) exponent = -exponent;
  }
  return position + exponent > 0 ? std::numeric_limits<double>::infinity() : 0.0;
}

}  // namespace

std::optional<double> parse_decimal(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  double magnitude = 0.0;
  if (equals_ignoring_case(text, "inf") || equals_ignoring_case(text, "infinity")) {
    magnitude = std::numeric_limits<double>::infinity();
  } else if (equals_ignoring_case(text, "nan")) {
    magnitude = std::numeric_limits<double>::quiet_NaN();
  } else {
    size_t exponent_at = std::string_view::npos;
    if (!is_decimal(text, exponent_at)) return std::nullopt;
    auto [end, ec] =
        std::from_chars(text.data(), text.data() + text.size(), magnitude, std::chars_format::general);
    if (ec == std::errc::result_out_of_range) {
      magnitude = out_of_range_value(text, exponent_at);
    } else if (ec != std::errc() || end != text.data() + text.size()) {
      return std::nullopt;
    }
  }
  return negative ? -magnitude : magnitude;
}

std::string format_fixed(double value, int decimals) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  // The largest double has 309 integer digits.
  char buffer[400];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof(buffer), value, std::chars_format::fixed, decimals);
  if (ec != std::errc()) return "NaN";
  return std::string(buffer, end);
}

}  // namespace portfolio_core::util
