// The data of a backup file, in a database of our own making, for a restore.
//
// The chosen file is opened once and copied, through SQLite's backup API
// from that open, into a private working copy in the work folder; every
// later step reads that copy, never the path again, so a file put in the
// path's place meanwhile is never read. The copy is checked
// (quick_check, our base tables present), loses every view, trigger and
// index that is not ours and every table that has the name of one of our
// other objects, and is migrated, so an older backup reads as a current one.
// Then a new database is made by our base schema and our steps alone, and
// each of our tables receives the copy's rows, column by column by name;
// rows that our readers could not read there refuse the file
// (readable_rows.h). A backup whose snapshots were not yet split by today's
// classification under the current rule (its split rule key, as our
// app_state holds it, is absent or names an earlier rule) has every
// snapshot split again there, from the rows as our columns hold them (our
// types, our collations), in the same transaction as the rows.
// Nothing of the file's own definitions, indexes, views, triggers, journal
// mode or page size comes along: only its rows.
//
// Both working files are PartialFiles, "wendle_restore_<stamp>[_<n>].db.partial"
// in the work folder; they are removed when the BuiltDatabase goes, or when
// the build fails.
//
// Touches no connection but its own. Thread contract: one call at a time
// per BuiltDatabase; calls on different files may run at once.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include "db/partial_file.h"
#include "db/sqlite.h"
#include "util/result.h"

namespace wendle_finance_lib::db {

// Why a build did not finish: the file is no backup of ours (`invalid`:
// not a database, damaged, another program's, a missing table or column,
// rows that break our constraints or that our readers cannot read), or the
// machine failed it (a full disk, an unwritable folder, a file that may not
// be read or whose companion files cannot be made beside it, an I/O error),
// with the engine's or the system's text.
struct BuildFailure {
  bool invalid = false;
  std::string text;
};

class BuiltDatabase {
 public:
  BuiltDatabase(PartialFile copy, PartialFile built, portfolio_core::db::Connection conn)
      : copy_(std::move(copy)), built_(std::move(built)), conn_(std::move(conn)) {}

  // The new database, open and idle, to copy from.
  portfolio_core::db::Connection& connection() { return conn_; }

 private:
  // The files outlive the connection: members are destroyed in reverse.
  PartialFile copy_;
  PartialFile built_;
  portfolio_core::db::Connection conn_;
};

// `after_open` runs once the chosen file is open and before it is read (a
// seam for tests; empty in the program).
portfolio_core::Result<BuiltDatabase, BuildFailure> build_from_backup(
    const std::filesystem::path& chosen, const std::filesystem::path& work_folder,
    const std::function<void()>& after_open = {});

}  // namespace wendle_finance_lib::db
