// Whether the rows of one of our tables are rows that our readers can read.
// The schema's declared types do not bind a value's storage: a column of
// REAL or INTEGER affinity keeps text that does not read as a number, and
// any column keeps a blob. Our readers take such a column as a number and
// fail on the value, so a database whose rows hold one cannot be shown.
//
// Checked: every column of the table declared REAL holds a number or NULL,
// every one declared INTEGER a whole number within 64 bits or NULL, every one
// declared TEXT no blob (NULL where the schema allows it, which its own NOT
// NULL sees to); and the few columns the schema lets be NULL although our
// readers need a value there hold one. Columns of other declared types (dates
// and times stamped by SQLite) are not checked. One statement per table, built from the
// table's own columns as the connection declares them, so a table or column
// that a migration step adds is covered as it comes.
//
// Reads only; touches no other table.
#pragma once

#include <string>

#include "db/sqlite.h"

namespace wendle_finance_lib::db {

// True when some row of `table` in the main database holds a value that
// our readers cannot read, by the rules above.
portfolio_core::db::DbResult<bool> has_unreadable_row(portfolio_core::db::Connection& conn,
                                                      const std::string& table);

}  // namespace wendle_finance_lib::db
