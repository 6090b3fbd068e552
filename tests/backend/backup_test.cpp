// backup_database and restore_database on real files, seen through the live
// portfolio connection.
#include "commands/backup.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <ctime>
#include <functional>
#include <regex>

#include "db/connection.h"
#include "db/migrations.h"
#include "db/owned_sql.h"
#include "db/vacuum_copy.h"
#include "older_schema.h"
#include "planted_sql.h"
#include "support/app_fixture.h"
#include "support/hostile_files.h"
#include "support/permission_bound.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using portfolio_core::db::Connection;
using portfolio_core::db::DataSource;
using wendle_finance_lib::AppHandle;
using wendle_finance_lib::db::ConnectionManager;
using wendle_finance_lib::error::AppResult;
namespace backup = wendle_finance_lib::commands::backup;

class Store {
 public:
  Store() {
    app_.data_dir = dir_ / "data";
    wendle_test::write_database(dir_ / "demo.db");
    wendle_test::write_database(app_.data_dir / "portfolio.db");
    auto made =
        ConnectionManager::create((dir_ / "demo.db").string(), (app_.data_dir / "portfolio.db").string());
    EXPECT_TRUE(made);
    manager_ = std::move(*made);
  }

  const AppHandle& app() const { return app_; }
  ConnectionManager& manager() { return *manager_; }
  const wendle_test::TempDir& dir() const { return dir_; }

  void add_sleeve(const std::string& name) {
    auto r = manager_->with_write_conn(std::nullopt, [&](Connection& c) -> AppResult<void> {
      WENDLE_TRY(c.execute("INSERT INTO sleeves (sleeve_id, name) VALUES (?1, ?1)", name));
      return {};
    });
    ASSERT_TRUE(r) << r.error().display();
  }
  // The sleeve names as the live connection sees them.
  std::string sleeves() {
    auto r = manager_->with_read_conn(std::nullopt, [](Connection& c) -> AppResult<std::string> {
      WENDLE_TRY_ASSIGN(auto names,
                        c.query_row("SELECT coalesce(group_concat(name), '') FROM "
                                    "(SELECT name FROM sleeves ORDER BY name)",
                                    [](const portfolio_core::db::Row& r) { return r.get<std::string>(0); }));
      return names;
    });
    return r ? *r : std::string("<").append(r.error().display()).append(">");
  }
  void exec(const std::string& sql) {
    auto r = manager_->with_write_conn(std::nullopt, [&](Connection& c) -> AppResult<void> {
      WENDLE_TRY(c.execute_batch(sql));
      return {};
    });
    ASSERT_TRUE(r) << sql << ": " << r.error().display();
  }
  // The answer of a one-value query on the live connection, as text.
  std::string text(const std::string& sql) {
    auto r = manager_->with_read_conn(std::nullopt, [&](Connection& c) -> AppResult<std::string> {
      WENDLE_TRY_ASSIGN(auto value, c.query_row("SELECT coalesce(CAST((" + sql + ") AS TEXT), 'NULL')",
                                                [](const portfolio_core::db::Row& row) {
                                                  return row.get<std::string>(0);
                                                }));
      return value;
    });
    return r ? *r : std::string("<").append(r.error().display()).append(">");
  }
  std::vector<std::string> foreign_objects() {
    auto r = manager_->with_read_conn(std::nullopt, [](Connection& c) -> AppResult<std::vector<std::string>> {
      WENDLE_TRY_ASSIGN(auto names, wendle_finance_lib::db::owned_sql::foreign_objects(c));
      return names;
    });
    return r ? *r : std::vector<std::string>{std::string("<") + r.error().display() + ">"};
  }
  std::vector<std::string> safety_copies() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(app_.data_dir)) {
      std::string name = entry.path().filename().string();
      if (name.rfind("wendle_pre_restore_", 0) == 0) names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
  }

 private:
  wendle_test::TempDir dir_;
  AppHandle app_;
  std::unique_ptr<ConnectionManager> manager_;
};

// The sleeve names stored in a database file.
std::string sleeves_in(const fs::path& file) {
  auto conn = Connection::open(file.string(), portfolio_core::db::kReadOnlyOpenFlags);
  if (!conn) return std::string("<") + conn.error().text() + ">";
  auto r =
      conn->query_row("SELECT coalesce(group_concat(name), '') FROM (SELECT name FROM sleeves ORDER BY name)",
                      [](const portfolio_core::db::Row& row) { return row.get<std::string>(0); });
  return r ? *r : std::string("<") + r.error().text() + ">";
}

