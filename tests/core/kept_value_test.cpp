// Values kept with a connection watch the tables their load was seen to
// read: a table read only through a view, or only counted, is watched; a
// table whose changes no hook reports is read again on every call; and no
// failed statement or VACUUM INTO lets a later change the hook missed pass.
// After each change the kept answer is what the database holds now.
#include "db/kept_value.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace {

using portfolio_core::db::Connection;
using portfolio_core::db::DbResult;
using portfolio_core::db::Row;

constexpr int kOpen = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;

constexpr const char* kSchema =
    "PRAGMA journal_mode = WAL; PRAGMA foreign_keys = ON;"
    "CREATE TABLE t (id INTEGER PRIMARY KEY, k TEXT UNIQUE, v REAL);"
    "CREATE TABLE u (id INTEGER PRIMARY KEY, v REAL);"
    "CREATE TABLE w (k TEXT PRIMARY KEY, v REAL) WITHOUT ROWID;"
    "CREATE VIRTUAL TABLE notes USING fts5(body);"
    "CREATE VIEW tv AS SELECT k, v FROM t WHERE v > 0;"
    "INSERT INTO t (k, v) VALUES ('a', 1), ('b', 2), ('c', 3);"
    "INSERT INTO u (v) VALUES (1); INSERT INTO w VALUES ('x', 1); INSERT INTO notes VALUES ('first');";

struct Kept : portfolio_core::db::KeptValue<std::string> {};

void run(Connection& c, const std::string& sql) {
  auto r = c.execute_batch(sql);
  ASSERT_TRUE(r) << sql << ": " << r.error().text();
}

// The one value `sql` gives, read now, as text.
std::string read_now(Connection& c, const std::string& sql) {
  auto r = c.query_row("SELECT CAST((" + sql + ") AS TEXT)", [](const Row& row) -> DbResult<std::string> {
    WENDLE_TRY_ASSIGN(std::optional<std::string> text, row.get<std::optional<std::string>>(0));
    return text.value_or("NULL");
  });
  return r ? *r : "error: " + r.error().text();
}

std::string kept(Connection& c, const std::string& sql) {
  auto value =
      portfolio_core::db::kept_value<Kept>(c, [&](Connection& conn) -> DbResult<std::optional<std::string>> {
        return std::optional<std::string>(read_now(conn, sql));
      });
  if (!value) return "error: " + value.error().text();
  return *value ? **value : "null";
}

// Fails after its first 11 rows reached the update hook: rolled back, and
// counted as no change.
constexpr const char* kFailingInsert =
    "WITH RECURSIVE n(i) AS (SELECT 100 UNION ALL SELECT i + 1 FROM n WHERE i < 110) "
    "INSERT INTO u (id) SELECT i FROM n UNION ALL SELECT 1";
// Emptied at once: the hook does not see it.
constexpr const char* kEmptyT = "PRAGMA foreign_keys = OFF; DELETE FROM t; PRAGMA foreign_keys = ON;";

TEST(KeptValue, WatchesWhatItsLoadReadAndAnswersFresh) {
  struct Case {
    const char* name;
    const char* load;
    std::vector<std::string> watched;  // the tables the kept value watches; none: read on every call
    std::function<void(Connection&, const std::string&)> change;
    bool reloads;  // the change costs a read
  };
  auto sql = [](std::string text) { return [text](Connection& c, const std::string&) { run(c, text); }; };
  auto failed_then = [](std::string text) {
    return [text](Connection& c, const std::string&) {
      ASSERT_FALSE(c.execute_batch(kFailingInsert));
      run(c, text);
    };
  };
  auto vacuum_then = [](std::string text) {
    return [text](Connection& c, const std::string& path) {
      run(c, "VACUUM INTO '" + path + ".copy'");
      run(c, text);
    };
  };
  const Case cases[] = {
      {"a table read through a view",
       "SELECT group_concat(k || '=' || v) FROM tv",
       {"t"},
       sql("UPDATE t SET v = 7 WHERE k = 'a'"),
       true},
      {"a table only counted",
       "SELECT count(*) FROM t",
       {"t"},
       sql("INSERT INTO t (k, v) VALUES ('d', 4)"),
       true},
      {"a write to a table not read",
       "SELECT group_concat(k) FROM tv",
       {"t"},
       sql("UPDATE u SET v = 9"),
       false},
      {"a WITHOUT ROWID table",
       "SELECT group_concat(k || '=' || v) FROM w",
       {},
       sql("UPDATE w SET v = 5"),
       true},
      {"a virtual table",
       "SELECT group_concat(body) FROM notes",
       {},
       sql("INSERT INTO notes VALUES ('second')"),
       true},
      {"a failed statement, then the table emptied at once",
       "SELECT group_concat(k) FROM t",
       {"t"},
       failed_then(kEmptyT),
       true},
      {"a VACUUM INTO, then the table emptied at once",
       "SELECT group_concat(k) FROM t",
       {"t"},
       vacuum_then(kEmptyT),
       true},
  };
  for (const Case& k : cases) {
    wendle_test::TempDir dir;
    const std::string path = (dir / "db.sqlite").string();
    auto c = Connection::open(path, kOpen);
    ASSERT_TRUE(c);
    run(*c, kSchema);
    const std::string before = kept(*c, k.load);
    EXPECT_EQ(before, read_now(*c, k.load)) << k.name;
    EXPECT_EQ(kept(*c, k.load), before) << k.name;
    EXPECT_EQ(portfolio_core::db::kept_tables<Kept>(*c), k.watched) << k.name;
    const uint64_t warm = portfolio_core::db::kept_counts<Kept>(*c).loads;
    EXPECT_EQ(warm, k.watched.empty() ? 2u : 1u) << k.name;
    k.change(*c, path);
    EXPECT_EQ(kept(*c, k.load), read_now(*c, k.load)) << k.name;
    EXPECT_EQ(portfolio_core::db::kept_counts<Kept>(*c).loads - warm, k.reloads ? 1u : 0u) << k.name;
  }
}

