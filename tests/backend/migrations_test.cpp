// The migration runner on real database files: the schema it produces, its
// idempotence, what it adds to an older file and how it fails.
#include "db/migrations.h"

#include <gtest/gtest.h>

#include "db/connection.h"
#include "support/temp_dir.h"

namespace {

using portfolio_core::db::Connection;
using wendle_finance_lib::db::migrations::run_migrations;
using wendle_finance_lib::error::Error;

const char* const kStepNames =
    "001_create_base_schema,002_create_transactions_table,004_create_cashlike_inclusions_table,"
    "005_create_cash_flows_table,006_create_sleeves_tables,007_create_categories_table,"
    "008_create_app_state_table,009_holding_history_cost_basis,010_allocation_decisions,"
    "011_allocation_decision_destination_type,012_allocation_decision_backfill_cash_type,013_account_aliases";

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
  } cases[] = {{"table", "19"}, {"view", "3"}, {"index", "20"}, {"trigger", "3"}};
  for (const Case& c : cases) {
    EXPECT_EQ(db.text("SELECT count(*) FROM sqlite_master WHERE name NOT LIKE 'sqlite_%' AND type = '" +
                      std::string(c.type) + "'"),
              c.count)
        << c.type;
  }
  EXPECT_EQ(db.recorded(), kStepNames);
  EXPECT_EQ(db.text("SELECT name FROM pragma_table_info('allocation_decisions') ORDER BY cid DESC LIMIT 1"),
            "destination_type");
}

TEST(Migrations, SecondRunChangesNothing) {
  Db db;
  db.migrate();
  db.exec("UPDATE schema_migrations SET executed_at = '2000-01-01 00:00:00'");
  std::string schema = db.schema();
  db.migrate();
  EXPECT_EQ(db.schema(), schema);
  EXPECT_EQ(db.text("SELECT count(*) FROM schema_migrations WHERE executed_at = '2000-01-01 00:00:00'"),
            "12");
  EXPECT_EQ(db.text("SELECT count(*) FROM schema_migrations"), "12");
}

// A file of an earlier version: holding_history without its cost-basis
// columns, decisions without a destination type and an outdated view.
const char* const kOlderSchema = R"sql(
CREATE TABLE symbols (symbol TEXT PRIMARY KEY, description TEXT NOT NULL, category TEXT,
    created_at TIMESTAMP DEFAULT CURRENT_TIMESTAMP, updated_at TIMESTAMP DEFAULT CURRENT_TIMESTAMP);
CREATE TABLE holdings (id INTEGER PRIMARY KEY AUTOINCREMENT, symbol TEXT NOT NULL REFERENCES symbols(symbol),
    account_name TEXT NOT NULL, quantity REAL NOT NULL, cost_basis REAL, current_value REAL, last_price REAL,
    total_gain_loss_dollars REAL, total_gain_loss_percent REAL, created_at TIMESTAMP DEFAULT CURRENT_TIMESTAMP,
    updated_at TIMESTAMP DEFAULT CURRENT_TIMESTAMP, UNIQUE(symbol, account_name));
CREATE TABLE portfolio_snapshots (snapshot_id INTEGER PRIMARY KEY AUTOINCREMENT, snapshot_date DATE UNIQUE NOT NULL,
    total_value REAL NOT NULL, in_market_value REAL NOT NULL, ballast_value REAL NOT NULL,
    num_holdings INTEGER NOT NULL, notes TEXT, created_at TIMESTAMP DEFAULT CURRENT_TIMESTAMP,
    updated_at TIMESTAMP DEFAULT CURRENT_TIMESTAMP);
CREATE TABLE holding_history (id INTEGER PRIMARY KEY AUTOINCREMENT,
    snapshot_id INTEGER NOT NULL REFERENCES portfolio_snapshots(snapshot_id),
    symbol TEXT NOT NULL REFERENCES symbols(symbol), total_value REAL NOT NULL, gain_loss_dollar REAL,
    gain_loss_percent REAL, quantity REAL, current_price REAL, category TEXT, account_positions INTEGER,
    UNIQUE(snapshot_id, symbol));