// The path named at the end of a reply, after `prefix`.
fs::path named_path(const std::string& reply, const std::string& prefix) {
  EXPECT_EQ(reply.rfind(prefix, 0), 0u) << reply;
  return fs::path(reply.substr(std::min(prefix.size(), reply.size())));
}

TEST(BackupRestore, BackupThenTwoRestoresAreSeenByTheLiveConnection) {
  Store store;
  const std::string backed_up = "Database backed up to: ";
  const std::string restored = "Database restored successfully. Previous database backed up to: ";

  fs::create_directories(store.dir() / "it's");
  store.add_sleeve("A");
  auto first = backup::backup_database(store.app(), store.manager(), (store.dir() / "it's").string());
  ASSERT_TRUE(first) << first.error().display();
  fs::path first_file = named_path(*first, backed_up);
  EXPECT_EQ(first_file.parent_path(), store.dir() / "it's");
  EXPECT_TRUE(
      std::regex_match(first_file.filename().string(), std::regex(R"(wendle_backup_\d{8}_\d{6}\.db)")))
      << first_file;

  store.add_sleeve("B");
  auto second =
      backup::backup_database(store.app(), store.manager(), std::nullopt);  // into the data directory
  ASSERT_TRUE(second) << second.error().display();
  fs::path second_file = named_path(*second, backed_up);
  EXPECT_EQ(second_file.parent_path(), store.app().data_dir);
  EXPECT_EQ(sleeves_in(first_file), "A");
  EXPECT_EQ(sleeves_in(second_file), "A,B");

  store.add_sleeve("C");
  auto back_to_first = backup::restore_database(store.app(), store.manager(), first_file.string());
  ASSERT_TRUE(back_to_first) << back_to_first.error().display();
  fs::path safety = named_path(*back_to_first, restored);
  EXPECT_EQ(store.sleeves(), "A");
  EXPECT_EQ(sleeves_in(safety), "A,B,C");

  auto back_to_second = backup::restore_database(store.app(), store.manager(), second_file.string());
  ASSERT_TRUE(back_to_second) << back_to_second.error().display();
  EXPECT_EQ(store.sleeves(), "A,B");
  EXPECT_EQ(sleeves_in(store.app().data_dir / "portfolio.db"), "A,B");
  EXPECT_EQ(sleeves_in(named_path(*back_to_second, restored)), "A");
  EXPECT_EQ(store.safety_copies().size(), 2u);  // never overwritten, even within one second

  store.add_sleeve("D");  // the live connection still writes to the file
  EXPECT_EQ(sleeves_in(store.app().data_dir / "portfolio.db"), "A,B,D");
}

TEST(BackupRestore, RefusalsTouchNothing) {
  Store store;
  store.add_sleeve("A");
  const fs::path not_a_db =
      store.dir().write("notes.db", "not a database at all, just some padding text here");
  const fs::path empty = store.dir().write("empty.db", "");
  const fs::path live = store.app().data_dir / "portfolio.db";
  const std::string missing = (store.dir() / "missing.db").string();
  const std::string folder = store.dir().path().string();

  struct Case {
    const char* name;
    bool is_backup;
    std::optional<std::string> path;
    std::string error;
  } cases[] = {
      {"backup into a missing folder", true, missing, "io error: Directory does not exist: " + missing},
      {"backup into a file", true, not_a_db.string(),
       "io error: Directory does not exist: " + not_a_db.string()},
      {"restore of nothing", false, missing, "io error: Backup file does not exist: " + missing},
      {"restore of a folder", false, folder, "io error: Backup path is not a file: " + folder},
      {"restore of a non-database", false, not_a_db.string(),
       "io error: Backup file is not a valid database: " + not_a_db.string()},
      {"restore of an empty file", false, empty.string(),
       "io error: Backup file is not a valid database: " + empty.string()},
      {"restore onto itself", false, live.string(),
       "io error: Backup file is the current portfolio database: " + live.string()},
  };
  for (const Case& c : cases) {
    auto r = c.is_backup ? backup::backup_database(store.app(), store.manager(), c.path)
                         : backup::restore_database(store.app(), store.manager(), *c.path);
    ASSERT_FALSE(r) << c.name;
    EXPECT_EQ(r.error().display(), c.error) << c.name;
  }
  EXPECT_FALSE(fs::exists(missing));
  EXPECT_TRUE(store.safety_copies().empty());
  EXPECT_EQ(store.sleeves(), "A");
  EXPECT_EQ(sleeves_in(live), "A");
}