struct Outer : portfolio_core::db::KeptValue<std::string> {};

// A value kept from an earlier load, handed out inside another value's load,
// still counts as read by that load.
TEST(KeptValue, AnOuterValueWatchesTheTablesOfAnInnerOneKeptBefore) {
  auto c = Connection::open(":memory:", kOpen);
  ASSERT_TRUE(c);
  run(*c, kSchema);
  const std::string inner_sql = "SELECT group_concat(k) FROM t";
  ASSERT_EQ(kept(*c, inner_sql), "a,b,c");
  auto outer = [&] {
    auto value = portfolio_core::db::kept_value<Outer>(
        *c, [&](Connection& conn) -> DbResult<std::optional<std::string>> {
          std::string text = kept(conn, inner_sql);
          text.append(";").append(read_now(conn, "SELECT count(*) FROM u"));
          return std::optional<std::string>(std::move(text));
        });
    return value && *value ? **value : std::string("none");
  };
  EXPECT_EQ(outer(), "a,b,c;1");
  EXPECT_EQ(portfolio_core::db::kept_tables<Outer>(*c), (std::vector<std::string>{"t", "u"}));
  run(*c, "UPDATE t SET k = 'z' WHERE k = 'a'");
  EXPECT_EQ(outer(), "b,c,z;1");
}

// A value kept under a key (here the table to sum) answers that key only:
// asked for another it is read again and kept instead, and asked for the same
// key again it is handed out while its tables are unchanged.
struct KeptSum : portfolio_core::db::KeptValue<std::string, std::string> {};

TEST(KeptValue, AValueAnswersItsOwnKeyOnly) {
  auto c = Connection::open(":memory:", kOpen);
  ASSERT_TRUE(c);
  run(*c, kSchema);
  auto sum = [&](const std::string& table) {
    auto value = portfolio_core::db::kept_value<KeptSum>(
        *c, table, [&](Connection& conn) -> DbResult<std::optional<std::string>> {
          return std::optional<std::string>(read_now(conn, "SELECT sum(v) FROM " + table));
        });
    return value && *value ? **value : std::string("none");
  };
  struct Case {
    const char* table;
    const char* change;  // before asking
    const char* sum;
    uint64_t loads;  // so far
  };
  const Case cases[] = {
      {"t", "", "6.0", 1},
      {"t", "", "6.0", 1},                    // the same key, unchanged: handed out
      {"u", "", "1.0", 2},                    // another key: read again
      {"t", "", "6.0", 3},                    // and the first one read again
      {"t", "UPDATE u SET v = 5", "6.0", 3},  // a change to a table it did not read
      {"t", "UPDATE t SET v = 4 WHERE k = 'a'", "9.0", 4},
  };
  for (const Case& k : cases) {
    if (*k.change) run(*c, k.change);
    EXPECT_EQ(sum(k.table), k.sum) << k.table << " after " << k.change;
    EXPECT_EQ(portfolio_core::db::kept_counts<KeptSum>(*c).loads, k.loads)
        << k.table << " after " << k.change;
  }
}

}  // namespace
