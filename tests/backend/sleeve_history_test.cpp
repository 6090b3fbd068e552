// Sleeve history end to end: value and performance series over several
// snapshots, the members' own series, the aggregated trades, the `days`
// window, and the rule that history follows the current members.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "csv_fixtures.h"
#include "sql_seed.h"
#include "support/app_fixture.h"

namespace {

using wendle_test::Answer;
using wendle_test::AppFixture;
using wendle_test::exec;
using wendle_test::Json;

// Snapshots 2024-01-01 (nothing of the sleeve), 2024-02-01 (AAA 110 at cost
// 100, BBB 40 without cost but marked approximate), 2024-03-01 (nothing of the
// sleeve) and one dated today (UTC). Sleeve "s" holds AAA and BBB; "t" is empty.
constexpr const char* kHistory =
    "INSERT INTO symbols (symbol, description) VALUES ('AAA', 'Alpha'), ('BBB', 'Beta'), ('CCC', 'Gamma');"
    "INSERT INTO portfolio_snapshots (snapshot_id, snapshot_date, total_value, in_market_value, "
    "ballast_value,"
    " num_holdings) VALUES (1, '2024-01-01', 999, 999, 0, 1), (2, '2024-02-01', 150, 150, 0, 2),"
    " (3, '2024-03-01', 5, 5, 0, 1), (4, date('now'), 7, 7, 0, 1);"
    "INSERT INTO holding_history (snapshot_id, symbol, total_value, cost_basis, is_cost_basis_approximate) "
    "VALUES"
    " (1, 'CCC', 999, 900, 0), (2, 'AAA', 110, 100, 0), (2, 'BBB', 40, NULL, 1), (3, 'CCC', 5, 5, 0),"
    " (4, 'AAA', 7, 0, 0);"
    "INSERT INTO sleeves (sleeve_id, name) VALUES ('s', 'Growth'), ('t', 'Other');"
    "INSERT INTO sleeve_symbols (sleeve_id, symbol) VALUES ('s', 'AAA'), ('s', 'BBB');"
    "INSERT INTO transactions (order_date, settlement_date, symbol, quantity, price, action_type, "
    "account_id) VALUES"
    " ('2024-02-01', '2024-02-03', 'AAA', 10, 100, 'BUY', 'Z12345678'),"
    " ('2024-02-01', '2024-02-03', 'AAA', 30, 200, 'BUY', 'Z12345678'),"
    " ('2024-02-01', '2024-02-03', 'AAA', -5, 210, 'SELL', 'Z12345678'),"
    " ('2024-02-02', '2024-02-04', 'CCC', 1, 1, 'BUY', 'Z12345678');";

std::vector<double> values(const Json& points) {
  std::vector<double> out;
  for (const Json& p : points) out.push_back(p["totalValue"].get<double>());
  return out;
}

TEST(SleeveHistory, SeriesOverSnapshots) {
  AppFixture app;
  exec(app, kHistory);

  // One point per snapshot, 0 where the sleeve held nothing.
  Json value = app.reply("get_sleeve_value_history", {{"sleeveId", "s"}});
  ASSERT_EQ(value.size(), 4u);
  EXPECT_EQ(value[0].dump(), R"({"snapshotDate":"2024-01-01","totalValue":0.0})");
  EXPECT_EQ(values(value), (std::vector<double>{0, 150, 0, 7}));

  Json perf = app.reply("get_sleeve_performance_history", {{"sleeveId", "s"}});
  ASSERT_EQ(perf.size(), 4u);
  EXPECT_EQ(perf[0].dump(),
            R"({"snapshotDate":"2024-01-01","totalValue":0.0,"totalCostBasis":0.0,"gainLossPercent":null,)"
            R"("isApproximate":0})");
  // A NULL cost adds value but no cost; one approximate row marks the point.
  EXPECT_EQ(perf[1]["totalCostBasis"], 100.0);
  EXPECT_EQ(perf[1]["gainLossPercent"], 50.0);
  EXPECT_EQ(perf[1]["isApproximate"], 1);
  EXPECT_TRUE(perf[3]["gainLossPercent"].is_null());  // value 7 at cost 0

  EXPECT_EQ(
      app.reply("get_sleeve_symbol_history", {{"sleeveId", "s"}}).dump(),
      R"([{"snapshotDate":"2024-02-01","symbol":"AAA","totalValue":110.0},)"
      R"({"snapshotDate":"2024-02-01","symbol":"BBB","totalValue":40.0},)"
      R"({"snapshotDate":")" +
          app.reply("get_sleeve_value_history", {{"sleeveId", "s"}})[3]["snapshotDate"].get<std::string>() +
          R"(","symbol":"AAA","totalValue":7.0}])");

  Json trades = app.reply("get_sleeve_transactions", {{"sleeveId", "s"}});
  ASSERT_EQ(trades.size(), 2u);
  for (const Json& t : trades) {
    if (t["action_type"] == "BUY") {
      EXPECT_EQ(t.dump(), R"({"order_date":"2024-02-01","symbol":"AAA","action_type":"BUY",)"
                          R"("net_quantity":40.0,"weighted_avg_price":175.0,"num_orders":2})");
    } else {
      EXPECT_EQ(t["net_quantity"], 5.0);  // sizes, not a signed net
      EXPECT_EQ(t["num_orders"], 1);
    }
  }
}

