// The key-value application state in the table `app_state`: named text
// values such as the onboarding progress ("onboarding.state",
// "onboarding.step.import_done", ...). Flags are stored as "1" and "0"; a
// reader treats a flag as set only when its text is exactly "1".
// Works on a borrowed connection; callers run it inside their own database
// access, so it needs no lock of its own.
#pragma once

#include <optional>
#include <string>

#include "db/sqlite.h"
#include "error/error.h"

namespace wendle_finance_lib::db::app_state {

// The stored text of `key`, or none. Only a failure to prepare the read (for
// example a missing table) is an error (Error::Database); a failure while
// binding, stepping or reading the value reads as none.
error::AppResult<std::optional<std::string>> get_string(portfolio_core::db::Connection& conn,
                                                        const std::string& key);

// Inserts or replaces the value and stamps updated_at with datetime('now').
error::AppResult<void> set_string(portfolio_core::db::Connection& conn, const std::string& key,
                                  const std::string& value);

// set_string with "1" for true and "0" for false.
error::AppResult<void> set_bool(portfolio_core::db::Connection& conn, const std::string& key, bool flag);

}  // namespace wendle_finance_lib::db::app_state
