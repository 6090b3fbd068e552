#include "db/backup_data.h"

#include <algorithm>
#include <ctime>
#include <optional>
#include <vector>

#include "db/app_state.h"
#include "db/connection.h"
#include "db/migrations.h"
#include "db/our_schema.h"
#include "db/owned_sql.h"
#include "db/partial_file.h"
#include "db/readable_rows.h"

namespace wendle_finance_lib::db {
namespace {

namespace fs = std::filesystem;
using portfolio_core::fail;
using portfolio_core::db::Connection;
using portfolio_core::db::DbError;
using portfolio_core::db::DbResult;
using portfolio_core::db::Row;
using Built = portfolio_core::Result<BuiltDatabase, BuildFailure>;

// SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX: the working files exist.
constexpr int kWorkingOpenFlags = 0x8002;

// The tables that every portfolio database of any version has.
const char* const kBaseTables[] = {"symbols", "holdings", "portfolio_snapshots", "transactions"};

BuildFailure invalid() { return BuildFailure{true, ""}; }

// A failure while reading the file or applying our definitions to its data
// says the file is no backup of ours; a failure of the machine (disk, memory,
// locks, permissions, a file beside it that cannot be made) says nothing
// about the file.
BuildFailure judged(const DbError& e) {
  switch (e.code) {
    case SQLITE_CANTOPEN:
    case SQLITE_PERM:
    case SQLITE_PROTOCOL:
    case SQLITE_NOLFS:
    case SQLITE_IOERR:
    case SQLITE_FULL:
    case SQLITE_NOMEM:
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
    case SQLITE_INTERRUPT:
    case SQLITE_READONLY:
      return BuildFailure{false, e.text()};
    default:
      return invalid();
  }
}
BuildFailure work_failed(const DbError& e) { return BuildFailure{false, e.text()}; }

// A working file is scratch: it needs no durability, and a rollback journal
// kept in memory leaves nothing behind when the process is killed.
DbResult<Connection> open_working(const PartialFile& file) {
  WENDLE_TRY_ASSIGN(Connection conn, Connection::open(file.path().native(), kWorkingOpenFlags));
  WENDLE_TRY(conn.execute_batch("PRAGMA synchronous = OFF; PRAGMA journal_mode = MEMORY;"));
  return conn;
}

DbResult<bool> is_table(Connection& conn, const std::string& schema, const std::string& name) {
  WENDLE_TRY_ASSIGN(auto found,
                    conn.query_optional(
                        "SELECT 1 FROM " + schema + ".sqlite_master WHERE type = 'table' AND name = ?1",
                        [](const Row& r) { return r.get<int>(0); }, name));
  return found.has_value();
}

// The column names of `table` in `schema`, lower-cased as SQLite compares them.
DbResult<std::vector<std::string>> columns(Connection& conn, const std::string& schema,
                                           const std::string& table) {
  return conn.query_all(
      "SELECT lower(name) FROM pragma_table_info(?1, ?2) ORDER BY cid",
      [](const Row& r) { return r.get<std::string>(0); }, table, schema);
}

// The chosen file, through the one open, into the working copy; then checked
// and brought to our current schema, all but the snapshots' re-split, which
// would read the backup's rows by its own column types and collations. The
// copy's connection is closed again.
portfolio_core::Result<void, BuildFailure> prepare_copy(const fs::path& chosen, const PartialFile& copy,
                                                        const std::function<void()>& after_open) {
  auto source = Connection::open(chosen.native(), portfolio_core::db::kReadOnlyOpenFlags);
  if (!source) return fail(judged(source.error()));
  if (after_open) after_open();
  auto conn = open_working(copy);
  if (!conn) return fail(work_failed(conn.error()));
  if (auto copied = conn->copy_from(*source); !copied) return fail(judged(copied.error()));
  source->close();
  // A copy of a file in WAL mode says so in its header; it is turned back,
  // which also removes the -wal and -shm files it made.
  if (auto mode = conn->execute_batch("PRAGMA journal_mode = MEMORY;"); !mode)
    return fail(judged(mode.error()));

  auto verdict = conn->query_all("PRAGMA quick_check", [](const Row& r) { return r.get<std::string>(0); });
  if (!verdict) return fail(judged(verdict.error()));
  if (verdict->size() != 1 || verdict->front() != "ok") return fail(invalid());
  for (const char* table : kBaseTables) {
    auto found = is_table(*conn, "main", table);
    if (!found) return fail(judged(found.error()));
    if (!*found) return fail(invalid());
  }
  if (auto dropped = owned_sql::drop_tables_in_place_of_ours(*conn); !dropped)
    return fail(judged(dropped.error()));
  if (auto dropped = owned_sql::drop_foreign(*conn); !dropped) return fail(judged(dropped.error()));
  if (auto migrated = migrations::run_migrations(*conn, migrations::SnapshotSplits::kLeftToCaller); !migrated)
    return fail(invalid());
  return {};
}

// Whether the backup's snapshots are split by the current rule: its key, as
// our app_state holds the backup's rows (a number 2 reads "2" there), holds
// that rule. A backup made before that table or that key says no, and so
// does a key that cannot be read.
bool holds_split_rule(Connection& built) {
  auto rule = app_state::get_string(built, migrations::kSplitRuleKey);
  return rule && *rule == migrations::kSplitRule;
}

// True when a counter of the main database is at the largest whole number
// of 64 bits: its AUTOINCREMENT table cannot take another row ("database or
// disk is full" at the next import or snapshot).
DbResult<bool> counter_at_end(Connection& built) {
  return built.query_row(
      "SELECT EXISTS (SELECT 1 FROM main.sqlite_sequence WHERE seq >= 9223372036854775807)",
      [](const Row& r) { return r.get<bool>(0); });
}

// Every row of each of our tables, from the attached copy into the new
// database, by column name; with the AUTOINCREMENT counters. The steps'
// own records in the new database give way to the copy's. Rows that our
// readers could not read once in our tables (readable_rows.h), and an id or
// counter that leaves no id for another row, refuse the file.
DbResult<std::optional<BuildFailure>> copy_rows(Connection& built) {
  // Our indexes are made again, with their own text, once the rows are in:
  // sorting all keys at once is several times faster than adding them one
  // row at a time.
  for (const our_schema::Object& index : our_schema::objects())
    if (index.type == "index")
      WENDLE_TRY(
          built.execute_batch("DROP INDEX main." + portfolio_core::db::quoted_identifier(index.name) + ";"));
  for (const std::string& table : our_schema::tables()) {
    WENDLE_TRY_ASSIGN(bool present, is_table(built, "chosen_copy", table));
    if (!present) return std::optional<BuildFailure>(invalid());
    WENDLE_TRY_ASSIGN(auto ours, columns(built, "main", table));
    WENDLE_TRY_ASSIGN(auto theirs, columns(built, "chosen_copy", table));
    std::string list;
    for (const std::string& column : ours) {
      if (std::find(theirs.begin(), theirs.end(), column) == theirs.end())
        return std::optional<BuildFailure>(invalid());
      list += (list.empty() ? "" : ", ") + portfolio_core::db::quoted_identifier(column);
    }
    WENDLE_TRY(built.execute_batch("DELETE FROM main." + portfolio_core::db::quoted_identifier(table) + ";"));
    auto copied = built.execute_batch("INSERT INTO main." + portfolio_core::db::quoted_identifier(table) +
                                      " (" + list + ") SELECT " + list + " FROM chosen_copy." +
                                      portfolio_core::db::quoted_identifier(table) + ";");
    if (!copied) return std::optional<BuildFailure>(judged(copied.error()));
    WENDLE_TRY_ASSIGN(bool unreadable, has_unreadable_row(built, table));
    if (unreadable) return std::optional<BuildFailure>(invalid());
  }
  for (const our_schema::Object& index : our_schema::objects()) {
    if (index.type != "index") continue;
    auto made = built.execute_batch(index.sql + ";");
    if (!made) return std::optional<BuildFailure>(judged(made.error()));  // a unique index the rows break
  }
  // While the rows went in, SQLite counted each AUTOINCREMENT table's
  // largest id; those counts give way to the copy's own counters.
  WENDLE_TRY_ASSIGN(bool ids_full, counter_at_end(built));
  if (ids_full) return std::optional<BuildFailure>(invalid());
  WENDLE_TRY(built.execute_batch("DELETE FROM main.sqlite_sequence;"));
  for (const std::string& table : our_schema::tables()) {
    WENDLE_TRY(built.execute(
        "INSERT INTO main.sqlite_sequence (name, seq) SELECT name, seq FROM chosen_copy.sqlite_sequence "
        "WHERE name = ?1 AND typeof(seq) = 'integer'",
        table));
  }
  WENDLE_TRY_ASSIGN(bool counters_full, counter_at_end(built));
  if (counters_full) return std::optional<BuildFailure>(invalid());
  WENDLE_TRY_ASSIGN(auto broken, built.query_optional("PRAGMA main.foreign_key_check",
                                                      [](const Row& r) { return r.get<std::string>(0); }));
  if (broken) return std::optional<BuildFailure>(invalid());
  return std::optional<BuildFailure>();
}

}  // namespace

Built build_from_backup(const fs::path& chosen, const fs::path& work_folder,
                        const std::function<void()>& after_open) {
  const fs::path base = work_folder / ("wendle_restore_" + local_stamp() + ".db");
  auto copy = PartialFile::create_free(base);
  if (!copy) return fail(work_failed(copy.error()));
  auto prepared = prepare_copy(chosen, *copy, after_open);
  if (!prepared) return fail(std::move(prepared).error());

  auto built_file = PartialFile::create_free(base);
  if (!built_file) return fail(work_failed(built_file.error()));
  auto built = open_working(*built_file);
  if (!built) return fail(work_failed(built.error()));
  if (auto made = migrations::run_migrations(*built); !made)
    return fail(BuildFailure{false, made.error().display()});

  // Foreign keys are checked once all rows are in, whatever the table order.
  if (auto off = built->execute_batch("PRAGMA foreign_keys = OFF;"); !off)
    return fail(work_failed(off.error()));
  {
    auto attach = built->prepare("ATTACH DATABASE ?1 AS chosen_copy");
    if (!attach) return fail(work_failed(attach.error()));
    if (auto bound = attach->bind(1, copy->path().native()); !bound) return fail(work_failed(bound.error()));
    if (auto attached = attach->run(); !attached) return fail(work_failed(attached.error()));
  }
  {
    auto tx = portfolio_core::db::WriteTransaction::begin(*built, "copy_rows");
    if (!tx) return fail(work_failed(tx.error()));
    auto copied = copy_rows(*built);
    if (!copied) return fail(judged(copied.error()));
    if (*copied) return fail(std::move(**copied));
    // A backup from before the splits followed the classification, or split
    // by an earlier rule, is split now, from its rows as our columns hold
    // them, and says so by the key.
    if (!holds_split_rule(*built))
      if (auto resplit = migrations::resplit_snapshots(*built); !resplit)
        return fail(BuildFailure{false, resplit.error().display()});
    if (auto committed = tx->commit(); !committed) return fail(judged(committed.error()));
  }
  if (auto detached = built->execute_batch("DETACH DATABASE chosen_copy; PRAGMA foreign_keys = ON;");
      !detached)
    return fail(work_failed(detached.error()));
  return BuiltDatabase(std::move(*copy), std::move(*built_file), std::move(*built));
}

}  // namespace wendle_finance_lib::db
