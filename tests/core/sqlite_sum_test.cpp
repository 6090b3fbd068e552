#include "util/sqlite_sum.h"

#include <gtest/gtest.h>

#include <vector>

#include "db/sqlite.h"

using portfolio_core::db::Connection;
using portfolio_core::util::SqliteSum;

namespace {

struct Case {
  const char* name;
  std::vector<double> values;
  double left_to_right;  // what SQLite before 3.43 answers
  double compensated;    // what SQLite 3.43 and later answers
};

std::vector<double> repeated(double value, int times) { return std::vector<double>(times, value); }

const Case kCases[] = {
    {"three tenths", {0.1, 0.2, 0.3}, 0.6000000000000001, 0.6},
    {"ten tenths", repeated(0.1, 10), 0.9999999999999999, 1.0},
    {"300 cents", repeated(0.01, 300), 2.99999999999998, 3.0},
    {"small between large", {1e100, 1.0, -1e100}, 0.0, 1.0},
    {"exact", {1.5, -0.25, 2.0}, 3.25, 3.25},
    {"none", {}, 0.0, 0.0},
};

double sum_of(const std::vector<double>& values, SqliteSum sum) {
  for (double v : values) sum.add(v);
  return sum.value();
}

}  // namespace

TEST(SqliteSum, EachModeAddsAsItsSqliteDoes) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(sum_of(c.values, SqliteSum(SqliteSum::Mode::LeftToRight)), c.left_to_right);
    EXPECT_EQ(sum_of(c.values, SqliteSum(SqliteSum::Mode::Compensated)), c.compensated);
  }
}

// The linked SQLite's own SUM() over the same values, in row order.
TEST(SqliteSum, LinkedModeMatchesTheLinkedSum) {
  auto conn = Connection::open(":memory:", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
  ASSERT_TRUE(conn);
  ASSERT_TRUE(conn->execute_batch("CREATE TABLE t (id INTEGER PRIMARY KEY, v REAL);"));
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    if (c.values.empty()) continue;
    ASSERT_TRUE(conn->execute_batch("DELETE FROM t;"));
    for (double v : c.values) ASSERT_TRUE(conn->execute("INSERT INTO t (v) VALUES (?1)", v));
    auto sql = conn->query_row("SELECT SUM(v) FROM (SELECT v FROM t ORDER BY id)",
                               [](const auto& row) { return row.template get<double>(0); });
    ASSERT_TRUE(sql);
    EXPECT_EQ(sum_of(c.values, SqliteSum()), *sql);
    const double expected =
        SqliteSum::linked_mode() == SqliteSum::Mode::Compensated ? c.compensated : c.left_to_right;
    EXPECT_EQ(*sql, expected);
  }
}
