// The migration runner on real database files: the schema it produces, its
// idempotence, what it adds to an older file and how it fails.
#include "db/migrations.h"

#include <gtest/gtest.h>

#include "db/connection.h"
#include "db/owned_sql.h"
#include "older_schema.h"
#include "planted_sql.h"
#include "support/temp_dir.h"

namespace {

using portfolio_core::db::Connection;
using wendle_finance_lib::db::migrations::run_migrations;
using wendle_finance_lib::error::Error;

const char* const kStepNames =
    "001_create_base_schema,002_create_transactions_table,004_create_cashlike_inclusions_table,"
    "005_create_cash_flows_table,006_create_sleeves_tables,007_create_categories_table,"
    "008_create_app_state_table,009_holding_history_cost_basis,010_allocation_decisions,"
    "011_allocation_decision_destination_type,012_allocation_decision_backfill_cash_type,013_account_aliases,"
    "014_price_splits,015_market_data_price_date,016_resplit_snapshots,017_price_split_answers,"
    "018_transactions_date_action_amount,019_price_split_answers_asked_from,"
    "020_resplit_snapshots_rule_2,021_price_split_answers_answered_at";

class Db {
 public:
  explicit Db(const std::string& name = "portfolio.db") {
    auto conn = portfolio_core::db::open_connection((dir_ / name).string());
    EXPECT_TRUE(conn);
    conn_ = std::move(*conn);
  }
  Connection& conn() { return conn_; }
  void exec(const std::string& sql) {
    auto r = conn_.execute_batch(sql);
    ASSERT_TRUE(r) << sql << ": " << (r ? "" : r.error().text());
  }
  void migrate() {
    auto r = run_migrations(conn_);
    ASSERT_TRUE(r) << r.error().display();
  }
  // The value of a one-value query as text, "NULL" for NULL.
  std::string text(const std::string& sql) {
    auto r = conn_.query_row("SELECT coalesce(CAST((" + sql + ") AS TEXT), 'NULL')",
                             [](const portfolio_core::db::Row& row) { return row.get<std::string>(0); });
    return r ? *r : "<" + r.error().text() + ">";
  }
  std::string schema() {
    return text(
        "SELECT group_concat(type || ' ' || name || ' ' || coalesce(sql, ''), char(10)) FROM "
        "(SELECT * FROM sqlite_master ORDER BY name)");
  }
  std::string recorded() {
    return text("SELECT group_concat(name) FROM (SELECT name FROM schema_migrations ORDER BY id)");
  }

