// The views, triggers and indexes that this system writes, and the removal of
// every other one. A database file may come from anywhere (a restored backup,
// a file put in place by hand), and the SQL of its views, triggers and
// indexes runs inside our own statements: a planted trigger fires on our
// inserts, a planted view feeds our reads and the migration back-fills, a
// planted index evaluates its expression or its uniqueness on every write to
// its table. So a view or a trigger stays only when its name and its stored
// text are exactly one that the base schema or a migration step writes, and
// so does an index on one of our tables (or one that has one of our names);
// anything else is dropped, and the migration steps create ours again where
// they are missing. An index on a table that is not ours is left alone, and
// so are tables, which are data.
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

// "view <name>" / "trigger <name>" / "index <name>" for each such object in
// the database that is not exactly one of ours, in name order.
portfolio_core::db::DbResult<std::vector<std::string>> foreign_objects(portfolio_core::db::Connection& conn);

// Drops every view, trigger and index that is not exactly one of ours, in
// one transaction. Ours that are missing afterwards are left to the migration
// steps, which create them.
portfolio_core::db::DbResult<void> drop_foreign(portfolio_core::db::Connection& conn);

// Drops every table that has the name of one of our views, indexes or
// triggers, so that ours can be made in its place. For a restore's working
// copy, whose tables are read only by name.
portfolio_core::db::DbResult<void> drop_tables_in_place_of_ours(portfolio_core::db::Connection& conn);

}  // namespace wendle_finance_lib::db::owned_sql