TEST(SleeveHistory, WindowsUnknownSleevesAndMoves) {
  AppFixture app;
  exec(app, kHistory);

  struct Case {
    Json days;
    size_t points;
  };
  const Case windows[] = {{nullptr, 4}, {30, 1}, {0, 1}, {-5, 0}};
  for (const Case& w : windows) {
    for (const char* command : {"get_sleeve_value_history", "get_sleeve_performance_history"}) {
      EXPECT_EQ(app.reply(command, {{"sleeveId", "s"}, {"days", w.days}}).size(), w.points)
          << command << " days " << w.days.dump();
    }
  }

  // A sleeve without members, or an id naming no sleeve: zeros and empty lists.
  for (const char* id : {"t", "nope"}) {
    EXPECT_EQ(values(app.reply("get_sleeve_value_history", {{"sleeveId", id}})),
              (std::vector<double>{0, 0, 0, 0}));
    for (const Json& p : app.reply("get_sleeve_performance_history", {{"sleeveId", id}})) {
      EXPECT_TRUE(p["gainLossPercent"].is_null());
      EXPECT_EQ(p["isApproximate"], 0);
    }
    EXPECT_EQ(app.reply("get_sleeve_symbol_history", {{"sleeveId", id}}), Json::array());
    EXPECT_EQ(app.reply("get_sleeve_transactions", {{"sleeveId", id}}), Json::array());
  }

  // Moving AAA to "t" rewrites the past of both sleeves.
  app.reply("add_symbol_to_sleeve", {{"sleeveId", "t"}, {"symbol", "AAA"}});
  EXPECT_EQ(values(app.reply("get_sleeve_value_history", {{"sleeveId", "s"}})),
            (std::vector<double>{0, 40, 0, 0}));
  EXPECT_EQ(values(app.reply("get_sleeve_value_history", {{"sleeveId", "t"}})),
            (std::vector<double>{0, 110, 0, 7}));

  // The demo database is read, never refused.
  EXPECT_EQ(app.reply("get_sleeve_value_history", {{"sleeveId", "s"}, {"source", "Demo"}}), Json::array());
}

