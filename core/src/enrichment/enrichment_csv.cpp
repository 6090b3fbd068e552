/*
 * Helpers shared by the lookup and yields loaders. open_strict_csv checks that something exists at
 * the path before opening it with the Lookup profile. header_problem checks the header columns
 * once the first data record is in hand, so its message can name that record. optional_text turns
 * an empty cell into none.
 */
#include "enrichment/enrichment_csv.h"

#include <filesystem>
#include <system_error>

namespace portfolio_core::enrichment::detail {

using csv_import::Column;

error::CoreResult<csv_import::CsvReader> open_strict_csv(const std::string& path, std::string_view kind) {
  std::error_code ec;
  // The error_code overload does not throw. Any status error is reported with the same "not found"
  // message as a missing entry; other open failures are left to CsvReader::open.
  const auto status = std::filesystem::status(path, ec);
  if (ec || !std::filesystem::exists(status)) {
    return fail(error::CoreError::io(
        error::FsError::with_text(std::string(kind) + " CSV not found: " + path,
                                  std::make_error_code(std::errc::no_such_file_or_directory))));
  }
  return csv_import::CsvReader::open(path, csv_import::CsvProfile::Lookup);
}

std::optional<error::CsvError> header_problem(const csv_import::CsvReader& reader,
                                              std::initializer_list<std::string_view> required,
                                              std::initializer_list<std::string_view> optional,
                                              const csv_import::CsvRecord& record) {
  const std::string where =
      "record " + std::to_string(record.number) + " (line " + std::to_string(record.line) + ")";
  // Headers are checked in the given order and the first problem wins; for a single header,
  // missing is checked before duplicate.
  for (auto header : required) {
    const Column column = reader.column(header);
    if (column.state == Column::State::Missing) {
      return error::CsvError{where + ": missing field `" + std::string(header) + "`"};
    }
    if (column.state == Column::State::Duplicate) {
      return error::CsvError{where + ": duplicate field `" + std::string(header) + "`"};
    }
  }
  // Optional headers may be missing but must not occur twice.
  for (auto header : optional) {
    if (reader.column(header).state == Column::State::Duplicate) {
      return error::CsvError{where + ": duplicate field `" + std::string(header) + "`"};
    }
  }
  return std::nullopt;
}

std::optional<std::string> optional_text(const csv_import::CsvRecord& record, const Column& column) {
  const std::string_view text = csv_import::cell(record, column);
  // The cell is not trimmed, so a cell holding only spaces stays present as written.
  if (text.empty()) return std::nullopt;
  return std::string(text);
}

}  // namespace portfolio_core::enrichment::detail
