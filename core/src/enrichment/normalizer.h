// Cell cleaners of the lookup and yields files and the alternative written
// forms of a symbol that the enrichment tries. Pure functions that never fail.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace portfolio_core::enrichment::normalizer {

// A money cell: trimmed empty gives none; every "$" and "," removed, trimmed
// again, then parsed whole as a plain decimal number. NaN gives none;
// infinity is kept. "$ 1,000" gives 1000; "(12.00)" gives none.
std::optional<double> clean_currency(std::string_view text);

// A percent cell, taken as written (4.25% gives 4.25): the same steps with
// every "%" and every "+" removed instead.
std::optional<double> clean_percentage(std::string_view text);

// The symbol trimmed, then at most one alternative form: without its dots
// when it has any ("ABC.D" -> "ABCD"), or, for a symbol of at least four
// bytes made only of letters, with a dot before its last character
// ("ABCD" -> "ABC.D"). Never empty; the symbol as written comes first.
std::vector<std::string> get_symbol_variants(std::string_view symbol);

}  // namespace portfolio_core::enrichment::normalizer
