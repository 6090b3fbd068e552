// DbError: a failure of the database layer (db/sqlite.h), carrying SQLite's
// primary and extended result codes and sqlite3_errmsg's text, which is what
// the user eventually sees. The layer's own failures (no row, a column of the
// wrong type) use SQLITE_ERROR / SQLITE_MISMATCH and a text of their own.
// The database layer names it db::DbError and its results db::DbResult.
#pragma once

#include <sqlite3.h>

#include <string>
#include <string_view>

#include "util/result.h"

namespace portfolio_core::error {

struct DbError {
  int code = SQLITE_ERROR;           // primary result code
  int extended_code = SQLITE_ERROR;  // extended result code
  std::string message;               // the text shown to users

  const std::string& text() const { return message; }
  std::string debug() const;

  // The error of the last failed call on `db` (rc is that call's result).
  static DbError from_handle(sqlite3* db, int rc);
  static DbError from_code(int rc);
  // "Query returned no rows": a single-row query found nothing.
  static DbError no_rows();
  static DbError invalid_column_type(int index, std::string_view name, int sqlite_type);
  static DbError layer(std::string message);
};

template <typename T>
using DbResult = Result<T, DbError>;

}  // namespace portfolio_core::error
