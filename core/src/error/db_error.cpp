/*
 * Builds DbError values from SQLite result codes or from a connection's last error. The database
 * layer's own failures reuse SQLITE_ERROR or SQLITE_MISMATCH with a text of their own.
 */
#include "error/db_error.h"

namespace portfolio_core::error {
namespace {

// Names a column's storage class for the mismatch text; any value other than the four listed,
// SQLITE_NULL included, reads as "Null".
const char* type_name(int sqlite_type) {
  switch (sqlite_type) {
    case SQLITE_INTEGER:
      return "Integer";
    case SQLITE_FLOAT:
      return "Real";
    case SQLITE_TEXT:
      return "Text";
    case SQLITE_BLOB:
      return "Blob";
    default:
      return "Null";
  }
}

}  // namespace

std::string DbError::debug() const {
  return "SqliteFailure(code: " + std::to_string(code) + ", extended_code: " + std::to_string(extended_code) +
         ", message: \"" + message + "\")";
}

DbError DbError::from_handle(sqlite3* db, int rc) {
  DbError e;
  e.extended_code = db ? sqlite3_extended_errcode(db) : rc;
  // If the handle reports SQLITE_OK as its extended code, the call's own rc is used instead, so
  // the error never reads as success.
  if (e.extended_code == SQLITE_OK) e.extended_code = rc;
  // The primary code is the low byte of the extended one; for example, SQLITE_IOERR_READ (266)
  // gives 10, which is SQLITE_IOERR.
  e.code = e.extended_code & 0xff;
  e.message = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
  return e;
}

DbError DbError::from_code(int rc) { return DbError{rc & 0xff, rc, sqlite3_errstr(rc)}; }

DbError DbError::no_rows() { return DbError{SQLITE_ERROR, SQLITE_ERROR, "Query returned no rows"}; }

DbError DbError::invalid_column_type(int index, std::string_view name, int sqlite_type) {
  return DbError{SQLITE_MISMATCH, SQLITE_MISMATCH,
                 "Invalid column type " + std::string(type_name(sqlite_type)) +
                     " at index: " + std::to_string(index) + ", name: " + std::string(name)};
}

DbError DbError::layer(std::string message) {
  return DbError{SQLITE_ERROR, SQLITE_ERROR, std::move(message)};
}

}  // namespace portfolio_core::error
