/*
 * Cleans money and percent cells and builds a symbol's alternative spelling. Both cleaners share
 * clean, which removes the given characters anywhere in the text before parsing.
 * get_symbol_variants adds at most one form: dots removed, or a dot inserted before the last
 * character.
 */
#include "enrichment/normalizer.h"

#include <cmath>

#include "util/decimal.h"
#include "util/text.h"

namespace portfolio_core::enrichment::normalizer {
namespace {

// Characters are removed wherever they occur, even between digits: "1,2,3" gives 123.
std::optional<double> clean(std::string_view text, std::string_view removed) {
  if (util::trim(text).empty()) return std::nullopt;
  std::string kept;
  kept.reserve(text.size());
  for (char c : text) {
    if (removed.find(c) == std::string_view::npos) kept.push_back(c);
  }
  const auto value = util::parse_decimal(util::trim(kept));
  if (!value || std::isnan(*value)) return std::nullopt;
  return value;
}

// The byte offset where the last UTF-8 character of `s` starts.
std::size_t last_char_start(std::string_view s) {
  // Needs a non-empty `s`, since size() - 1 would wrap around; it is called only for symbols of
  // four or more bytes. It steps back over continuation bytes (10xxxxxx), so "ABCD" gives 3.
  std::size_t i = s.size() - 1;
  while (i > 0 && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) --i;
  return i;
}

}  // namespace

std::optional<double> clean_currency(std::string_view text) { return clean(text, "$,"); }

std::optional<double> clean_percentage(std::string_view text) { return clean(text, "%+"); }

std::vector<std::string> get_symbol_variants(std::string_view symbol) {
  const std::string s(util::trim(symbol));
  std::vector<std::string> variants{s};
  // Every dot is removed ("A.B.C" gives "ABC"), and the early return means no dot is ever inserted
  // into a dotted symbol.
  if (s.find('.') != std::string::npos) {
    std::string without;
    for (char c : s) {
      if (c != '.') without.push_back(c);
    }
    if (without != s) variants.push_back(std::move(without));
    return variants;
  }
  // For "ABCD", last is 3, which gives "ABC" + "." + "D".
  if (s.size() >= 4 && util::is_all_alphabetic(s)) {
    const std::size_t last = last_char_start(s);
    variants.push_back(s.substr(0, last) + "." + s.substr(last));
  }
  return variants;
}

}  // namespace portfolio_core::enrichment::normalizer