 private:
  wendle_test::TempDir dir_;
  Connection conn_;
};

TEST(Migrations, EmptyFileGetsTheWholeSchemaAndEveryStepName) {
  Db db;
  db.migrate();
  struct Case {
    const char* type;
    const char* count;
  } cases[] = {{"table", "21"}, {"view", "3"}, {"index", "22"}, {"trigger", "3"}};
  for (const Case& c : cases) {
    EXPECT_EQ(db.text("SELECT count(*) FROM sqlite_master WHERE name NOT LIKE 'sqlite_%' AND type = '" +
                      std::string(c.type) + "'"),
              c.count)
        << c.type;
  }
  EXPECT_EQ(db.recorded(), kStepNames);
  EXPECT_EQ(db.text("SELECT name FROM pragma_table_info('allocation_decisions') ORDER BY cid DESC LIMIT 1"),
            "destination_type");
  // Every view and trigger the steps write is recognised as ours.
  auto foreign = wendle_finance_lib::db::owned_sql::foreign_objects(db.conn());
  ASSERT_TRUE(foreign);
  EXPECT_TRUE(foreign->empty()) << ::testing::PrintToString(*foreign);
}

TEST(Migrations, SecondRunChangesNothing) {
  Db db;
  db.migrate();
  db.exec("UPDATE schema_migrations SET executed_at = '2000-01-01 00:00:00'");
  std::string schema = db.schema();
  db.migrate();
  EXPECT_EQ(db.schema(), schema);
  EXPECT_EQ(db.text("SELECT count(*) FROM schema_migrations WHERE executed_at = '2000-01-01 00:00:00'"),
            "20");
  EXPECT_EQ(db.text("SELECT count(*) FROM schema_migrations"), "20");
}

TEST(Migrations, OlderFileGainsColumnsAndBackFills) {
  Db db;
  db.exec(wendle_test::kOlderSchema);
  db.migrate();
  EXPECT_EQ(
      db.text("SELECT group_concat(symbol || '|' || cost_basis || '|' || is_cost_basis_approximate, ' ') "
              "FROM holding_history"),
      "AAA|750.0|1 BBB|0.0|1");  // BBB has no holdings: its current cost basis is 0
  EXPECT_EQ(db.text("SELECT group_concat(destination_type) FROM allocation_decisions"), "cash,cash,security");
  // A price stored before its day was kept has none.
  EXPECT_EQ(
      db.text(
          "SELECT symbol || '|' || current_price || '|' || coalesce(price_date, 'none') FROM market_data"),
      "AAA|60.0|none");
  EXPECT_NE(db.text("SELECT sql FROM sqlite_master WHERE name = 'category_breakdown'").find("category_names"),
            std::string::npos);
  EXPECT_EQ(db.text("SELECT count(*) FROM sqlite_master WHERE name NOT LIKE 'sqlite_%'"), "49");
  EXPECT_EQ(db.recorded(), kStepNames);

  // A snapshot row written later without a cost basis is filled at the next
  // run; a row with one is left alone.
  db.exec(
      "UPDATE holding_history SET cost_basis = 1, is_cost_basis_approximate = 0 WHERE symbol = 'AAA';"
      "UPDATE holding_history SET cost_basis = NULL, is_cost_basis_approximate = 0 WHERE symbol = 'BBB';"
      "INSERT INTO holdings (symbol, account_name, quantity, cost_basis) VALUES ('BBB', 'Z12345678', 1, 42)");
  db.migrate();
  EXPECT_EQ(
      db.text("SELECT group_concat(symbol || '|' || cost_basis || '|' || is_cost_basis_approximate, ' ') "
              "FROM holding_history"),
      "AAA|1.0|0 BBB|42.0|1");
}

// Views and triggers that came with the file are gone before any step
// writes a row or reads a view, and ours take their places.
TEST(Migrations, SqlThatCameWithTheFileNeverRuns) {
  Db db;
  db.migrate();
  db.exec(wendle_test::kHoldingsWithOpenCostBasis);
  for (const auto& planted : wendle_test::kPlanted) db.exec(planted.sql);
  auto planted = wendle_finance_lib::db::owned_sql::foreign_objects(db.conn());
  ASSERT_TRUE(planted);
  EXPECT_EQ(planted->size(), std::size(wendle_test::kPlanted)) << ::testing::PrintToString(*planted);

  db.migrate();
  EXPECT_EQ(db.text("SELECT count(*) FROM holdings"), "2");
  EXPECT_EQ(db.text("SELECT cost_basis || '|' || is_cost_basis_approximate FROM holding_history"), "750.0|1");
  auto foreign = wendle_finance_lib::db::owned_sql::foreign_objects(db.conn());
  ASSERT_TRUE(foreign);
  EXPECT_TRUE(foreign->empty()) << ::testing::PrintToString(*foreign);
  EXPECT_EQ(db.text("SELECT count(*) FROM sqlite_master WHERE name NOT LIKE 'sqlite_%'"), "49");

  // The rebuilt objects work as ours: new rows keep the holdings, and the
  // sleeve trigger stamps updated_at again.
  db.exec(
      "INSERT INTO cash_flows (effective_date, amount, flow_type, source_fingerprint) "
      "VALUES ('2024-02-01', 100, 'deposit', 'f1');"
      "INSERT INTO sleeves (sleeve_id, name, updated_at) VALUES ('s1', 'Core', '2000-01-01');"
      "UPDATE sleeves SET name = 'Core 2'");
  EXPECT_EQ(db.text("SELECT count(*) FROM holdings"), "2");
  EXPECT_EQ(db.text("SELECT updated_at > '2000-01-01' FROM sleeves"), "1");
  db.exec(
      "INSERT INTO symbols (symbol, description) VALUES ('BBB', 'Beta');"
      "INSERT INTO holdings (symbol, account_name, quantity) VALUES ('BBB', 'Z12345678', 1)");
  EXPECT_EQ(db.text("SELECT count(*) FROM holdings"), "3");

  // A table that is not ours keeps its indexes.
  db.exec("CREATE TABLE user_notes (body TEXT); CREATE INDEX user_notes_body ON user_notes(body);");
  db.migrate();
  EXPECT_EQ(db.text("SELECT count(*) FROM sqlite_master WHERE name = 'user_notes_body'"), "1");
}

TEST(Migrations, UpdatedAtTriggersOfTheAddedTables) {
  Db db;
  db.migrate();
  struct Case {
    const char* table;
    const char* insert;
    const char* touch;
    const char* write_stamp;
  } cases[] = {
      {"allocation_decisions",
       "INSERT INTO allocation_decisions (account_id, status, updated_at) VALUES ('X1', 'confirmed', "
       "'2000-01-01')",
       "UPDATE allocation_decisions SET notes = 'n'",
       "UPDATE allocation_decisions SET notes = 'm', updated_at = '1999-01-01'"},
      {"account_aliases",
       "INSERT INTO account_aliases (account_id, display_name, updated_at) VALUES ('Z12345678', 'IRA', "
       "'2000-01-01')",
       "UPDATE account_aliases SET display_name = 'Roth'",
       "UPDATE account_aliases SET display_name = 'Old', updated_at = '1999-01-01'"},
  };
  for (const Case& c : cases) {
    db.exec(c.insert);
    db.exec(c.touch);
    EXPECT_EQ(db.text(std::string("SELECT updated_at > '2000-01-01' FROM ") + c.table), "1") << c.table;
    db.exec(c.write_stamp);
    EXPECT_EQ(db.text(std::string("SELECT updated_at FROM ") + c.table), "1999-01-01") << c.table;
  }
}

// The re-split runs on whatever a file holds (a restore runs the steps on the
// chosen file before its rows are checked): it fails on no stored value and
// never stores a non-number.
TEST(Migrations, TheResplitFailsOnNoStoredValue) {
  struct Case {
    const char* what;
    const char* rows;      // holding_history rows: (snapshot_id, symbol, total_value)
    const char* expected;  // in_market_value|ballast_value afterwards
  } cases[] = {
      // BND is ballast by its category: in-market 7 + 3, ballast 2.
      {"plain values", "(1, 'EQ', 7), (1, 'BND', 2), (1, 'NUM', 3)", "10.0|2.0"},
      // The sums are no number: in-market keeps its 1, ballast the 0 of a
      // split that starts with everything in-market.
      {"infinite values of both signs", "(1, 'EQ', 7), (1, 'BND', 1e999), (1, 'BND2', -1e999)", "1.0|0.0"},
      // Text that is no number counts as 0; a symbol that is not text, or a
      // category that is not text, is in-market: 7 + 3 + 4.
      {"text and blobs", "(1, 'EQ', '7'), (1, 'BND', 'two'), (1, 'NUM', 3), (1, x'00ff', 4)", "14.0|0.0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Db db;
    db.migrate();
    db.exec(
        std::string(
            "INSERT INTO symbols (symbol, description, category) VALUES ('EQ', 'e', 'Equity'), "
            "('BND', 'b', 'Bonds'), ('BND2', 'b', 'Bonds'), ('NUM', 'n', x'42'), (x'00ff', 'x', 'Cash');"
            "INSERT INTO portfolio_snapshots (snapshot_date, total_value, in_market_value, ballast_value, "
            "num_holdings) VALUES ('2025-01-02', 12, 1, 5, 3);"
            "INSERT INTO holding_history (snapshot_id, symbol, total_value) VALUES ") +
        c.rows + "; DELETE FROM app_state;");
    db.migrate();
    EXPECT_EQ(db.text("SELECT in_market_value || '|' || ballast_value FROM portfolio_snapshots"), c.expected);
  }
}

TEST(Migrations, FailuresEndTheRun) {
  {
    // Not a database: the very first statement fails.
    wendle_test::TempDir dir;
    auto path = dir.write("junk.db", std::string(300, 'x'));
    auto conn = portfolio_core::db::open_connection(path.string());
    ASSERT_TRUE(conn);
    auto r = run_migrations(*conn);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind(), Error::Kind::Database);
    EXPECT_EQ(r.error().display(), "database error: file is not a database");
  }
  {
    // A base-script failure is a core error.
    Db db;
    db.exec("CREATE TABLE holdings (id INTEGER)");
    auto r = run_migrations(db.conn());
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind(), Error::Kind::Core);
    EXPECT_EQ(r.error().display(), "core error: database error: no such column: symbol");
  }
  {
    // A later step fails: the steps before it stay applied and recorded.
    Db db;
    db.exec("CREATE TABLE cash_flows (id INTEGER PRIMARY KEY)");
    auto r = run_migrations(db.conn());
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().display(), "database error: no such column: effective_date");
    EXPECT_EQ(db.recorded(),
              "001_create_base_schema,002_create_transactions_table,004_create_cashlike_inclusions_table");
  }
}

}  // namespace
