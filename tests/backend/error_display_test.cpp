// Display texts, debug forms and causes of Error and CoreError, and the
// command error that reaches the user interface.
#include <gtest/gtest.h>

#include <cerrno>

#include "error/error.h"
#include "lib/bridge/command.h"

namespace {

using portfolio_core::db::DbError;
using portfolio_core::error::CoreError;
using portfolio_core::error::FsError;
using wendle_finance_lib::error::Error;

// A foreign key failure: a primary code, an extended code and SQLite's message text.
DbError constraint() { return DbError{19, 787, "FOREIGN KEY constraint failed"}; }
// A wait for another connection's lock that ran out.
constexpr const char* kBusySentence =
    "Another program is using the portfolio file; nothing was changed. Try again.";
// The same busy code as both primary and extended code, the way a lock wait that ran out is
// reported.
DbError busy() { return DbError{SQLITE_BUSY, SQLITE_BUSY, "database is locked"}; }

TEST(ErrorDisplay, EveryCase) {
  const FsError missing = FsError::from_errno(ENOENT);
  const std::string os_text = "No such file or directory (os error 2)";
  // display is the full user text; cause is the display of the wrapped error, or none.
  struct Case {
    const char* name;
    Error error;
    std::string display;
    std::optional<std::string> cause;
  } cases[] = {
      {"core database", Error(CoreError(constraint())),
       "core error: database error: FOREIGN KEY constraint failed",
       "database error: FOREIGN KEY constraint failed"},
      {"core io", Error(CoreError(missing)), "core error: i/o error: " + os_text, "i/o error: " + os_text},
      {"core csv", Error(CoreError::csv("bad quote")), "core error: csv parse error: bad quote",
       "csv parse error: bad quote"},
      {"core missing csv", Error(CoreError::missing_csv_files()),
       "core error: no csv files found in directory", "no csv files found in directory"},
      {"app dir", Error::app_dir("no home"), "path error: no home", std::nullopt},
      {"io from fs error", Error(missing), "io error: " + os_text, std::nullopt},
      {"io text", Error::io("Backup path is not a file: /tmp"), "io error: Backup path is not a file: /tmp",
       std::nullopt},
      {"database", Error(constraint()), "database error: FOREIGN KEY constraint failed",
       "FOREIGN KEY constraint failed"},
      {"no rows", Error(DbError::no_rows()), "database error: Query returned no rows",
       "Query returned no rows"},
      {"database locked", Error(busy()), kBusySentence, "database is locked"},
      {"core database locked", Error(CoreError(busy())), kBusySentence, "database error: database is locked"},
      {"message", Error::message("Sleeve name cannot be empty."), "Sleeve name cannot be empty.",
       std::nullopt},
      {"demo", Error::demo_read_only(), "demo portfolio is read-only", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.error.display(), c.display) << c.name;
    auto cause = c.error.cause();
    EXPECT_EQ(cause ? std::optional(cause->display) : std::nullopt, c.cause) << c.name;
    // The command error is exactly the display text, nothing added.
    auto answer = wendle_finance_lib::bridge::to_answer(
        wendle_finance_lib::error::AppResult<int>(portfolio_core::fail(Error(c.error))));
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error(), c.display) << c.name;
  }
}

// A CoreError's cause is the innermost text, such as SQLite's bare message or the OS text, and a
// missing-CSV error has none. Debug forms are checked by prefix only: rfind at position 0
// returning 0 means the string starts with it.
TEST(ErrorDisplay, CoreErrorCausesAndDebugForms) {
  const FsError missing = FsError::from_errno(ENOENT);
  struct Case {
    CoreError error;
    std::optional<std::string> cause;
    std::string debug_prefix;
  } cases[] = {
      {CoreError(constraint()), "FOREIGN KEY constraint failed", "Database(SqliteFailure("},
      {CoreError(missing), "No such file or directory (os error 2)", "Io(Os { code: 2"},
      {CoreError::csv("bad quote"), "bad quote", "Csv("},
      {CoreError::missing_csv_files(), std::nullopt, "MissingCsvFiles"},
  };
  for (const Case& c : cases) {
    auto cause = c.error.cause();
    EXPECT_EQ(cause ? std::optional(cause->display) : std::nullopt, c.cause) << c.error.display();
    EXPECT_EQ(c.error.debug().rfind(c.debug_prefix, 0), 0u) << c.error.debug();
  }
  EXPECT_EQ(Error::demo_read_only().debug(), "DemoReadOnly");
  // Error's debug form wraps the CoreError's debug form in Core(...).
  EXPECT_EQ(Error(CoreError::missing_csv_files()).debug(), "Core(MissingCsvFiles)");
}

}  // namespace
