// What the lookup and the yields readers share: opening the file strictly
// (the Lookup profile of CsvReader) and checking its header row against the
// columns the record needs. Internal to the enrichment readers.
#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "csv_import/csv_reader.h"
#include "error/core_error.h"

namespace portfolio_core::enrichment::detail {

// Fails with CoreError::Io "<kind> CSV not found: <path>" (not-found kind)
// when no file-system entry is at `path`; otherwise opens it strictly.
error::CoreResult<csv_import::CsvReader> open_strict_csv(const std::string& path, std::string_view kind);

// The problem of binding a data record by header, if any: a required header
// that is missing, or a known header that occurs twice. Named after `record`.
std::optional<error::CsvError> header_problem(const csv_import::CsvReader& reader,
                                              std::initializer_list<std::string_view> required,
                                              std::initializer_list<std::string_view> optional,
                                              const csv_import::CsvRecord& record);

// The cell as an optional text: absent when the column is missing or the cell is empty.
std::optional<std::string> optional_text(const csv_import::CsvRecord& record,
                                         const csv_import::Column& column);

}  // namespace portfolio_core::enrichment::detail
