// CoreError: the error of the portfolio core library and of the connection
// opening code beside it. Four cases, in this order:
//   Database         "database error: <database layer text>"
//   Io               "i/o error: <file-system error text>"
//   Csv              "csv parse error: <CSV reader text>"
//   MissingCsvFiles  "no csv files found in directory"
// display() is the only text ever shown to users; debug() and cause() serve
// diagnostics.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <variant>

#include "error/db_error.h"
#include "util/result.h"

namespace portfolio_core::error {

// An operating-system file error: its code and the platform's text of it.
struct FsError {
  std::error_code code;
  std::string message;  // e.g. "No such file or directory (os error 2)"

  const std::string& text() const { return message; }
  std::string debug() const;

  static FsError from_code(std::error_code code);
  static FsError from_errno(int err);
  // A failure with a text of our own (for example "Yields CSV not found: <path>").
  static FsError with_text(std::string text, std::error_code code = {});
};

// A failure of the CSV reader (unreadable header row, bad quoting, a row of
// the wrong length where the profile forbids it, ...).
struct CsvError {
  std::string message;
  const std::string& text() const { return message; }
};

// The wrapped error of a case, for diagnostics.
struct ErrorCause {
  std::string display;
  std::string debug;
};

class CoreError {
 public:
  enum class Kind { Database, Io, Csv, MissingCsvFiles };

  CoreError(DbError e) : payload_(std::move(e)) {}
  CoreError(FsError e) : payload_(std::move(e)) {}
  CoreError(CsvError e) : payload_(std::move(e)) {}

  static CoreError database(DbError e) { return CoreError(std::move(e)); }
  static CoreError io(FsError e) { return CoreError(std::move(e)); }
  static CoreError csv(std::string message) { return CoreError(CsvError{std::move(message)}); }
  static CoreError missing_csv_files() { return CoreError(MissingTag{}); }

  Kind kind() const { return static_cast<Kind>(payload_.index()); }
  std::string display() const;
  std::string debug() const;
  std::optional<ErrorCause> cause() const;

  // Payload accessors; valid only for the matching kind.
  const DbError& db_error() const { return std::get<DbError>(payload_); }
  const FsError& fs_error() const { return std::get<FsError>(payload_); }
  const CsvError& csv_error() const { return std::get<CsvError>(payload_); }

 private:
  struct MissingTag {};
  explicit CoreError(MissingTag) : payload_(MissingTag{}) {}
  // The index of the alternative is the Kind.
  std::variant<DbError, FsError, CsvError, MissingTag> payload_;
};

template <typename T>
using CoreResult = Result<T, CoreError>;

}  // namespace portfolio_core::error