CREATE TABLE transactions (id INTEGER PRIMARY KEY AUTOINCREMENT, order_date TEXT NOT NULL,
    settlement_date TEXT NOT NULL, symbol TEXT NOT NULL, description TEXT, quantity REAL NOT NULL,
    price REAL NOT NULL, action_type TEXT NOT NULL CHECK (action_type IN ('BUY', 'SELL')), transaction_type TEXT,
    amount REAL, commission REAL DEFAULT 0.0, fees REAL DEFAULT 0.0, account_id TEXT NOT NULL, account_name TEXT,
    cash_balance_after REAL, created_at TIMESTAMP DEFAULT CURRENT_TIMESTAMP,
    updated_at TIMESTAMP DEFAULT CURRENT_TIMESTAMP, UNIQUE(order_date, symbol, account_id, quantity, price));
CREATE TABLE allocation_decisions (id INTEGER PRIMARY KEY AUTOINCREMENT, account_id TEXT NOT NULL, name TEXT,
    notes TEXT, status TEXT NOT NULL CHECK (status IN ('proposed','confirmed','dismissed')), idle_start TEXT,
    idle_end TEXT, confidence_score REAL, confidence_factors TEXT, created_at TIMESTAMP DEFAULT CURRENT_TIMESTAMP,
    confirmed_at TIMESTAMP, updated_at TIMESTAMP DEFAULT CURRENT_TIMESTAMP);
CREATE TABLE allocation_decision_legs (id INTEGER PRIMARY KEY AUTOINCREMENT,
    decision_id INTEGER NOT NULL REFERENCES allocation_decisions(id) ON DELETE CASCADE,
    transaction_id INTEGER NOT NULL REFERENCES transactions(id),
    role TEXT NOT NULL CHECK (role IN ('source','destination')), amount_attributed REAL NOT NULL,
    created_at TIMESTAMP DEFAULT CURRENT_TIMESTAMP, UNIQUE (decision_id, transaction_id));
CREATE TABLE categories (name TEXT PRIMARY KEY, created_at TIMESTAMP DEFAULT CURRENT_TIMESTAMP);
CREATE VIEW category_breakdown AS SELECT name AS category FROM categories;

INSERT INTO symbols (symbol, description, category) VALUES ('AAA', 'Alpha', 'Equity'), ('BBB', 'Beta', NULL);
INSERT INTO holdings (symbol, account_name, quantity, cost_basis, current_value)
    VALUES ('AAA', 'Z12345678', 10, 500, 600), ('AAA', 'Z87654321', 5, 250, 300);
INSERT INTO portfolio_snapshots (snapshot_date, total_value, in_market_value, ballast_value, num_holdings)
    VALUES ('2024-01-02', 900, 900, 0, 1);
INSERT INTO holding_history (snapshot_id, symbol, total_value) VALUES (1, 'AAA', 900), (1, 'BBB', 0);
INSERT INTO transactions (order_date, settlement_date, symbol, quantity, price, action_type, account_id) VALUES
    ('2024-01-02', '2024-01-03', 'AAA', -1, 10, 'SELL', 'X1'),
    ('2024-01-04', '2024-01-05', 'BBB', 1, 10, 'BUY', 'X1');
INSERT INTO allocation_decisions (account_id, status) VALUES ('X1', 'confirmed'), ('X1', 'dismissed'),
    ('X1', 'confirmed');
INSERT INTO allocation_decision_legs (decision_id, transaction_id, role, amount_attributed) VALUES
    (1, 1, 'source', 10), (2, 1, 'source', 10), (3, 1, 'source', 10), (3, 2, 'destination', 10);
)sql";

TEST(Migrations, OlderFileGainsColumnsAndBackFills) {
  Db db;
  db.exec(kOlderSchema);
  db.migrate();
  EXPECT_EQ(
      db.text("SELECT group_concat(symbol || '|' || cost_basis || '|' || is_cost_basis_approximate, ' ') "
              "FROM holding_history"),
      "AAA|750.0|1 BBB|0.0|1");  // BBB has no holdings: its current cost basis is 0
  EXPECT_EQ(db.text("SELECT group_concat(destination_type) FROM allocation_decisions"), "cash,cash,security");
  EXPECT_NE(db.text("SELECT sql FROM sqlite_master WHERE name = 'category_breakdown'").find("category_names"),
            std::string::npos);
  EXPECT_EQ(db.text("SELECT count(*) FROM sqlite_master WHERE name NOT LIKE 'sqlite_%'"), "45");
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
