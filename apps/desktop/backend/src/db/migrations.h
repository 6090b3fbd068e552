// The migration runner: brings a portfolio database to the current schema.
// Runs the base schema script and then every numbered step, on every call,
// each statement autocommitted on its own (no enclosing transaction, no
// version check), except the snapshots' re-split: one transaction, done only
// while its app_state key does not hold the current rule (and where the
// caller does not take it on itself: SnapshotSplits). Each step that completes records its
// name in `schema_migrations` with INSERT OR IGNORE; nothing reads those
// names.
// Works on the connection it is given and takes no lock of its own.
// Before the first step, every view, trigger and index that is not exactly
// one of ours is dropped (see owned_sql.h), so no SQL that came with the file
// runs inside a step; the steps create ours again.
#pragma once

#include "db/sqlite.h"
#include "error/error.h"

namespace wendle_finance_lib::db::migrations {

// The app_state key that holds kSplitRule once every stored snapshot is
// split by today's classification under the current rule (snapshot.h); the
// writers of categories and of the cash-like list keep it so from then on.
// A file whose key is absent, or holds an earlier rule ("1": the keywords
// read with their exact blanks, the cash-like list matched in the stored
// case), is split again.
inline constexpr const char* kSplitRuleKey = "snapshots.split_rule";
inline constexpr const char* kSplitRule = "2";

// Whether the steps split the stored snapshots again where the key does not
// hold kSplitRule (at start and in the migration tool), or leave that to the
// caller:
// a restore migrates a copy of the backup in the backup's own table
// definitions, and splits the rows once they are in ours.
enum class SnapshotSplits { kResplitOnce, kLeftToCaller };

// Error::Core when the base script fails, Error::Database when any other
// statement fails (except the three column additions, whose failures are
// ignored). The first failure ends the run; earlier steps stay applied.
error::AppResult<void> run_migrations(portfolio_core::db::Connection& conn,
                                      SnapshotSplits splits = SnapshotSplits::kResplitOnce);

// Splits every stored snapshot again by today's categories and cash-like
// list and writes kSplitRuleKey, inside the caller's transaction.
error::AppResult<void> resplit_snapshots(portfolio_core::db::Connection& conn);

}  // namespace wendle_finance_lib::db::migrations
