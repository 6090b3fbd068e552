// wendle-migrate as a process: exit statuses, the one line it prints and
// the schema it leaves behind.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>

#include "db/sqlite.h"
#include "planted_sql.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// Exit status of the tool, or -1 when it did not end by a normal exit, with everything it wrote to
// stdout and stderr.
struct Outcome {
  int status;
  std::string out;
  std::string err;
};

// Wraps `s` in single quotes for the shell, turning each embedded quote into '\'' (close, escaped
// quote, reopen); e.g. it's becomes 'it'\''s'.
std::string quoted(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// Runs the tool with `args` (already quoted), in `cwd`.
Outcome migrate(const wendle_test::TempDir& dir, const std::string& args) {
  const std::string out = (dir / "out.txt").string(), err = (dir / "err.txt").string();
  // `cd` first so relative names in `args` resolve inside the temp dir; `args` go in unquoted so a
  // case can pass none, one or several words.
  std::string command = "cd " + quoted(dir.path().string()) + " && " +
                        quoted(WENDLE_BIN_DIR "/wendle-migrate") + " " + args + " >" + quoted(out) + " 2>" +
                        quoted(err);
  // std::system returns a wait status, not the exit code, so it is decoded with
  // WIFEXITED/WEXITSTATUS.
  int raw = std::system(command.c_str());
  Outcome run{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, wendle_test::read_file(out),
              wendle_test::read_file(err)};
  // The capture files are deleted so the next run starts with none and they never count as files
  // the tool left behind.
  fs::remove(out);
  fs::remove(err);
  return run;
}

// Opens read-only so checking cannot change the file; any open or query error comes back as
// "<message>" so the failed expectation prints it.
std::string query(const fs::path& file, const std::string& sql) {
  auto conn = portfolio_core::db::Connection::open(file.string(), SQLITE_OPEN_READONLY);
  if (!conn) return "<" + conn.error().text() + ">";
  auto r = conn->query_row(sql, [](const portfolio_core::db::Row& row) { return row.get<std::string>(0); });
  return r ? *r : "<" + r.error().text() + ">";
}

// Cases run in order in one dir; empty.db is migrated twice, so the second pass over an already
// migrated file must also exit 0.
TEST(WendleMigrate, OutcomesAndMessages) {
  wendle_test::TempDir dir;
  dir.write("empty.db", "");
  // Text that is not a SQLite file, so opening it works but migrating fails.
  dir.write("junk.db", "not a database at all, padding padding padding padding padding padding padding");
  fs::create_directories(dir / "folder");
  struct Case {
    const char* args;
    int status;
    std::string out;
    std::string err;
  } cases[] = {
      {"", 2, "", "usage: wendle-migrate <db-path>\n"},
      {"nope.db", 1, "", "wendle-migrate: database not found: nope.db\n"},
      {"--help", 1, "", "wendle-migrate: database not found: --help\n"},
      {"folder", 1, "",
       "wendle-migrate: failed to open folder: database error: unable to open database file\n"},
      {"junk.db", 1, "",
       "wendle-migrate: migration failed for junk.db: database error: file is not a database\n"},
      {"empty.db ignored.db", 0, "wendle-migrate: ok (empty.db)\n", ""},
      {"empty.db", 0, "wendle-migrate: ok (empty.db)\n", ""},
  };
  for (const Case& c : cases) {
    Outcome run = migrate(dir, c.args);
    EXPECT_EQ(run.status, c.status) << c.args;
    EXPECT_EQ(run.out, c.out) << c.args;
    EXPECT_EQ(run.err, c.err) << c.args;
  }
  // A missing path is reported, not created, and an argument after the first is not touched.
  EXPECT_FALSE(fs::exists(dir / "nope.db"));
  EXPECT_FALSE(fs::exists(dir / "ignored.db"));
  // Counts tables, indexes, views and triggers, leaving out SQLite's own `sqlite_%` objects.
  EXPECT_EQ(query(dir / "empty.db",
                  "SELECT CAST(count(*) AS TEXT) FROM sqlite_master WHERE name NOT LIKE 'sqlite_%'"),
            "49");
  // Migration names joined in id order; the list has 20 entries.
  EXPECT_EQ(query(dir / "empty.db",
                  "SELECT group_concat(name) FROM (SELECT name FROM schema_migrations ORDER BY id)"),
            "001_create_base_schema,002_create_transactions_table,004_create_cashlike_inclusions_table,"
            "005_create_cash_flows_table,006_create_sleeves_tables,007_create_categories_table,"
            "008_create_app_state_table,009_holding_history_cost_basis,010_allocation_decisions,"
            "011_allocation_decision_destination_type,012_allocation_decision_backfill_cash_type,"
            "013_account_aliases,014_price_splits,015_market_data_price_date,016_resplit_snapshots,"
            "017_price_split_answers,018_transactions_date_action_amount,"
            "019_price_split_answers_asked_from,020_resplit_snapshots_rule_2,"
            "021_price_split_answers_answered_at");
}

TEST(WendleMigrate, UriLikeNameIsTheFileFound) {
  wendle_test::TempDir dir;
  dir.write("file:x.db", "");
  // Quoted, so the colon reaches the tool as part of one argument.
  Outcome run = migrate(dir, quoted("file:x.db"));
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_FALSE(fs::exists(dir / "x.db"));  // not read as a URI naming another file
  // 20 rows, one per migration applied.
  EXPECT_EQ(query(dir / "file:x.db", "SELECT CAST(count(*) AS TEXT) FROM schema_migrations"), "20");
}

// The tool runs the same steps as the start-up: no view or trigger that came
// with the file runs, and ours replace them.
TEST(WendleMigrate, SqlThatCameWithTheFileNeverRuns) {
  wendle_test::TempDir dir;
  const fs::path file = dir.write("planted.db", "");
  // The first run builds the schema so the planted SQL below has tables to attach to.
  ASSERT_EQ(migrate(dir, "planted.db").status, 0);
  {
    // Scoped so this connection closes before the tool opens the file again.
    auto conn = portfolio_core::db::Connection::open(file.string(), SQLITE_OPEN_READWRITE);
    ASSERT_TRUE(conn);
    std::string sql = wendle_test::kHoldingsWithOpenCostBasis;
    for (const auto& planted : wendle_test::kPlanted) sql += planted.sql;
    auto seeded = conn->execute_batch(sql);
    ASSERT_TRUE(seeded) << seeded.error().text();
  }
  // Second run over the file carrying the planted views and triggers.
  Outcome run = migrate(dir, "planted.db");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "wendle-migrate: ok (planted.db)\n");
  struct Case {
    const char* sql;
    const char* expected;
  } cases[] = {
      {"SELECT CAST(count(*) AS TEXT) FROM holdings", "2"},
      {"SELECT CAST(cost_basis AS TEXT) FROM holding_history", "750.0"},
      {"SELECT coalesce(group_concat(name), '') FROM sqlite_master WHERE type IN ('view', 'trigger') AND "
       "name "
       "NOT IN ('portfolio_summary', 'category_breakdown', 'sleeve_summary', 'trg_sleeves_updated_at', "
       "'trg_allocation_decisions_updated_at', 'trg_account_aliases_updated_at')",
       ""},
      {"SELECT CAST(instr(group_concat(sql), 'DELETE FROM holdings') + instr(group_concat(sql), '999999') AS "
       "TEXT) "
       "FROM sqlite_master",
       "0"},
  };
  for (const Case& c : cases) EXPECT_EQ(query(file, c.sql), c.expected) << c.sql;
}

}  // namespace
