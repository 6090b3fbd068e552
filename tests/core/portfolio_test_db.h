// A portfolio database in a temp dir with the base schema, for the core tests,
// plus small helpers to seed and read it.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "db/connection.h"
#include "support/temp_dir.h"

namespace wendle_test {

class PortfolioTestDb {
 public:
  PortfolioTestDb() {
    auto opened = portfolio_core::db::open_connection((dir_ / "portfolio.db").string());
    EXPECT_TRUE(opened) << (opened ? "" : opened.error().display());
    conn_ = std::move(*opened);
    // Durability is not under test; without it each statement waits for the disk.
    exec("PRAGMA synchronous = OFF");
    auto schema = portfolio_core::db::ensure_schema(conn_);
    EXPECT_TRUE(schema) << (schema ? "" : schema.error().display());
  }

  portfolio_core::db::Connection& conn() { return conn_; }
  const TempDir& dir() const { return dir_; }

  // The user's cash-like list, which a later migration adds.
  void add_cashlike_table() {
    exec(
        "CREATE TABLE IF NOT EXISTS cashlike_inclusions (symbol TEXT PRIMARY KEY REFERENCES symbols(symbol) "
        "ON DELETE CASCADE, created_at TEXT DEFAULT (CURRENT_TIMESTAMP))");
  }

  void exec(const std::string& sql) {
    auto r = conn_.execute_batch(sql);
    ASSERT_TRUE(r) << sql << ": " << (r ? "" : r.error().text());
  }

  // The single value of `sql` as text ("NULL" for NULL), for compact checks.
  std::string text(const std::string& sql) {
    auto r = conn_.query_row("SELECT coalesce(CAST((" + sql + ") AS TEXT), 'NULL')",
                             [](const portfolio_core::db::Row& row) { return row.get<std::string>(0); });
    return r ? *r : "<" + r.error().text() + ">";
  }

  int64_t count(const std::string& table) {
    auto r = conn_.query_row("SELECT COUNT(*) FROM " + table,
                             [](const portfolio_core::db::Row& row) { return row.get<int64_t>(0); });
    return r ? *r : -1;
  }

 private:
  TempDir dir_;
  portfolio_core::db::Connection conn_;
};

}  // namespace wendle_test
