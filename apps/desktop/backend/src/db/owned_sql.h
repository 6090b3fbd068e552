// The views and triggers that this system writes, and the removal of every
// other one. A database file may come from anywhere (a restored backup, a
// file put in place by hand), and the SQL of its views and triggers runs
// inside our own statements: a planted trigger fires on our inserts, a
// planted view feeds our reads and the migration back-fills. So a view or a
// trigger stays only when its name and its stored text are exactly one that
// the base schema or a migration step writes; anything else is dropped, and
// one of ours that had another text is created again with ours. Tables and
// indexes are data and are left as they are.
#pragma once

#include <string>
#include <vector>

#include "db/sqlite.h"

namespace wendle_finance_lib::db::owned_sql {

// The triggers that migration steps 010 and 013 create (conditional).
extern const char* const kAllocationDecisionsTriggerSql;  // trg_allocation_decisions_updated_at
extern const char* const kAccountAliasesTriggerSql;       // trg_account_aliases_updated_at

// The text SQLite keeps for an object created by `create_sql`: the statement
// without "IF NOT EXISTS" and without its closing semicolon.
std::string stored_form(std::string create_sql);

// "view <name>" / "trigger <name>" for each view and trigger in the database
// that is not exactly one of ours, in name order.
portfolio_core::db::DbResult<std::vector<std::string>> foreign_objects(portfolio_core::db::Connection& conn);

// Drops every view and trigger that is not exactly one of ours, in one
// transaction. Ours that are missing afterwards are left to the migration
// steps, which create them.
portfolio_core::db::DbResult<void> drop_foreign(portfolio_core::db::Connection& conn);

// drop_foreign, and in the same transaction creates again with our text each
// of ours that it dropped (a trigger only when its table exists), so the
// database reads as it did, with our SQL only.
portfolio_core::db::DbResult<void> replace_foreign(portfolio_core::db::Connection& conn);

}  // namespace wendle_finance_lib::db::owned_sql
