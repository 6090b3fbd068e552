// Error: the error of the application. Every command, the application's own
// data-store operations and the start-up steps return it. Six cases, in order:
//   Core          "core error: <CoreError display>"
//   AppDir        "path error: <text>"
//   IoError       "io error: <text>"
//   Database      "database error: <database layer text>"
//   Message       the text alone
//   DemoReadOnly  "demo portfolio is read-only"
// A command's failure reaches the user interface as exactly display(),
// except that a database failure (Database, or Core of a database error) of
// a wait for another program's lock that ran out (its write lock, or its
// read lock held through our commit) displays kAnotherProgramUsing.
#pragma once

#include <optional>
#include <string>
#include <system_error>
#include <variant>

#include "error/core_error.h"
#include "error/db_error.h"
#include "util/result.h"

namespace wendle_finance_lib::error {

using portfolio_core::error::CoreError;
using portfolio_core::error::ErrorCause;
using portfolio_core::error::FsError;

inline constexpr const char* kAnotherProgramUsing =
    "Another program is using the portfolio file; nothing was changed. Try again.";

// True for a wait for another connection's lock that ran out (the busy
// handler's 5000 ms): for its write lock, as a write transaction begins, or
// for its readers, as it commits. A write refused either way is rolled back,
// so it changed nothing.
bool lock_wait_ran_out(const portfolio_core::error::DbError& e);

class Error {
 public:
  enum class Kind { Core, AppDir, IoError, Database, Message, DemoReadOnly };

  // Conversions applied when a lower layer's failure is passed upwards.
  Error(CoreError e) : payload_(std::in_place_index<0>, std::move(e)) {}
  Error(portfolio_core::error::DbError e) : payload_(std::in_place_index<3>, std::move(e)) {}
  // A file-system failure keeps only its text.
  Error(const FsError& e) : payload_(std::in_place_index<2>, e.text()) {}

  static Error core(CoreError e) { return Error(std::move(e)); }
  static Error app_dir(std::string text) { return Error(Tagged<1>{std::move(text)}); }
  static Error io(std::string text) { return Error(Tagged<2>{std::move(text)}); }
  static Error io(std::error_code code) { return Error(FsError::from_code(code)); }
  static Error database(portfolio_core::error::DbError e) { return Error(std::move(e)); }
  static Error message(std::string text) { return Error(Tagged<4>{std::move(text)}); }
  static Error demo_read_only() { return Error(Tagged<5>{}); }

  Kind kind() const { return static_cast<Kind>(payload_.index()); }
  std::string display() const;
  std::string debug() const;
  std::optional<ErrorCause> cause() const;

  const CoreError& core_error() const { return std::get<0>(payload_); }
  const portfolio_core::error::DbError& db_error() const { return std::get<3>(payload_); }

 private:
  template <size_t I>
  struct Tagged {
    std::string text;
  };
  template <size_t I>
  explicit Error(Tagged<I> t) {
    if constexpr (I == 5) {
      payload_.template emplace<5>();
    } else {
      payload_.template emplace<I>(std::move(t.text));
    }
  }
  struct DemoTag {};
  // The index of the alternative is the Kind.
  std::variant<CoreError, std::string, std::string, portfolio_core::error::DbError, std::string, DemoTag>
      payload_{std::in_place_index<5>};
};

template <typename T>
using AppResult = portfolio_core::Result<T, Error>;

}  // namespace wendle_finance_lib::error