// The names in a folder, sorted.
std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// The answer of a one-value query on the portfolio database after the next
// start's migrations, as text.
std::string after_next_start(const fs::path& file, const std::string& sql) {
  auto conn = portfolio_core::db::open_connection(file.string());
  if (!conn) return std::string("<") + conn.error().display() + ">";
  auto migrated = wendle_finance_lib::db::migrations::run_migrations(*conn);
  if (!migrated) return std::string("<") + migrated.error().display() + ">";
  auto r = conn->query_row("SELECT coalesce(CAST((" + sql + ") AS TEXT), 'NULL')",
                           [](const portfolio_core::db::Row& row) { return row.get<std::string>(0); });
  return r ? *r : std::string("<") + r.error().text() + ">";
}

void run_script(const fs::path& file, const std::string& sql) {
  auto conn = portfolio_core::db::open_connection(file.string());
  ASSERT_TRUE(conn);
  auto r = conn->execute_batch(sql);
  ASSERT_TRUE(r) << r.error().text();
}

// Files that are not what a backup of ours holds: refused before anything
// changes, or restored with their own SQL removed, and in both cases the
// data reads as it should, now and after the next start.
TEST(BackupRestore, HostileBackupFiles) {
  using Check = std::pair<std::string, std::string>;  // query, answer
  struct Case {
    const char* name;
    std::function<void(Store&, const fs::path&)> write;
    bool refused;
    const char* then_sql;           // run on the live connection after the restore
    std::vector<Check> live;        // then, on the live connection
    std::vector<Check> next_start;  // after the next start's migrations
  } cases[] = {
      {"a real backup with planted triggers and views",
       [](Store& store, const fs::path& file) {
         auto made = backup::backup_database(store.app(), store.manager(), store.dir().path().string());
         ASSERT_TRUE(made) << made.error().display();
         fs::rename(named_path(*made, "Database backed up to: "), file);
         std::string sql =
             "DELETE FROM sleeves; INSERT INTO sleeves (sleeve_id, name) VALUES ('r', 'restored');";
         sql += wendle_test::kHoldingsWithOpenCostBasis;
         for (const auto& planted : wendle_test::kPlanted) sql += planted.sql;
         run_script(file, sql);
       },
       false,
       "INSERT INTO cash_flows (effective_date, amount, flow_type, source_fingerprint) "
       "VALUES ('2024-02-01', 100, 'deposit', 'f1')",
       {{"SELECT count(*) FROM holdings", "2"},
        {"SELECT group_concat(name) FROM sleeves", "restored"},
        {"SELECT total_cost_basis FROM portfolio_summary", "750.0"}},
       {{"SELECT count(*) FROM holdings", "2"}, {"SELECT cost_basis FROM holding_history", "750.0"}}},
      {"another program's database",
       [](Store&, const fs::path& file) {
         run_script(file, "CREATE TABLE notes (body TEXT); INSERT INTO notes VALUES ('a note');");
       },
       true,
       "",
       {{"SELECT group_concat(name) FROM sleeves", "live"}},
       {{"SELECT group_concat(name) FROM sleeves", "live"}}},
      {"a backup of an older schema",
       [](Store&, const fs::path& file) { run_script(file, wendle_test::kOlderSchema); },
       false,
       "",
       {{"SELECT count(*) FROM symbols", "2"},
        {"SELECT count(*) FROM sqlite_master WHERE name NOT LIKE 'sqlite_%'", "49"},
        {"SELECT group_concat(symbol || '|' || cost_basis || '|' || is_cost_basis_approximate, ' ') "
         "FROM holding_history",
         "AAA|750.0|1 BBB|0.0|1"}},
       {{"SELECT group_concat(symbol || '|' || cost_basis || '|' || is_cost_basis_approximate, ' ') "
         "FROM holding_history",
         "AAA|750.0|1 BBB|0.0|1"},
        {"SELECT group_concat(destination_type) FROM allocation_decisions", "cash,cash,security"},
        {"SELECT count(*) FROM sqlite_master WHERE name NOT LIKE 'sqlite_%'", "49"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Store store;
    store.add_sleeve("live");
    const fs::path file = store.dir() / "chosen.db";
    c.write(store, file);
    const fs::path live_file = store.app().data_dir / "portfolio.db";

    auto r = backup::restore_database(store.app(), store.manager(), file.string());
    if (c.refused) {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error().display(), "io error: Backup file is not a valid database: " + file.string());
      EXPECT_TRUE(store.safety_copies().empty());
    } else {
      ASSERT_TRUE(r) << r.error().display();
      EXPECT_EQ(
          sleeves_in(named_path(*r, "Database restored successfully. Previous database backed up to: ")),
          "live");
      EXPECT_EQ(store.foreign_objects(), std::vector<std::string>{});
    }
    if (*c.then_sql) store.exec(c.then_sql);
    for (const Check& check : c.live) EXPECT_EQ(store.text(check.first), check.second) << check.first;
    for (const Check& check : c.next_start)
      EXPECT_EQ(after_next_start(live_file, check.first), check.second) << check.first;
    for (const std::string& name : names_in(store.app().data_dir))
      EXPECT_EQ(name.find(".partial"), std::string::npos) << name;
  }
}

// A backup of the current schema holding AAA's holdings (cost basis 750, a
// snapshot row without one) and the sleeve "restored": `before` runs on the
// empty file ahead of the schema, `after` once the data is in.
void write_backup(const fs::path& file, const std::string& before, const std::string& after) {
  auto conn = portfolio_core::db::open_connection(file.string());
  ASSERT_TRUE(conn);
  ASSERT_TRUE(conn->execute_batch("PRAGMA synchronous = OFF;" + before)) << before;
  auto migrated = wendle_finance_lib::db::migrations::run_migrations(*conn);
  ASSERT_TRUE(migrated) << migrated.error().display();
  ASSERT_TRUE(conn->execute_batch(std::string(wendle_test::kHoldingsWithOpenCostBasis) +
                                  "INSERT INTO sleeves (sleeve_id, name) VALUES ('r', 'restored');"));
  auto done = conn->execute_batch(after);
  ASSERT_TRUE(done) << after << ": " << done.error().text();
}

using Check = std::pair<std::string, std::string>;  // query, answer

// A restore of a backup made by write_backup, over a live database holding
// the sleeve "live".
struct RestoreCase {
  const char* name;
  std::string before, after;  // see write_backup
  bool refused;
  const char* then_sql;  // on the live connection after a restore
  std::vector<Check> live;
  std::vector<Check> next_start = {};  // after the next start's migrations
};

// The answer, the data through the live connection, and the data at the next
// start: the backup's when it is restored, the live database's as it was
// when it is refused.
void expect_restore(const RestoreCase& c) {
  SCOPED_TRACE(c.name);
  Store store;
  store.add_sleeve("live");
  const fs::path file = store.dir() / "chosen.db";
  write_backup(file, c.before, c.after);
  const fs::path live_file = store.app().data_dir / "portfolio.db";

  auto r = backup::restore_database(store.app(), store.manager(), file.string());
  if (c.refused) {
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().display(), "io error: Backup file is not a valid database: " + file.string());
    EXPECT_TRUE(store.safety_copies().empty());
    EXPECT_EQ(store.sleeves(), "live");
  } else {
    ASSERT_TRUE(r) << r.error().display();
    EXPECT_EQ(store.sleeves(), "restored");
    EXPECT_EQ(store.foreign_objects(), std::vector<std::string>{});
    EXPECT_EQ(store.text("SELECT count(*) FROM sqlite_master WHERE name NOT LIKE 'sqlite_%'"), "49");
  }
  if (*c.then_sql) store.exec(c.then_sql);
  for (const Check& check : c.live) EXPECT_EQ(store.text(check.first), check.second) << check.first;
  EXPECT_EQ(after_next_start(live_file, "SELECT group_concat(name) FROM sleeves"),
            c.refused ? "live" : "restored");
  for (const Check& check : c.next_start)
    EXPECT_EQ(after_next_start(live_file, check.first), check.second) << check.first;
  for (const std::string& name : names_in(store.app().data_dir)) {
    EXPECT_EQ(name.find(".partial"), std::string::npos) << name;
    EXPECT_TRUE(name != "portfolio.db-wal" && name != "portfolio.db-shm") << name;
  }
}

// Backups whose definitions differ from ours: only their rows come back, in
// our tables, with our views and indexes; what cannot be read into our
// tables is refused and nothing changes. The program starts on the file
// afterwards either way.
TEST(BackupRestore, RestoreTakesOnlyTheData) {
  const std::string symbols_with =
      R"sql(CREATE TABLE symbols (symbol TEXT PRIMARY KEY, description TEXT NOT NULL,
      category TEXT, created_at TIMESTAMP DEFAULT CURRENT_TIMESTAMP, updated_at TIMESTAMP DEFAULT CURRENT_TIMESTAMP)sql";
  const RestoreCase cases[] = {
      {"a table in place of portfolio_summary",
       "",
       "DROP VIEW sleeve_summary; DROP VIEW portfolio_summary;"
       "CREATE TABLE portfolio_summary (symbol TEXT, total_value REAL, total_cost_basis REAL);"
       "INSERT INTO portfolio_summary VALUES ('AAA', 1851851835, 999999);",
       false,
       "",
       {{"SELECT type FROM sqlite_master WHERE name = 'portfolio_summary'", "view"},
        {"SELECT total_value || '|' || total_cost_basis FROM portfolio_summary", "900.0|750.0"},
        {"SELECT cost_basis FROM holding_history", "750.0"}}},
      {"a table in place of category_breakdown",
       "",
       "DROP VIEW category_breakdown; CREATE TABLE category_breakdown (category TEXT, total_value REAL);"
       "INSERT INTO category_breakdown VALUES ('Made up', 1e9);",
       false,
       "",
       {{"SELECT group_concat(category || '|' || total_value) FROM category_breakdown", "Equity|900.0"}}},
      {"holdings without our columns", "", "DROP TABLE holdings; CREATE TABLE holdings (x);", true, "", {}},
      {"a renamed column", "", "ALTER TABLE symbols RENAME COLUMN category TO kind;", true, "", {}},
      {"an expression index on a column of ours",
       "",
       "UPDATE symbols SET description = '{\"name\": \"Alpha\"}';"
       "CREATE INDEX planted_json ON symbols(json(description));",
       false,
       "INSERT INTO symbols (symbol, description) VALUES ('CCC', 'not json')",
       {{"SELECT count(*) FROM symbols", "2"},
        {"SELECT count(*) FROM sqlite_master WHERE name = 'planted_json'", "0"}}},
      {"a unique index on holdings",
       "",
       "DELETE FROM holdings WHERE account_name = 'Z87654321';"
       "CREATE UNIQUE INDEX planted_unique ON holdings(symbol);",
       false,
       "INSERT INTO holdings (symbol, account_name, quantity, cost_basis) VALUES ('AAA', 'Z87654321', 5, "
       "250)",
       {{"SELECT count(*) FROM holdings", "2"}}},
      {"a CHECK of its own",
       symbols_with + ", CHECK (length(symbol) <= 3));",
       "",
       false,
       "INSERT INTO symbols (symbol, description) VALUES ('LONGER', 'Longer')",
       {{"SELECT count(*) FROM symbols", "2"}}},
      {"a table-level UNIQUE of its own",
       symbols_with + ", UNIQUE (description));",
       "",
       false,
       "INSERT INTO symbols (symbol, description) VALUES ('AAB', 'Alpha')",
       {{"SELECT count(*) FROM symbols", "2"},
        {"SELECT count(*) FROM sqlite_master WHERE tbl_name = 'symbols' AND type = 'index'", "1"}}},
      {"a row that breaks our NOT NULL",
       R"sql(CREATE TABLE symbols (symbol TEXT PRIMARY KEY, description TEXT,
      category TEXT, created_at TIMESTAMP DEFAULT CURRENT_TIMESTAMP, updated_at TIMESTAMP DEFAULT CURRENT_TIMESTAMP);)sql",
       "INSERT INTO symbols (symbol) VALUES ('NUL');",
       true,
       "",
       {}},
      {"rows that break our unique index, which it dropped",
       "",
       "DROP INDEX ux_sleeve_symbols_symbol; INSERT INTO sleeves (sleeve_id, name) VALUES ('r2', 'second');"
       "INSERT INTO sleeve_symbols (sleeve_id, symbol) VALUES ('r', 'AAA'), ('r2', 'AAA');",
       true,
       "",
       {}},
      {"a row that breaks our foreign keys",
       "",
       "PRAGMA foreign_keys = OFF; INSERT INTO holdings (symbol, account_name, quantity) VALUES ('GHOST', "
       "'Z1', 1);",
       true,
       "",
       {}},
      {"WAL mode",
       "",
       "PRAGMA journal_mode = WAL;",
       false,
       "",
       {{"SELECT count(*) FROM holdings", "2"}, {"SELECT * FROM pragma_journal_mode", "delete"}}},
      {"pages of 64 KiB",
       "",
       "PRAGMA page_size = 65536; VACUUM;",
       false,
       "",
       {{"SELECT count(*) FROM holdings", "2"}, {"SELECT * FROM pragma_page_size", "4096"}}},
  };
  for (const RestoreCase& c : cases) expect_restore(c);
}

