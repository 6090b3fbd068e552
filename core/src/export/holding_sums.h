// What the one-pass readers over `holdings` and `symbols` share: the sum of
// one column over some rows as SQL's COALESCE(SUM(x), 0) gives it, and
// texts read straight off a statement.
//
// The summing rule of every one-pass reader: REAL values only (anything else
// hands the reply back to SQL), added with util::SqliteSum, which adds as
// the linked SQLite's SUM() adds, in the order the SQL it stands in for
// hands the rows to SUM(). Only reads, on a connection the caller lends it
// and holds the lock of.
#pragma once

#include <sqlite3.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/if_handled.h"
#include "db/sqlite.h"
#include "util/sqlite_sum.h"

namespace portfolio_core::exports::holding_sums {

// SUM over the values that are not NULL; COALESCE(SUM(x), 0) is total(),
// which SQL gives as the integer 0 when `any` is false.
struct Sum {
  util::SqliteSum adder;
  bool any = false;

  double total() const { return adder.value(); }
};

// The symbols of `symbols` in byte order, the view's row order; nullopt when
// one is not text.
db::IfHandled<std::vector<std::string>> listed_symbols(db::Connection& conn);

// Adds column `column` of the row `stmt` stands on to `sum`; false when the
// value is neither REAL nor NULL (the reader then gives the reply back to SQL).
bool add_column(Sum& sum, sqlite3_stmt* stmt, int column);

// Column `column` of the row `stmt` stands on, read as text without a copy:
// valid until the statement steps again.
std::string_view text_of(sqlite3_stmt* stmt, int column);

}  // namespace portfolio_core::exports::holding_sums