// A sleeve of a stock and the money-market line, from two positions exports:
// AAA 1000 at cost 1000 and 1000 in cash, then AAA 1100 after 9000 were paid
// into the cash line. The export gives cash no cost basis, so the import
// stores NULL and the next start's back-fill 0 with the approximate mark;
// either way the line counts its value as its cost, with no mark, so the
// return is the stock's +100 on 11000, not the deposit. Each way of reading
// gives that: the kept values, the member rows read inside an open transaction
// (nothing kept then), and the statement itself (a member row whose snapshot id is
// text leaves the work to it).
TEST(SleeveHistory, CashLinesCountTheirValueAsCostBasis) {
  const std::string header =
      "Account Name,Symbol,Description,Quantity,Last Price,Current Value,Cost Basis Total,"
      "Total Gain/Loss Dollar,Total Gain/Loss Percent\n";
  const std::string january = header +
                              "Z12345678,AAA,Alpha,10,100.00,\"$1,000.00\",\"$1,000.00\",$0.00,0.00%\n"
                              "Z12345678,MMKT**,Money Market,,,\"$1,000.00\",,,\n";
  const std::string february = header +
                               "Z12345678,AAA,Alpha,10,110.00,\"$1,100.00\",\"$1,000.00\",+$100.00,+10.00%\n"
                               "Z12345678,MMKT**,Money Market,,,\"$10,000.00\",,,\n";
  auto point = [](const char* date, double value, double cost) {
    return Json{{"snapshotDate", date},
                {"totalValue", value},
                {"totalCostBasis", cost},
                {"gainLossPercent", (value - cost) / cost * 100.0},
                {"isApproximate", 0}};
  };
  const Json expected = Json::array({point("2024-01-15", 2000, 2000), point("2024-02-15", 11100, 11000)});
  const char* stored_cash =
      "SELECT group_concat(COALESCE(cost_basis, 'NULL') || '/' || is_cost_basis_approximate, ' ') "
      "FROM holding_history WHERE symbol = 'MMKT**'";

  struct Case {
    const char* name;
    const char* extra;  // SQL written after the imports
    bool open_transaction;
  };
  const Case cases[] = {
      {"kept values", "", false},
      {"member rows", "", true},
      {"statement",
       "PRAGMA foreign_keys = OFF; INSERT INTO holding_history (snapshot_id, symbol, total_value) "
       "VALUES ('1x', 'AAA', 5); PRAGMA foreign_keys = ON;",
       false},
  };
  for (const Case& c : cases) {
    AppFixture app;
    for (const auto& [name, text, seconds] :
         {std::tuple{"jan.csv", january, 1705320000}, std::tuple{"feb.csv", february, 1707998400}}) {
      const auto path = app.write(name, text);
      wendle_test::set_mtime(path, seconds);
      app.reply("import_fidelity_csvs", {{"csvPaths", {path.string()}}});
    }
    app.reply("create_sleeve", {{"sleeveId", "cash-and-stock"}, {"name", "Mixed"}});
    for (const char* symbol : {"AAA", "MMKT**"})
      app.reply("add_symbol_to_sleeve", {{"sleeveId", "cash-and-stock"}, {"symbol", symbol}});
    exec(app, c.extra);
    auto performance = [&] {
      if (c.open_transaction) exec(app, "BEGIN;");
      Json points = app.reply("get_sleeve_performance_history", {{"sleeveId", "cash-and-stock"}});
      if (c.open_transaction) exec(app, "ROLLBACK;");
      return points;
    };
    auto stored = [&] {
      auto r = app.portfolio([&](portfolio_core::db::Connection& conn) {
        return conn.query_row(stored_cash,
                              [](const portfolio_core::db::Row& row) { return row.get<std::string>(0); });
      });
      return r ? *r : r.error().text();
    };
    EXPECT_EQ(stored(), "NULL/0 NULL/0") << c.name;
    EXPECT_EQ(performance(), expected) << c.name;
    EXPECT_EQ(performance(), expected) << c.name << ", asked again";
    app.restart();
    EXPECT_EQ(stored(), "0.0/1 0.0/1") << c.name << ", after a restart";
    EXPECT_EQ(performance(), expected) << c.name << ", after a restart";
  }
}