// Values in our own schema that our readers cannot read: a number column
// holding text or a blob once its affinity has converted what it could, and
// a trade without its amount. Such a file is refused before anything
// changes; values of the other declared types, numbers that arrive as text,
// and NULL where the schema allows it are restored as they are.
TEST(BackupRestore, RestoreRefusesValuesOurReadersCannotRead) {
  const std::string trade =
      "INSERT INTO transactions (order_date, settlement_date, symbol, description, quantity, price, "
      "action_type, transaction_type, account_id, amount) VALUES ('2024-01-02', '2024-01-03', 'AAA', "
      "'BOUGHT', 10, 50, 'BUY', 'Cash', 'Z12345678', ";
  const std::string trade_without_description =
      "INSERT INTO transactions (order_date, settlement_date, symbol, quantity, price, action_type, "
      "transaction_type, account_id, amount) VALUES ('2024-01-02', '2024-01-03', 'AAA', 10, 50, 'BUY', "
      "'Cash', 'Z12345678', ";
  const RestoreCase cases[] = {
      {"text in a REAL column",
       "",
       "UPDATE holdings SET quantity = 'abc' WHERE account_name = 'Z12345678';",
       true,
       "",
       {}},
      {"text in another table's REAL column",
       "",
       "INSERT INTO market_data (symbol, current_price) VALUES ('AAA', 'n/a');",
       true,
       "",
       {}},
      {"text in an INTEGER column", "", "UPDATE portfolio_snapshots SET num_holdings = 'one';", true, "", {}},
      {"a blob in a REAL column", "", "UPDATE portfolio_snapshots SET total_value = x'00ff';", true, "", {}},
      {"a fraction in an INTEGER column",
       "",
       "UPDATE portfolio_snapshots SET num_holdings = 2.5;",
       true,
       "",
       {}},
      {"a blob in a TEXT column", "", "UPDATE sleeves SET name = x'41';", true, "", {}},
      {"a trade without its amount", "", trade + "NULL);", true, "", {}},
      {"a whole number beyond 32 bits where it is read as one",
       "",
       "UPDATE portfolio_snapshots SET num_holdings = 2147483648;",
       true,
       "",
       {}},
      {"a flag other than 0 or 1",
       "",
       "INSERT INTO cash_flows (effective_date, amount, flow_type, included_in_performance, "
       "source_fingerprint) VALUES ('2024-01-03', 100, 'deposit', 2, 'f1');",
       true,
       "",
       {}},
      {"a trade without its description", "", trade_without_description + "-500);", true, "", {}},
      {"a date stored as a number",
       "",
       "UPDATE portfolio_snapshots SET snapshot_date = '20200105';",
       true,
       "",
       {}},
      {"a time stored as a number", "", "UPDATE sleeves SET created_at = 1700000000;", true, "", {}},
      {"dates and times as text of any form, and NULL where allowed",
       "",
       trade + "-500);" +
           "UPDATE portfolio_snapshots SET snapshot_date = '01/02/2024', updated_at = 'yesterday';"
           "UPDATE holdings SET last_price = NULL;",
       false,
       "",
       {{"SELECT snapshot_date || '|' || updated_at FROM portfolio_snapshots", "01/02/2024|yesterday"},
        {"SELECT typeof(amount) || '|' || amount FROM transactions", "real|-500.0"},
        {"SELECT count(*) FROM holdings WHERE last_price IS NULL", "2"},
        {"SELECT typeof(gain_loss_dollar) FROM holding_history", "null"}},
       {{"SELECT snapshot_date FROM portfolio_snapshots", "01/02/2024"},
        {"SELECT amount FROM transactions", "-500.0"}}},
      // The backup declares current_price TEXT, so the text stays text there;
      // our REAL column turns it into the number it reads as.
      {"a number stored as text by a column of another type",
       "CREATE TABLE market_data (symbol TEXT PRIMARY KEY REFERENCES symbols(symbol), current_price TEXT, "
       "trailing_pe REAL, trailing_yield REAL, yield_30_day_sec REAL, number_of_shares REAL, "
       "last_updated TIMESTAMP DEFAULT CURRENT_TIMESTAMP);",
       "INSERT INTO market_data (symbol, current_price) VALUES ('AAA', '101.5');",
       false,
       "",
       {{"SELECT typeof(current_price) || '|' || current_price FROM market_data", "real|101.5"}},
       {{"SELECT typeof(current_price) || '|' || current_price FROM market_data", "real|101.5"}}},
  };
  for (const RestoreCase& c : cases) expect_restore(c);
}

