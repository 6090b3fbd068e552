// The sleeve value and performance series are summed outside SQLite from
// the members' rows read in table order; they must answer exactly what the
// grouping statements answer, byte for byte, for every `days` window. The
// fixture's rows are stored out of symbol order with sums that depend on the
// order of addition, member rows lie both next to and far from each other
// (with other symbols' rows between them) or are all scattered, cost bases
// are NULL in part or in whole, and the approximate marks are NULL, 0, 1 and
// marks that cancel.
// The unusual stored values (text in numeric columns, fractional or huge
// marks, a date stored as a number, a snapshot id stored as text, a holding
// whose snapshot is gone) must come out as the statements give them too.
// Every case is compared on a cold connection, again on the warm one, and
// once written as a change after the seed's answers were given.
#include <gtest/gtest.h>

#include <string>

#include "sql_seed.h"
#include "support/app_fixture.h"

namespace {

using portfolio_core::db::Connection;
using portfolio_core::db::DbResult;
using portfolio_core::db::Row;
using wendle_test::Answer;
using wendle_test::AppFixture;
using wendle_test::exec;
using wendle_test::Json;

constexpr const char* kValueSql =
    "SELECT ps.snapshot_date, COALESCE(SUM(hh.total_value), 0) AS total_value "
    "FROM portfolio_snapshots ps "
    "LEFT JOIN holding_history hh ON hh.snapshot_id = ps.snapshot_id "
    "AND hh.symbol IN (SELECT symbol FROM sleeve_symbols WHERE sleeve_id = ?1) "
    "WHERE (?2 IS NULL OR ps.snapshot_date >= date('now', ?2)) "
    "GROUP BY ps.snapshot_date ORDER BY ps.snapshot_date";

constexpr const char* kPerformanceSql =
    "SELECT ps.snapshot_date, COALESCE(SUM(hh.total_value), 0) AS total_value, "
    "COALESCE(SUM(hh.cost_basis), 0) AS total_cost_basis, "
    "CASE WHEN SUM(COALESCE(hh.is_cost_basis_approximate, 0)) > 0 THEN 1 ELSE 0 END AS is_approximate "
    "FROM portfolio_snapshots ps "
    "LEFT JOIN holding_history hh ON hh.snapshot_id = ps.snapshot_id "
    "AND hh.symbol IN (SELECT symbol FROM sleeve_symbols WHERE sleeve_id = ?1) "
    "WHERE (?2 IS NULL OR ps.snapshot_date >= date('now', ?2)) "
    "GROUP BY ps.snapshot_date ORDER BY ps.snapshot_date";

// Sleeve "s" holds AAA, BBB and aaa (byte order AAA < BBB < aaa); FILL is
// nobody's. Snapshot 5 stores its rows as aaa, BBB, AAA with the values 0.3,
// 0.2 and 0.1: (0.1 + 0.2) + 0.3 differs from (0.3 + 0.2) + 0.1. Snapshot 3
// has forty rows of other symbols between its member rows; snapshot 7 has
// two between them.
std::string seed() {
  std::string sql =
      "INSERT INTO symbols (symbol, description) VALUES ('AAA', 'a'), ('BBB', 'b'), ('aaa', 'c'), ('CCC', "
      "'d');"
      "INSERT INTO sleeves (sleeve_id, name) VALUES ('s', 'S'), ('e', 'Empty');"
      "INSERT INTO sleeve_symbols (sleeve_id, symbol) VALUES ('s', 'BBB'), ('s', 'aaa'), ('s', 'AAA');"
      "INSERT INTO portfolio_snapshots (snapshot_id, snapshot_date, total_value, in_market_value, "
      "ballast_value, num_holdings) VALUES (7, date('now', '-3 days'), 1, 1, 0, 1), "
      "(3, '2024-01-01', 1, 1, 0, 1), (5, '2024-02-01', 1, 1, 0, 1), (8, '2024-02-15', 1, 1, 0, 1), "
      "(9, date('now'), 1, 1, 0, 1);"
      "INSERT INTO holding_history (snapshot_id, symbol, total_value, cost_basis, is_cost_basis_approximate) "
      "VALUES (5, 'aaa', 0.3, 0.3, 0), (5, 'BBB', 0.2, NULL, NULL), (5, 'AAA', 0.1, 0.1, 1),"
      " (3, 'BBB', 2, NULL, 1), (8, 'CCC', 9, 9, 1), (9, 'AAA', 5, 0.1, 1), (9, 'BBB', 6, 0.2, -1),"
      " (9, 'aaa', 7, 0.3, 0);";
  for (int i = 0; i < 40; ++i)
    sql += "INSERT INTO symbols (symbol, description) VALUES ('F" + std::to_string(i) +
           "', 'f'); INSERT INTO holding_history (snapshot_id, symbol, total_value) VALUES (3, 'F" +
           std::to_string(i) + "', 1);";
  sql +=
      "INSERT INTO holding_history (snapshot_id, symbol, total_value, cost_basis) VALUES (3, 'aaa', 4, 3),"
      " (7, 'aaa', 1.5, 1), (7, 'F1', 1, 1), (7, 'F2', 1, 1), (7, 'AAA', 3.25, 4), (7, 'BBB', 5, -1);";
  return sql;
}

std::optional<std::string> modifier(const Json& days) {
  if (days.is_null()) return std::nullopt;
  return std::string("-").append(std::to_string(days.get<int>())).append(" days");
}

// The statement's rows as the command maps them, or the mapping's error.
std::string by_statement(AppFixture& app, bool performance, const char* sleeve, const Json& days,
                         const char* performance_sql = kPerformanceSql) {
  auto rows = app.portfolio([&](Connection& conn) {
    return conn.query_all(
        performance ? performance_sql : kValueSql,
        [&](const Row& r) -> DbResult<Json> {
          Json p = Json::object();
          WENDLE_TRY_ASSIGN(std::string date, r.get<std::string>(0));
          WENDLE_TRY_ASSIGN(double value, r.get<double>(1));
          p["snapshotDate"] = date;
          p["totalValue"] = value;
          if (performance) {
            WENDLE_TRY_ASSIGN(double cost, r.get<double>(2));
            WENDLE_TRY_ASSIGN(int approximate, r.get<int>(3));
            p["totalCostBasis"] = cost;
            p["gainLossPercent"] = cost > 0 ? Json((value - cost) / cost * 100.0) : Json(nullptr);
            p["isApproximate"] = approximate;
          }
          return p;
        },
        sleeve, modifier(days));
  });
  if (!rows) return "error: " + rows.error().text();
  Json out = Json::array();
  for (Json& p : *rows) out.push_back(std::move(p));
  return out.dump();
}

std::string by_command(AppFixture& app, bool performance, const char* sleeve, const Json& days) {
  Json args = {{"sleeveId", sleeve}};
  if (!days.is_null()) args["days"] = days;
  Answer a = app.call(performance ? "get_sleeve_performance_history" : "get_sleeve_value_history", args);
  if (!a.ok()) {
    const std::string& e = a.error();
    return "error: " + e.substr(e.find(": ") + 2);  // without the "database error" prefix
  }
  return a->dump();
}

TEST(SleeveHistoryReference, ValueAndPerformanceMatchTheStatements) {
  struct Case {
    const char* name;
    const char* extra;  // written after the seed
  };
  const Case cases[] = {
      {"plain", ""},
      // Every member row far from the next: read member by member.
      {"rows scattered", "UPDATE holding_history SET id = id * 100 WHERE symbol IN ('AAA', 'BBB', 'aaa');"},
      {"value stored as text",
       "UPDATE holding_history SET total_value = 'lots' WHERE snapshot_id = 5 AND "
       "symbol = 'BBB';"},
      {"cost stored as text",
       "UPDATE holding_history SET cost_basis = '12abc' WHERE snapshot_id = 7 AND "
       "symbol = 'AAA';"},
      {"value stored as an integer",
       "UPDATE holding_history SET total_value = 9007199254740993 WHERE "
       "snapshot_id = 9 AND symbol = 'aaa';"},
      {"fractional mark",
       "UPDATE holding_history SET is_cost_basis_approximate = 0.5 WHERE snapshot_id = 7 "
       "AND symbol = 'AAA';"},
      {"mark stored as text",
       "UPDATE holding_history SET is_cost_basis_approximate = 'yes' WHERE "
       "snapshot_id = 7 AND symbol = 'AAA';"},
      {"marks that overflow",
       "UPDATE holding_history SET is_cost_basis_approximate = 9223372036854775807 "
       "WHERE snapshot_id = 9 AND symbol IN ('AAA', 'aaa');"},
      {"holding of a gone snapshot",
       "PRAGMA foreign_keys = OFF; INSERT INTO holding_history (snapshot_id, "
       "symbol, total_value) VALUES (99, 'AAA', 8); PRAGMA foreign_keys = ON;"},
      {"snapshot id stored as text",
       "PRAGMA foreign_keys = OFF; INSERT INTO holding_history (snapshot_id, "
       "symbol, total_value) VALUES ('7x', 'CCC', 8), ('7x', 'aaa', 8);"
       "PRAGMA foreign_keys = ON;"},
      {"date stored as a number",
       "INSERT INTO portfolio_snapshots (snapshot_id, snapshot_date, total_value, "
       "in_market_value, ballast_value, num_holdings) VALUES (10, 20230101, 1, 1, 0, 1);"
       "INSERT INTO holding_history (snapshot_id, symbol, total_value) "
       "VALUES (10, 'BBB', 6);"},
      {"no snapshots", "DELETE FROM holding_history; DELETE FROM portfolio_snapshots;"},
  };
  const Json windows[] = {nullptr, 0, 1, 5, 30, 365, 100000, -5};
  auto compare = [&](AppFixture& app, const std::string& when) {
    for (const char* sleeve : {"s", "e", "nope"}) {
      for (bool performance : {false, true}) {
        for (const Json& days : windows) {
          EXPECT_EQ(by_command(app, performance, sleeve, days), by_statement(app, performance, sleeve, days))
              << when << ", sleeve " << sleeve << (performance ? ", performance" : ", value") << ", days "
              << days.dump();
        }
      }
    }
  };
  for (const Case& c : cases) {
    // Written before the first command, and as a change of what the
    // connection's copy already holds.
    AppFixture app;
    exec(app, seed() + c.extra);
    compare(app, std::string(c.name) + " (cold)");
    compare(app, std::string(c.name) + " (warm)");
    AppFixture warmed;
    exec(warmed, seed());
    compare(warmed, std::string(c.name) + " (before the change)");
    exec(warmed, c.extra);
    compare(warmed, std::string(c.name) + " (after the change)");
  }
}

// The performance series where a cash line (a symbol ending in "**") whose
// cost basis is NULL or 0 counts its value as its cost and adds no mark.
constexpr const char* kCashPerformanceSql =
    "SELECT ps.snapshot_date, COALESCE(SUM(hh.total_value), 0) AS total_value, "
    "COALESCE(SUM(IIF(hh.symbol LIKE '%**' AND (hh.cost_basis IS NULL OR hh.cost_basis = 0), "
    "hh.total_value, hh.cost_basis)), 0) AS total_cost_basis, "
    "CASE WHEN SUM(IIF(hh.symbol LIKE '%**' AND (hh.cost_basis IS NULL OR hh.cost_basis = 0), 0, "
    "COALESCE(hh.is_cost_basis_approximate, 0))) > 0 THEN 1 ELSE 0 END AS is_approximate "
    "FROM portfolio_snapshots ps "
    "LEFT JOIN holding_history hh ON hh.snapshot_id = ps.snapshot_id "
    "AND hh.symbol IN (SELECT symbol FROM sleeve_symbols WHERE sleeve_id = ?1) "
    "WHERE (?2 IS NULL OR ps.snapshot_date >= date('now', ?2)) "
    "GROUP BY ps.snapshot_date ORDER BY ps.snapshot_date";

// Sleeve "c" holds the stock AAA, the cash lines MM** and ** and the symbol
// X*, which is no cash line. The cash lines' cost bases are NULL, 0, -0.0 and
// a real one (which counts as stored), with marks of every kind; FILL rows
// lie between the members' rows.
std::string cash_seed() {
  std::string sql =
      "INSERT INTO symbols (symbol, description) VALUES ('AAA', 'a'), ('MM**', 'm'), ('**', 'c'), "
      "('X*', 'x'), ('FILL', 'f');"
      "INSERT INTO sleeves (sleeve_id, name) VALUES ('c', 'Cash');"
      "INSERT INTO sleeve_symbols (sleeve_id, symbol) VALUES ('c', 'MM**'), ('c', 'X*'), ('c', 'AAA'), "
      "('c', '**');"
      "INSERT INTO portfolio_snapshots (snapshot_id, snapshot_date, total_value, in_market_value, "
      "ballast_value, num_holdings) VALUES (1, '2024-01-01', 1, 1, 0, 1), (2, '2024-02-01', 1, 1, 0, 1), "
      "(3, date('now', '-2 days'), 1, 1, 0, 1);"
      "INSERT INTO holding_history (snapshot_id, symbol, total_value, cost_basis, is_cost_basis_approximate) "
      "VALUES (1, 'MM**', 50, NULL, NULL), (1, 'AAA', 100, 90, 0), (1, 'X*', 10, NULL, 0), (1, '**', 5, 0, "
      "1),"
      " (2, 'FILL', 1, 1, 1), (2, 'MM**', 0.3, 0, 1), (2, 'AAA', 0.1, 0.1, 0), (2, 'X*', 0.2, 0, 1),"
      " (2, '**', 5, 7, 0), (3, 'MM**', 70, -0.0, 0), (3, 'FILL', 1, 1, 1), (3, 'AAA', 110, 90, 1);";
  return sql;
}

TEST(SleeveHistoryReference, CashLinesMatchTheStatement) {
  struct Case {
    const char* name;
    const char* extra;  // written after the seed
  };
  const Case cases[] = {
      {"plain", ""},
      {"rows scattered", "UPDATE holding_history SET id = id * 100 WHERE symbol <> 'FILL';"},
      {"cash cost stored as text",
       "UPDATE holding_history SET cost_basis = '12abc' WHERE snapshot_id = 2 AND symbol = 'MM**';"},
      {"cash value stored as text",
       "UPDATE holding_history SET total_value = 'lots' WHERE snapshot_id = 1 AND symbol = 'MM**';"},
      {"cash mark stored as text",
       "UPDATE holding_history SET is_cost_basis_approximate = 'yes' WHERE snapshot_id = 1 AND "
       "symbol = 'MM**';"},
      // Counted, they would overflow; a cash line at its value adds no mark.
      {"cash marks too large to add",
       "UPDATE holding_history SET is_cost_basis_approximate = 9223372036854775807 WHERE snapshot_id = 1 AND "
       "symbol IN ('MM**', '**');"},
  };
  const Json windows[] = {nullptr, 5, 30, -5};
  auto compare = [&](AppFixture& app, const std::string& when) {
    for (const Json& days : windows) {
      EXPECT_EQ(by_command(app, true, "c", days), by_statement(app, true, "c", days, kCashPerformanceSql))
          << when << ", days " << days.dump();
    }
  };
  for (const Case& c : cases) {
    AppFixture app;
    exec(app, cash_seed() + c.extra);
    compare(app, std::string(c.name) + " (cold)");
    compare(app, std::string(c.name) + " (warm)");
    AppFixture warmed;
    exec(warmed, cash_seed());
    compare(warmed, std::string(c.name) + " (before the change)");
    exec(warmed, c.extra);
    compare(warmed, std::string(c.name) + " (after the change)");
  }
  // The plain seed's figures, added in member order: the cash lines at their
  // value (NULL, 0 and -0.0 alike) without their marks, a real cash cost as
  // stored, and X*'s 0 and mark kept.
  AppFixture app;
  exec(app, cash_seed());
  const Json perf = app.reply("get_sleeve_performance_history", {{"sleeveId", "c"}});
  ASSERT_EQ(perf.size(), 3u);
  EXPECT_EQ(perf[0]["totalCostBasis"], 145.0);
  EXPECT_EQ(perf[0]["isApproximate"], 0);
  EXPECT_EQ(perf[1]["totalCostBasis"].get<double>(), ((7 + 0.1) + 0.3) + 0.0);  // ** < AAA < MM** < X*
  EXPECT_EQ(perf[1]["isApproximate"], 1);                                       // X* is no cash line
  EXPECT_EQ(perf[2]["totalCostBasis"], 160.0);
}

// The order-dependent snapshot, summed in symbol order as SQLite sums it.
TEST(SleeveHistoryReference, SumsFollowTheSymbolOrder) {
  AppFixture app;
  exec(app, seed());
  const Json value = app.reply("get_sleeve_value_history", {{"sleeveId", "s"}});
  ASSERT_EQ(value.size(), 5u);
  EXPECT_EQ(value[1]["snapshotDate"], "2024-02-01");
  EXPECT_EQ(value[1]["totalValue"].get<double>(), (0.1 + 0.2) + 0.3);
  EXPECT_NE((0.1 + 0.2) + 0.3, (0.3 + 0.2) + 0.1);
  const Json perf = app.reply("get_sleeve_performance_history", {{"sleeveId", "s"}});
  EXPECT_EQ(perf[1]["totalCostBasis"].get<double>(), 0.1 + 0.3);  // the NULL cost adds nothing
  EXPECT_EQ(perf[1]["isApproximate"], 1);
  EXPECT_EQ(perf[4]["isApproximate"], 0);  // marks 1, -1 and 0 sum to 0
}

}  // namespace
