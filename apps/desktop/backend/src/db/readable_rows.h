// Whether the rows of one of our tables are rows that our readers can read.
// The schema's declared types do not bind a value's storage: a column of
// REAL or INTEGER affinity keeps text that does not read as a number, one of
// DATE or TIMESTAMP (numeric affinity) keeps '20200105' as a number, and any
// column keeps a blob. Our readers take each column one way and fail on a
// value of another, so a database whose rows hold one cannot be shown.
//
// Each column of ours has one reading rule (kColumnRules in
// readable_rows.cpp): how its readers take it, and whether they take NULL.
// The check refuses every value its rule does not take. One statement per
// table, built from the table's own columns as the connection declares them
// and the rule of each; a column without a rule is not checked (a test
// fails for it, so a column a migration step adds gets its rule).
//
// Reads only; touches no other table.
#pragma once

#include <string>
#include <string_view>

#include "db/sqlite.h"

namespace wendle_finance_lib::db {

// How the readers take a column's value.
enum class Reading {
  kText,     // text of any form (dates and times too: free text reads as it stands)
  kReal,     // a number, whole or not
  kFinite,   // a number other than ±Infinity
  kWhole64,  // a whole number within 64 bits
  kWhole32,  // a whole number within 32 bits
  kFlag,     // 0 or 1
};

struct ColumnRule {
  const char* table;
  const char* column;
  Reading reading;
  bool null_allowed;
};

// The rule of `table`.`column`, or null when it has none.
const ColumnRule* column_rule(std::string_view table, std::string_view column);

// True when some row of `table` in the main database holds a value that
// our readers cannot read, by the rules above.
portfolio_core::db::DbResult<bool> has_unreadable_row(portfolio_core::db::Connection& conn,
                                                      const std::string& table);

}  // namespace wendle_finance_lib::db