// An AUTOINCREMENT table whose counter or largest id is the largest whole
// number of 64 bits takes no other row: the next import or snapshot would
// answer "database or disk is full". Such a file is refused; one below it
// restores, and its table takes one more row.
TEST(BackupRestore, RestoreRefusesIdsAtTheirEnd) {
  const std::string holding =
      "INSERT INTO holdings (symbol, account_name, quantity) VALUES ('AAA', 'Z99999999', 1)";
  const RestoreCase cases[] = {
      {"a counter at its end",
       "",
       "UPDATE sqlite_sequence SET seq = 9223372036854775807 WHERE name = 'holdings';",
       true,
       "",
       {}},
      {"a counter of another table at its end",
       "",
       "UPDATE sqlite_sequence SET seq = 9223372036854775807 WHERE name = 'portfolio_snapshots';",
       true,
       "",
       {}},
      {"a largest id at its end",
       "",
       "UPDATE holding_history SET id = 9223372036854775807; DELETE FROM sqlite_sequence;",
       true,
       "",
       {}},
      {"a counter one below its end",
       "",
       "UPDATE sqlite_sequence SET seq = 9223372036854775806 WHERE name = 'holdings';",
       false,
       holding.c_str(),
       {{"SELECT max(id) FROM holdings", "9223372036854775807"}}},
  };
  for (const RestoreCase& c : cases) expect_restore(c);
}

