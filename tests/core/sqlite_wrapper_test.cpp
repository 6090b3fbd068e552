/*
 * Checks that query_row on an empty table fails instead of giving a value, and that the failure's
 * text says no rows came back.
 */
#include <gtest/gtest.h>

#include "db/sqlite.h"

using portfolio_core::db::Connection;

TEST(SqliteWrapper, QueryRowReportsNoRows) {
  auto conn = Connection::open(":memory:", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
  ASSERT_TRUE(conn);
  ASSERT_TRUE(conn->execute_batch("CREATE TABLE t (a INTEGER, b TEXT);"));
  auto r = conn->query_row("SELECT a FROM t", [](const auto& row) { return row.template get<int64_t>(0); });
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text(), "Query returned no rows");
}
