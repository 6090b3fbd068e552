// The lookup CSV: a category and market figures per symbol, read strictly
// (nothing trimmed by the reader, every row as long as the header row, one
// bad row fails the whole file). Synchronous, stateless, no database.
//
// Columns "Symbol", "Description", "number_of_shares", "PE(TTM)",
// "Yield (TTM)" and "current_price" must exist; "Category" and
// "current value" may be missing; others are ignored. A missing required
// column fails on the first data row, so a header-only file reads as empty.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "error/core_error.h"

namespace portfolio_core::enrichment::lookup {

struct LookupRecord {
  std::string symbol;                        // trimmed
  std::string description;                   // trimmed
  std::optional<std::string> category;       // trimmed; absent when empty or "nan"
  std::optional<double> number_of_shares;    // deserialize_optional_f64
  std::optional<double> pe_ttm;              // "PE(TTM)", deserialize_optional_f64
  std::optional<double> yield_ttm;           // "Yield (TTM)" in percent, clean_percentage
  std::optional<double> current_price;       // dollars, clean_currency
  std::optional<std::string> current_value;  // "current value", as written
};

// A plain number cell: absent, empty after trimming or unreadable gives
// none; "nan" gives a present NaN and "inf" infinity.
std::optional<double> deserialize_optional_f64(std::optional<std::string_view> cell);

// Fails with CoreError::Io "Lookup CSV not found: <path>" when nothing is at
// the path, Io when it cannot be opened, Csv for a malformed file.
error::CoreResult<std::vector<LookupRecord>> load_lookup_csv(const std::string& path);

}  // namespace portfolio_core::enrichment::lookup
