// Opening the portfolio database and applying the base schema script.
// Both only borrow what they are given; neither keeps state.
#pragma once

#include <string>

#include "db/sqlite.h"
#include "error/core_error.h"

namespace portfolio_core::db {

// SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX
inline constexpr int kPortfolioOpenFlags = 0x8046;
// SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX
inline constexpr int kReadOnlyOpenFlags = 0x8001;

// Creates missing parent directories (CoreError::Io), opens the file
// read-write (created when missing; CoreError::Database on failure) and
// switches foreign keys on (on failure the connection is closed).
error::CoreResult<Connection> open_connection(const std::string& path);

// Runs the base schema script as one batch. Every statement is conditional,
// so running it on a database that has the schema changes nothing. The first
// failing statement ends it; the statements before it stay applied.
error::CoreResult<void> ensure_schema(Connection& conn);

}  // namespace portfolio_core::db