// A file that the machine does not let the restore open or read is a
// failure of the restore, not a verdict on the file, and changes nothing.
// The folder and the file are closed by their permission bits, which bind
// root too on the restore's thread (permission_bound.h); a case that this
// machine cannot make is reported as skipped, after the others have run.
TEST(BackupRestore, MachineFailuresSaySo) {
  struct Case {
    const char* name;
    std::function<fs::path(const wendle_test::TempDir&)> write;  // gives the path to restore
    std::function<bool(const fs::path&)> made;  // on the restore's thread: the failure is there
    std::string text;                           // after "Failed to restore database: "
  } cases[] = {
      {"a WAL-mode backup in a read-only folder",
       [](const wendle_test::TempDir& dir) {
         const fs::path file = dir / "locked" / "chosen.db";
         fs::create_directories(file.parent_path());
         write_backup(file, "", "PRAGMA journal_mode = WAL;");
         ::chmod(file.parent_path().c_str(), 0555);
         return file;
       },
       [](const fs::path& file) { return !wendle_test::can_create_in(file.parent_path()); },
       "attempt to write a readonly database"},
      // Copied while its database was open, so its latest writes are in the
      // -wal file beside it.
      {"a WAL-mode backup with its -wal file in a read-only folder",
       [](const wendle_test::TempDir& dir) {
         const fs::path open_file = dir / "open.db";
         write_backup(open_file, "", "PRAGMA journal_mode = WAL;");
         const fs::path file = dir / "locked" / "chosen.db";
         fs::create_directories(file.parent_path());
         auto conn = portfolio_core::db::open_connection(open_file.string());
         EXPECT_TRUE(conn && conn->execute_batch("UPDATE sleeves SET name = 'latest';"));
         fs::copy_file(open_file, file);
         fs::copy_file(open_file.string() + "-wal", file.string() + "-wal");
         ::chmod(file.parent_path().c_str(), 0555);
         return file;
       },
       [](const fs::path& file) { return !wendle_test::can_create_in(file.parent_path()); },
       "unable to open database file"},
      {"a backup that may not be read",
       [](const wendle_test::TempDir& dir) {
         const fs::path file = dir / "chosen.db";
         write_backup(file, "", "");
         ::chmod(file.c_str(), 0);
         return file;
       },
       [](const fs::path& file) { return !wendle_test::can_read(file); }, "unable to open database file"},
      {"a file whose reading fails",
       [](const wendle_test::TempDir& dir) {
         const fs::path file = dir / "chosen.db";
         fs::create_symlink(wendle_test::kFailingRead, file);
         return file;
       },
       [](const fs::path&) { return wendle_test::failing_read_available(); }, "disk I/O error"},
  };
  std::string skipped;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Store store;
    store.add_sleeve("live");
    const fs::path file = c.write(store.dir());
    const fs::path live_file = store.app().data_dir / "portfolio.db";

    bool made = false;
    AppResult<std::string> r = std::string();
    const std::string not_bound = wendle_test::run_bound_by_permissions([&] {
      made = c.made(file);
      if (made) r = backup::restore_database(store.app(), store.manager(), file.string());
    });
    ::chmod(file.parent_path().c_str(), 0755);  // so that the folder can be removed
    ASSERT_EQ(not_bound, "");
    if (!made) {
      skipped += std::string(skipped.empty() ? "" : "; ") + c.name + " cannot be made here";
      continue;
    }
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().display(), "io error: Failed to restore database: " + c.text);
    EXPECT_TRUE(store.safety_copies().empty());
    EXPECT_EQ(store.sleeves(), "live");
    EXPECT_EQ(after_next_start(live_file, "SELECT group_concat(name) FROM sleeves"), "live");
    for (const std::string& name : names_in(store.app().data_dir))
      EXPECT_EQ(name.find(".partial"), std::string::npos) << name;
  }
  if (!skipped.empty()) GTEST_SKIP() << skipped;
}

