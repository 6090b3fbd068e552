/*
 * Renders the core error and the file-system error as text: display() gives the line shown to
 * users for each case, debug() gives a structured form for diagnostics, and cause() gives the
 * wrapped error's two texts. The FsError builders append the OS error number to codes of the
 * standard categories.
 */
#include "error/core_error.h"

#include <cstring>

namespace portfolio_core::error {

std::string FsError::debug() const {
  return "Os { code: " + std::to_string(code.value()) + ", message: \"" + message + "\" }";
}

FsError FsError::from_code(std::error_code code) {
  std::string text = code.message();
  // Only generic or system category codes get the number appended, so errno 2 gives "No such file
  // or directory (os error 2)". A code of any other category keeps its bare message.
  if (code.category() == std::generic_category() || code.category() == std::system_category()) {
    text += " (os error " + std::to_string(code.value()) + ")";
  }
  return FsError{code, std::move(text)};
}

FsError FsError::from_errno(int err) { return from_code(std::error_code(err, std::generic_category())); }

FsError FsError::with_text(std::string text, std::error_code code) { return FsError{code, std::move(text)}; }

std::string CoreError::display() const {
  switch (kind()) {
    case Kind::Database:
      return "database error: " + db_error().text();
    case Kind::Io:
      return "i/o error: " + fs_error().text();
    case Kind::Csv:
      return "csv parse error: " + csv_error().text();
    case Kind::MissingCsvFiles:
      return "no csv files found in directory";
  }
  // Reached only when kind() matches none of the four cases; the empty text keeps every path
  // returning a value.
  return {};
}

std::string CoreError::debug() const {
  switch (kind()) {
    case Kind::Database:
      return "Database(" + db_error().debug() + ")";
    case Kind::Io:
      return "Io(" + fs_error().debug() + ")";
    case Kind::Csv:
      return "Csv(Error(\"" + csv_error().text() + "\"))";
    case Kind::MissingCsvFiles:
      return "MissingCsvFiles";
  }
  return {};
}

std::optional<ErrorCause> CoreError::cause() const {
  switch (kind()) {
    case Kind::Database:
      return ErrorCause{db_error().text(), db_error().debug()};
    case Kind::Io:
      return ErrorCause{fs_error().text(), fs_error().debug()};
    case Kind::Csv:
      // CsvError has no debug() of its own, so its debug form is built here in the same
      // Error("...") shape that debug() uses.
      return ErrorCause{csv_error().text(), "Error(\"" + csv_error().text() + "\")"};
    case Kind::MissingCsvFiles:
      // MissingCsvFiles wraps no other error, so it has no cause.
      return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace portfolio_core::error
