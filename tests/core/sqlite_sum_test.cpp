// Sums taken as SQLite's SUM() takes them: the compensated rule against sums
// worked out beforehand and written here, the left-to-right rule against
// plain addition, and the linked library's own SUM() against the rule this
// process picks.
#include "util/sqlite_sum.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db/sqlite.h"

namespace {

using portfolio_core::util::SqliteSum;

// 300 amounts in cents, the sort a sleeve's holdings sum.
std::vector<double> cent_amounts() {
  std::vector<double> amounts;
  for (int i = 0; i < 300; ++i) amounts.push_back(((i * 7919) % 100000) / 100.0 + 2000);
  return amounts;
}

double sum(SqliteSum::Rule rule, const std::vector<double>& values) {
  SqliteSum s(rule);
  for (double v : values) s.add(v);
  return s.value();
}

TEST(SqliteSum, EachRuleGivesTheSumsWrittenForIt) {
  struct Case {
    const char* name;
    std::vector<double> values;
    double left_to_right, compensated;
  };
  const Case cases[] = {
      {"nothing", {}, 0.0, 0.0},
      {"ten tenths", std::vector<double>(10, 0.1), 0.9999999999999999, 1.0},
      {"three tenths", {0.1, 0.2, 0.3}, 0.6000000000000001, 0.6},
      {"a one lost between large terms", {1e16, 1.0, -1e16}, 0.0, 1.0},
      {"300 cent amounts", cent_amounts(), 748671.5000000002, 748671.5},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(sum(SqliteSum::Rule::kLeftToRight, c.values), c.left_to_right) << c.name;
    EXPECT_EQ(sum(SqliteSum::Rule::kCompensated, c.values), c.compensated) << c.name;
  }
}

TEST(SqliteSum, TheLinkedRuleAgreesWithTheLinkedSum) {
  auto conn = portfolio_core::db::Connection::open(":memory:", SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX);
  ASSERT_TRUE(conn);
  ASSERT_TRUE(conn->execute_batch("CREATE TABLE v (id INTEGER PRIMARY KEY, x REAL)"));
  const std::vector<double> values = cent_amounts();
  for (double v : values) ASSERT_TRUE(conn->execute("INSERT INTO v (x) VALUES (?1)", v));
  auto total = conn->query_row("SELECT SUM(x) FROM (SELECT x FROM v ORDER BY id)",
                               [](const portfolio_core::db::Row& r) { return r.get<double>(0); });
  ASSERT_TRUE(total);
  SqliteSum linked;
  for (double v : values) linked.add(v);
  EXPECT_EQ(linked.value(), *total);
}

}  // namespace