// A live database that an earlier build's restore left in WAL mode with
// pages of another size takes a restore, and is in rollback mode afterwards.
TEST(BackupRestore, RestoreOverALiveDatabaseInWalMode) {
  Store store;
  store.exec("PRAGMA journal_mode = WAL;");
  const fs::path file = store.dir() / "chosen.db";
  write_backup(file, "", "PRAGMA page_size = 65536; VACUUM;");
  auto r = backup::restore_database(store.app(), store.manager(), file.string());
  ASSERT_TRUE(r) << r.error().display();
  EXPECT_EQ(store.sleeves(), "restored");
  EXPECT_EQ(store.text("SELECT * FROM pragma_journal_mode"), "delete");
  for (const std::string& name : names_in(store.app().data_dir))
    EXPECT_TRUE(name != "portfolio.db-wal" && name != "portfolio.db-shm") << name;
}

// The file is read through the one open made first: another program's
// database renamed over the chosen path after that is never restored.
TEST(BackupRestore, AFileSwappedInDuringTheRestoreIsNotRead) {
  Store store;
  store.add_sleeve("live");
  const fs::path file = store.dir() / "chosen.db";
  write_backup(file, "", "");
  const fs::path other = store.dir() / "other.db";
  run_script(other, "CREATE TABLE notes (body TEXT); INSERT INTO notes VALUES ('a note');");
  backup::set_restore_opened_hook([&] { fs::rename(other, file); });
  auto r = backup::restore_database(store.app(), store.manager(), file.string());
  backup::set_restore_opened_hook({});
  ASSERT_TRUE(r) << r.error().display();
  EXPECT_EQ(store.sleeves(), "restored");
  EXPECT_EQ(store.text("SELECT count(*) FROM sqlite_master WHERE name = 'notes'"), "0");
  EXPECT_EQ(store.text("SELECT count(*) FROM holdings"), "2");
  EXPECT_EQ(after_next_start(store.app().data_dir / "portfolio.db", "SELECT count(*) FROM holdings"), "2");
  EXPECT_EQ(sleeves_in(file), "<no such table: sleeves>");  // the swap did happen
}