// The trades and the members' series are grouped and sorted outside SQLite;
// they must answer exactly what the statements answer. The fixture has equal
// dates across symbols and actions, rows entered out of order, and a group
// whose sum depends on the order of addition (0.1 + 0.2 + 0.3 in id order).
// A group of zero quantities, or of quantities whose sum overflows, reads an
// average of 0 either way; a quantity stored as text leaves the work to the
// statement, with its own result; so do a snapshot date stored as a number
// and a holding's snapshot id stored as text, and a holding whose snapshot
// is gone is left out, as the join leaves it out. Member rows lie next to
// each other and far apart.
TEST(SleeveHistory, TradesAndMemberSeriesMatchTheStatements) {
  const char* kTradesSql =
      "SELECT t.order_date, t.symbol, t.action_type, SUM(ABS(t.quantity)), "
      "SUM(ABS(t.quantity) * t.price) / SUM(ABS(t.quantity)), COUNT(*) FROM transactions t "
      "WHERE t.symbol IN (SELECT symbol FROM sleeve_symbols WHERE sleeve_id = ?1) "
      "GROUP BY t.order_date, t.symbol, t.action_type ORDER BY t.order_date";
  const char* kSymbolSql =
      "SELECT ps.snapshot_date, hh.symbol, hh.total_value FROM portfolio_snapshots ps "
      "JOIN holding_history hh ON hh.snapshot_id = ps.snapshot_id "
      "WHERE hh.symbol IN (SELECT symbol FROM sleeve_symbols WHERE sleeve_id = ?1) "
      "ORDER BY ps.snapshot_date, hh.symbol";
  const std::string kSeed =
      "INSERT INTO symbols (symbol, description) VALUES ('AAA', 'a'), ('BBB', 'b'), ('aaa', 'c'), ('CCC', "
      "'d');"
      "INSERT INTO sleeves (sleeve_id, name) VALUES ('s', 'S');"
      "INSERT INTO sleeve_symbols (sleeve_id, symbol) VALUES ('s', 'BBB'), ('s', 'aaa'), ('s', 'AAA');"
      "INSERT INTO portfolio_snapshots (snapshot_id, snapshot_date, total_value, in_market_value, "
      "ballast_value, num_holdings) VALUES (7, '2024-03-01', 1, 1, 0, 1), (3, '2024-01-01', 1, 1, 0, 1), "
      "(5, '2024-02-01', 1, 1, 0, 1);"
      "INSERT INTO holding_history (snapshot_id, symbol, total_value) VALUES (7, 'aaa', 1.5), (3, 'BBB', 2), "
      "(7, 'AAA', 3.25), (5, 'CCC', 9), (3, 'AAA', 4), (5, 'BBB', 0.1), (7, 'BBB', 5);"
      "INSERT INTO transactions (order_date, settlement_date, symbol, quantity, price, action_type, "
      "account_id) "
      "VALUES ('2024-02-01', 'x', 'BBB', -2, 10, 'SELL', 'Z1'), ('2024-02-01', 'x', 'AAA', 0.1, 3, 'BUY', "
      "'Z1'),"
      " ('2024-01-15', 'x', 'aaa', 1, 1, 'BUY', 'Z1'), ('2024-02-01', 'x', 'AAA', 0.2, 7, 'BUY', 'Z2'),"
      " ('2024-02-01', 'x', 'AAA', -1, 5, 'SELL', 'Z1'), ('2024-02-01', 'x', 'AAA', 0.3, 11, 'BUY', 'Z1'),"
      " ('2024-02-01', 'x', 'BBB', 4, 12, 'BUY', 'Z1'), ('2024-01-15', 'x', 'CCC', 9, 9, 'BUY', 'Z1'),"
      " ('2024-01-15', 'x', 'BBB', 3, 2, 'BUY', 'Z1');";
  // Member rows with many other symbols' rows between them, read apart.
  std::string kFarApart;
  for (int i = 0; i < 40; ++i)
    kFarApart +=
        "INSERT INTO transactions (order_date, settlement_date, symbol, quantity, price, action_type, "
        "account_id) VALUES ('2024-02-01', 'x', 'CCC', " +
        std::to_string(i + 1) +
        ", 1, 'BUY', 'Z1');"
        "INSERT INTO holding_history (snapshot_id, symbol, total_value) VALUES (" +
        std::to_string(100 + i) + ", 'CCC', 1);";
  kFarApart = "PRAGMA foreign_keys = OFF;" + kFarApart +
              "INSERT INTO transactions (order_date, settlement_date, symbol, quantity, price, action_type, "
              "account_id) VALUES ('2024-02-01', 'x', 'AAA', 0.7, 2, 'BUY', 'Z1'), "
              "('2024-01-15', 'x', 'BBB', 1, 3, 'BUY', 'Z2');"
              "INSERT INTO holding_history (snapshot_id, symbol, total_value) VALUES (5, 'aaa', 0.5), "
              "(5, 'AAA', 0.25); PRAGMA foreign_keys = ON;";
  struct Case {
    const char* name;
    const char* extra;  // written after the seed
  };
  const Case cases[] = {
      {"plain", ""},
      {"zero quantities",
       "INSERT INTO transactions (order_date, settlement_date, symbol, quantity, price, "
       "action_type, account_id) VALUES ('2024-03-03', 'x', 'AAA', 0, 5, 'BUY', 'Z1');"},
      // 1e308 + 1e308 is infinite, and so is the sum of 1e308 x 3 and 1e308 x 4.
      {"overflowing quantities",
       "INSERT INTO transactions (order_date, settlement_date, symbol, quantity, price, action_type, "
       "account_id) VALUES ('2024-03-04', 'x', 'BBB', 1e308, 3, 'BUY', 'Z1'), "
       "('2024-03-04', 'x', 'BBB', -1e308, 4, 'BUY', 'Z2');"},
      {"text quantity",
       "INSERT INTO transactions (order_date, settlement_date, symbol, quantity, price, "
       "action_type, account_id) VALUES ('2024-02-01', 'x', 'BBB', 'two', 5, 'BUY', 'Z2');"},
      {"holding of a gone snapshot",
       "PRAGMA foreign_keys = OFF; INSERT INTO holding_history (snapshot_id, "
       "symbol, total_value) VALUES (99, 'AAA', 8); PRAGMA foreign_keys = ON;"},
      {"snapshot id stored as text",
       "PRAGMA foreign_keys = OFF; INSERT INTO holding_history (snapshot_id, "
       "symbol, total_value) VALUES ('7x', 'CCC', 8), ('7x', 'aaa', 8);"
       "PRAGMA foreign_keys = ON;"},
      {"rows far apart", kFarApart.c_str()},
      {"rows scattered", "UPDATE holding_history SET id = id * 100 WHERE symbol IN ('AAA', 'BBB', 'aaa');"},
      {"date stored as a number",
       "INSERT INTO portfolio_snapshots (snapshot_id, snapshot_date, total_value, "
       "in_market_value, ballast_value, num_holdings) VALUES (9, 20230101, 1, 1, 0, 1);"
       "INSERT INTO holding_history (snapshot_id, symbol, total_value) "
       "VALUES (9, 'BBB', 6);"},
  };
  // Each case as it is first read, read again from what the connection keeps,
  // and written as a change after the seed's answers were given.
  struct Run {
    const Case& c;
    const char* when;
  };
  std::vector<Run> runs;
  for (const Case& c : cases)
    for (const char* when : {"cold", "warm", "changed"}) runs.push_back({c, when});
  std::unique_ptr<AppFixture> current;
  for (const Run& run : runs) {
    const Case& c = run.c;
    const std::string when = run.when;
    if (when == "cold") {
      current = std::make_unique<AppFixture>();
      exec(*current, kSeed + c.extra);
    } else if (when == "changed") {
      current = std::make_unique<AppFixture>();
      exec(*current, kSeed);
      ASSERT_TRUE(current->call("get_sleeve_transactions", {{"sleeveId", "s"}}).ok());
      ASSERT_TRUE(current->call("get_sleeve_symbol_history", {{"sleeveId", "s"}}).ok());
      exec(*current, c.extra);
    }
    AppFixture& app = *current;
    auto statement = [&](const char* sql) {
      return app.portfolio([&](portfolio_core::db::Connection& conn) {
        return conn.query_all(
            sql,
            [](const portfolio_core::db::Row& r) -> portfolio_core::db::DbResult<Json> {
              Json row = Json::array();
              for (int i = 0; i < r.column_count(); ++i) {
                if (r.is_null(i)) {
                  row.push_back(nullptr);
                } else if (auto whole = r.get<int64_t>(i)) {
                  row.push_back(*whole);
                } else if (auto text = r.get<std::string>(i)) {
                  row.push_back(*text);
                } else {
                  WENDLE_TRY_ASSIGN(double number, r.get<double>(i));
                  row.push_back(number);
                }
              }
              return row;
            },
            "s");
      });
    };
    auto trades = statement(kTradesSql);
    ASSERT_TRUE(trades) << c.name << " (" << when << ")";
    Answer reply = app.call("get_sleeve_transactions", {{"sleeveId", "s"}});
    ASSERT_TRUE(reply.ok()) << c.name << " (" << when << ")"
                            << ": " << reply.error();
    Json expected_trades = Json::array();
    for (const Json& row : *trades) {
      // SQLite divides by a zero sum to NULL; such a day's average reads 0,
      // as does one that is infinite.
      const Json average = row[4].is_number() && std::isfinite(row[4].get<double>()) ? row[4] : Json(0.0);
      expected_trades.push_back({{"order_date", row[0]},
                                 {"symbol", row[1]},
                                 {"action_type", row[2]},
                                 {"net_quantity", row[3]},
                                 {"weighted_avg_price", average},
                                 {"num_orders", row[5]}});
    }
    EXPECT_EQ(reply->dump(), expected_trades.dump()) << c.name << " (" << when << ")";
    auto members = statement(kSymbolSql);
    ASSERT_TRUE(members) << c.name << " (" << when << ")";
    bool has_number_date = false;
    for (const Json& row : *members) has_number_date = has_number_date || !row[0].is_string();
    if (has_number_date) {
      // The statement's rows carry a date that is not text, which the command refuses.
      Answer refused = app.call("get_sleeve_symbol_history", {{"sleeveId", "s"}});
      ASSERT_FALSE(refused.ok()) << c.name << " (" << when << ")";
      EXPECT_NE(refused.error().find("snapshot_date"), std::string::npos) << refused.error();
      continue;
    }
    Json expected = Json::array();
    for (const Json& row : *members)
      expected.push_back({{"snapshotDate", row[0]}, {"symbol", row[1]}, {"totalValue", row[2]}});
    EXPECT_EQ(app.reply("get_sleeve_symbol_history", {{"sleeveId", "s"}}).dump(), expected.dump())
        << c.name << " (" << when << ")";
  }
  // The order-dependent group, summed in id order as SQLite sums it.
  AppFixture app;
  exec(app, kSeed);
  const double in_id_order = (0.1 + 0.2) + 0.3;
  bool seen = false;
  for (const Json& t : app.reply("get_sleeve_transactions", {{"sleeveId", "s"}})) {
    if (t["symbol"] != "AAA" || t["action_type"] != "BUY") continue;
    EXPECT_EQ(t["net_quantity"].get<double>(), in_id_order);
    seen = true;
  }
  EXPECT_TRUE(seen);
}

}  // namespace
