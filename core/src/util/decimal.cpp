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

namespace {

// Writes `value` with `decimals` (0 to 4) digits after the point as to_chars
// does, without its general digit generation, or answers false. The value
// times 10^decimals is exact in a long double of 64 significant bits (the
// factor has at most 10 significant bits besides its power of two), so the
// whole part and the remainder of that product say exactly how the decimal
// text rounds: up above one half, to even on one half.
bool format_scaled(double value, int decimals, std::string& out) {
  static constexpr long double kScale[] = {1.0L, 10.0L, 100.0L, 1000.0L, 10000.0L};
  static constexpr unsigned long long kPower[] = {1, 10, 100, 1000, 10000};
  if constexpr (std::numeric_limits<long double>::digits < 64) return false;
  if (decimals < 0 || decimals > 4) return false;
  const long double scaled = std::fabs(static_cast<long double>(value)) * kScale[decimals];
  if (!(scaled < 1e18L)) return false;
  unsigned long long n = static_cast<unsigned long long>(static_cast<long long>(scaled));
  const long double rest = scaled - static_cast<long double>(n);
  if (rest > 0.5L || (rest == 0.5L && (n & 1))) ++n;
  char buffer[32];
  char* at = buffer + sizeof buffer;
  unsigned long long fraction = n % kPower[decimals];
  unsigned long long whole = n / kPower[decimals];
  for (int i = 0; i < decimals; ++i) {
    *--at = static_cast<char>('0' + fraction % 10);
    fraction /= 10;
  }
  if (decimals > 0) *--at = '.';
  do {
    *--at = static_cast<char>('0' + whole % 10);
    whole /= 10;
  } while (whole != 0);
  if (std::signbit(value)) *--at = '-';
  out.assign(at, buffer + sizeof buffer);
  return true;
}

}  // namespace

std::string format_fixed(double value, int decimals) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  if (std::string text; format_scaled(value, decimals, text)) return text;
  // The largest double has 309 integer digits.
  char buffer[400];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof(buffer), value, std::chars_format::fixed, decimals);
  if (ec != std::errc()) return "NaN";
  return std::string(buffer, end);
}

}  // namespace portfolio_core::util
