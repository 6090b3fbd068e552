// A connection's change marks against SQLite's own behaviour: every way the
// rows of a table can change moves the table's mark, however SQLite reports
// it (update hook, change count, data version, schema version) or does not
// report it (a copy through the backup API); writes to other tables and
// plain reads leave it alone.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "db/sqlite.h"
#include "support/temp_dir.h"

namespace {

using portfolio_core::db::ChangeMark;
using portfolio_core::db::Connection;

constexpr int kOpen = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;

// "t" is the watched table. "u" is another table; "parent" rows cascade to
// "t" on delete; inserting into "log" writes to "t" through a trigger, and
// inserting into "log_u" to "u"; "w" is a WITHOUT ROWID table; "box" rows
// cascade to "item" on delete.
constexpr const char* kSchema =
    "PRAGMA journal_mode = WAL; PRAGMA foreign_keys = ON;"
    "CREATE TABLE parent (id INTEGER PRIMARY KEY);"
    "CREATE TABLE t (id INTEGER PRIMARY KEY, k TEXT UNIQUE, v REAL, "
    "p INTEGER REFERENCES parent(id) ON DELETE CASCADE);"
    "CREATE TABLE u (id INTEGER PRIMARY KEY, v REAL);"
    "CREATE TABLE log (x TEXT);"
    "CREATE TRIGGER log_to_t AFTER INSERT ON log BEGIN INSERT INTO t (k, v) VALUES (new.x, 0); END;"
    "CREATE TABLE log_u (x TEXT);"
    "CREATE TRIGGER log_to_u AFTER INSERT ON log_u BEGIN INSERT INTO u (v) VALUES (0); END;"
    "CREATE TABLE w (k TEXT PRIMARY KEY, v REAL) WITHOUT ROWID;"
    "CREATE TABLE box (id INTEGER PRIMARY KEY);"
    "CREATE TABLE item (id INTEGER PRIMARY KEY, box INTEGER REFERENCES box(id) ON DELETE CASCADE);"
    "INSERT INTO box VALUES (1); INSERT INTO item (box) VALUES (1), (1);"
    "INSERT INTO parent VALUES (1), (2);"
    "INSERT INTO t (k, v, p) VALUES ('a', 1, 1), ('b', 2, 2), ('c', 3, NULL);"
    "INSERT INTO u (v) VALUES (1); INSERT INTO w VALUES ('x', 1);";

// An attached database's table "a".
constexpr const char* kAuxSchema =
    "CREATE TABLE a (id INTEGER PRIMARY KEY, v REAL); INSERT INTO a (v) VALUES (1);";

ChangeMark mark(Connection& c) {
  auto m = c.change_mark({"t"});
  EXPECT_TRUE(m) << (m ? "" : m.error().text());
  return m ? *m : ChangeMark{};
}

void run(Connection& c, const std::string& sql) {
  auto r = c.execute_batch(sql);
  ASSERT_TRUE(r) << sql << ": " << r.error().text();
}

TEST(ChangeTracking, EveryWayOfChangingATableMovesItsMark) {
  struct Case {
    const char* name;
    bool changes_t;
    // Works on the watched connection, with the database's path at hand.
    std::function<void(Connection&, const std::string&)> act;
  };
  auto sql = [](std::string text) { return [text](Connection& c, const std::string&) { run(c, text); }; };
  // Fails after its first 11 rows reached the update hook.
  const std::string failed_write =
      "WITH RECURSIVE n(i) AS (SELECT 100 UNION ALL SELECT i + 1 FROM n WHERE i < 110) "
      "INSERT INTO u (id) SELECT i FROM n UNION ALL SELECT 1";
  auto failed_then = [failed_write](std::string text) {
    return [failed_write, text](Connection& c, const std::string&) {
      ASSERT_FALSE(c.execute_batch(failed_write));
      if (!text.empty()) run(c, text);
    };
  };
  // A statement with a RETURNING clause, read for its first row only: SQLite
  // counts its changes as it is reset, after the statement's end was traced.
  auto first_row_of = [](std::string text) {
    return [text](Connection& c, const std::string&) {
      auto stmt = c.prepare(text);
      ASSERT_TRUE(stmt) << stmt.error().text();
      auto row = stmt->step();
      ASSERT_TRUE(row && *row) << text;
    };
  };
  auto elsewhere = [](std::string text) {
    return [text](Connection&, const std::string& path) {
      auto other = Connection::open(path, kOpen);
      ASSERT_TRUE(other);
      run(*other, text);
    };
  };
  const Case cases[] = {
      {"a read", false, sql("SELECT * FROM t; SELECT count(*) FROM u;")},
      {"an insert", true, sql("INSERT INTO t (k, v) VALUES ('d', 4)")},
      {"an update", true, sql("UPDATE t SET v = 5 WHERE k = 'a'")},
      {"an update to the same value", true, sql("UPDATE t SET v = v")},
      {"a delete", true, sql("DELETE FROM t WHERE k = 'b'")},
      // Emptied at once: neither the hook nor the table's count sees it.
      {"a delete without WHERE", true,
       sql("PRAGMA foreign_keys = OFF; DELETE FROM t; PRAGMA foreign_keys = ON;")},
      {"a replace", true, sql("INSERT OR REPLACE INTO t (k, v) VALUES ('a', 9)")},
      {"an upsert", true, sql("INSERT INTO t (k, v) VALUES ('a', 9) ON CONFLICT (k) DO UPDATE SET v = 8")},
      {"a cascade", true, sql("DELETE FROM parent WHERE id = 1")},
      {"a trigger", true, sql("INSERT INTO log VALUES ('z')")},
      {"a trigger writing to another table", false, sql("INSERT INTO log_u VALUES ('z')")},
      {"a cascade between other tables", false, sql("DELETE FROM box WHERE id = 1")},
      {"a rolled back insert", true, sql("BEGIN; INSERT INTO t (k, v) VALUES ('e', 1); ROLLBACK;")},
      {"a savepoint rolled back", true, sql("SAVEPOINT s; UPDATE t SET v = 0; ROLLBACK TO s; RELEASE s;")},
      {"an insert into another table", false, sql("INSERT INTO u (v) VALUES (2)")},
      {"a delete from another table", false, sql("DELETE FROM u WHERE id = 1")},
      // Emptied at once, unseen by the update hook: taken as a change of every table.
      {"another table emptied", true, sql("DELETE FROM u")},
      // Not reported per table: taken as a change of every table.
      {"a write to a WITHOUT ROWID table", true, sql("UPDATE w SET v = 2")},
      // Failed after the hook saw it change rows of u, so counted as no
      // change at all: that lends no credit to a later change the hook misses.
      {"a failed write to another table", false, failed_then("")},
      {"a failed write, then a write to a WITHOUT ROWID table", true, failed_then("UPDATE w SET v = 3")},
      {"a failed write, then t emptied at once", true,
       failed_then("PRAGMA foreign_keys = OFF; DELETE FROM t; PRAGMA foreign_keys = ON;")},
      {"a RETURNING insert into another table", false,
       first_row_of("INSERT INTO u (v) VALUES (7) RETURNING id")},
      {"a RETURNING write to a WITHOUT ROWID table", true, first_row_of("UPDATE w SET v = 5 RETURNING k")},
      // The failed write's 11 hooked rows must not cover the RETURNING
      // statement's change, counted after its end.
      {"a RETURNING write to a WITHOUT ROWID table, then a failed write", true,
       [&](Connection& c, const std::string& path) {
         first_row_of("UPDATE w SET v = 6 RETURNING k")(c, path);
         EXPECT_FALSE(c.execute_batch(failed_write));
       }},
      {"a VACUUM INTO, then a write to a WITHOUT ROWID table", true,
       [](Connection& c, const std::string& path) {
         run(c, "VACUUM INTO '" + path + ".vacuumed'");
         run(c, "UPDATE w SET v = 4");
       }},
      {"a new column", true, sql("ALTER TABLE t ADD COLUMN extra TEXT")},
      {"a dropped and remade table", true,
       sql("PRAGMA foreign_keys = OFF; DROP TABLE t; CREATE TABLE t (id INTEGER PRIMARY KEY, k TEXT UNIQUE, "
           "v "
           "REAL, p INTEGER); PRAGMA foreign_keys = ON;")},
      {"a new index", true, sql("CREATE INDEX t_v ON t(v)")},
      {"another connection's insert", true, elsewhere("INSERT INTO t (k, v) VALUES ('f', 6)")},
      {"another connection's write elsewhere", true, elsewhere("INSERT INTO u (v) VALUES (3)")},
      {"a copy over the whole content", true,
       [](Connection& c, const std::string& path) {
         auto source = Connection::open(path + ".copy", kOpen);
         ASSERT_TRUE(source);
         run(*source, kSchema);
         ASSERT_TRUE(c.copy_from(*source));
       }},
  };
  for (const Case& k : cases) {
    wendle_test::TempDir dir;
    const std::string path = (dir / "db.sqlite").string();
    auto c = Connection::open(path, kOpen);
    ASSERT_TRUE(c);
    run(*c, kSchema);
    const ChangeMark before = mark(*c);
    EXPECT_TRUE(unchanged_between(before, mark(*c))) << k.name << ": nothing happened yet";
    k.act(*c, path);
    EXPECT_EQ(!unchanged_between(before, mark(*c)), k.changes_t) << k.name;
    // A mark taken after the change holds until the next one.
    const ChangeMark after = mark(*c);
    run(*c, "SELECT * FROM t");
    EXPECT_TRUE(unchanged_between(after, mark(*c))) << k.name;
  }
}

// A table of an attached database changes in the same ways; its data and
// schema versions are its own, apart from the main database's.
TEST(ChangeTracking, AnAttachedDatabasesTablesAreWatchedToo) {
  struct Case {
    const char* name;
    bool changes_a;
    std::function<void(Connection&, const std::string& aux_path)> act;
  };
  const Case cases[] = {
      {"a read", false, [](Connection& c, const std::string&) { run(c, "SELECT * FROM aux.a"); }},
      {"an insert", true,
       [](Connection& c, const std::string&) { run(c, "INSERT INTO aux.a (v) VALUES (2)"); }},
      {"another connection's insert", true,
       [](Connection&, const std::string& aux_path) {
         auto other = Connection::open(aux_path, kOpen);
         ASSERT_TRUE(other);
         run(*other, "INSERT INTO a (v) VALUES (3)");
       }},
      // Neither hooked nor counted: seen by its schema version alone.
      {"a dropped and remade table", true,
       [](Connection& c, const std::string&) {
         run(c, "DROP TABLE aux.a; CREATE TABLE aux.a (id INTEGER PRIMARY KEY, v REAL);");
       }},
      {"another file attached in its place", true,
       [](Connection& c, const std::string& aux_path) {
         auto other = Connection::open(aux_path + ".other", kOpen);
         ASSERT_TRUE(other);
         run(*other, kAuxSchema);
         run(c, "DETACH aux; ATTACH '" + aux_path + ".other' AS aux;");
       }},
  };
  for (const Case& k : cases) {
    wendle_test::TempDir dir;
    auto c = Connection::open((dir / "db.sqlite").string(), kOpen);
    ASSERT_TRUE(c);
    run(*c, kSchema);
    const std::string aux_path = (dir / "aux.sqlite").string();
    {
      auto aux = Connection::open(aux_path, kOpen);
      ASSERT_TRUE(aux);
      run(*aux, std::string("PRAGMA journal_mode = WAL;") + kAuxSchema);
    }
    run(*c, "ATTACH '" + aux_path + "' AS aux;");
    auto marked = [&] {
      auto m = c->change_mark({"a"});
      EXPECT_TRUE(m) << (m ? "" : m.error().text());
      return m ? *m : ChangeMark{};
    };
    const ChangeMark before = marked();
    k.act(*c, aux_path);
    EXPECT_EQ(!unchanged_between(before, marked()), k.changes_a) << k.name;
  }
}

TEST(ChangeTracking, AttachmentsLiveAndDieWithTheConnection) {
  struct Counter : Connection::Attachment {
    int uses = 0;
  };
  auto c = Connection::open(":memory:", kOpen);
  ASSERT_TRUE(c);
  ++c->attachment<Counter>().uses;
  ++c->attachment<Counter>().uses;
  EXPECT_EQ(c->attachment<Counter>().uses, 2);
  Connection moved = std::move(*c);
  EXPECT_EQ(moved.attachment<Counter>().uses, 2);  // moves along
  EXPECT_TRUE(moved.change_mark({"t"}));           // the hook's counts move too
  auto replacement = Connection::open(":memory:", kOpen);
  ASSERT_TRUE(replacement);
  moved = std::move(*replacement);
  EXPECT_EQ(moved.attachment<Counter>().uses, 0);  // the replaced connection's went with it
  moved.close();
  EXPECT_FALSE(moved.change_mark({"t"}));
}

}  // namespace