std::string stamp_at(std::time_t when) {
  std::tm local{};
  localtime_r(&when, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y%m%d_%H%M%S", &local);
  return text;
}

// A backup appears under its name only once it is complete, never over a
// file that has the name, and leaves nothing else behind.
TEST(BackupRestore, BackupAppearsWholeOrNotAtAll) {
  Store store;
  store.add_sleeve("A");
  const fs::path folder = store.dir() / "backups";
  fs::create_directories(folder);

  auto made = backup::backup_database(store.app(), store.manager(), folder.string());
  ASSERT_TRUE(made) << made.error().display();
  const fs::path first = named_path(*made, "Database backed up to: ");
  EXPECT_EQ(names_in(folder), std::vector<std::string>{first.filename().string()});
  EXPECT_EQ(sleeves_in(first), "A");
  fs::remove(first);

  // Every name the next backup can take in the coming seconds is taken, by
  // empty files, which the engine alone would write over.
  const std::time_t now = std::time(nullptr);
  std::vector<fs::path> taken;
  for (int s = 0; s < 5; ++s)
    taken.push_back(store.dir().write("backups/wendle_backup_" + stamp_at(now + s) + ".db", ""));
  auto refused = backup::backup_database(store.app(), store.manager(), folder.string());
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().display(), "io error: VACUUM INTO failed: output file already exists");
  for (const fs::path& file : taken) EXPECT_EQ(fs::file_size(file), 0u) << file;
  EXPECT_EQ(names_in(folder).size(), taken.size());

  // A copy that fails once the partial file exists removes it.
  auto failed = store.manager().with_write_conn(std::nullopt, [&](Connection& c) -> AppResult<void> {
    WENDLE_TRY(c.execute_batch("BEGIN"));
    auto copied = wendle_finance_lib::db::vacuum_copy(c, folder / "inside_a_transaction.db");
    WENDLE_TRY(c.execute_batch("ROLLBACK"));
    if (!copied) return portfolio_core::fail(copied.error());
    return {};
  });
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().display(), "database error: cannot VACUUM from within a transaction");
  EXPECT_EQ(names_in(folder).size(), taken.size());
}

}  // namespace
