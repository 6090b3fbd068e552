// The yields CSV: each symbol's 12-month yield and 30-day SEC yield, read
// strictly like the lookup CSV (enrichment/lookup.h). Columns "Symbol",
// "Description", "30-day SEC yield" and "12-month yield" must exist; "Value"
// and "ticker" may be missing; others are ignored.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "error/core_error.h"

namespace portfolio_core::enrichment::yields {

struct YieldsRecord {
  std::string symbol;                      // trimmed
  std::string description;                 // trimmed
  std::optional<std::string> value;        // "Value", as written
  std::optional<std::string> ticker;       // "ticker", as written
  std::optional<double> yield_30_day_sec;  // percent, clean_percentage
  std::optional<double> yield_12_month;    // percent, clean_percentage
};

// Fails with CoreError::Io "Yields CSV not found: <path>" when nothing is at
// the path, Io when it cannot be opened, Csv for a malformed file.
error::CoreResult<std::vector<YieldsRecord>> load_yields_csv(const std::string& path);

}  // namespace portfolio_core::enrichment::yields
