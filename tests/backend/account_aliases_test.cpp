// Account aliases end to end: trimmed storage, upserts that keep created_at,
// removal by an empty name, the two input forms, and the account summary.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sql_seed.h"
#include "support/app_fixture.h"

namespace {

using wendle_test::AppFixture;
using wendle_test::exec;
using wendle_test::Json;
using wendle_test::scalar;
using wendle_test::text;

// What the per-account statements answer for list_account_id_summary.
Json summary_by_statements(AppFixture& app) {
  Json expected = Json::array();
  auto listed = app.portfolio([&](portfolio_core::db::Connection& c) -> portfolio_core::db::DbResult<bool> {
    WENDLE_TRY_ASSIGN(
        auto accounts,
        c.query_all("SELECT account_id, COUNT(*), MAX(order_date) AS last_date FROM transactions "
                    "WHERE account_id IS NOT NULL AND LENGTH(account_id) >= 4 AND account_id <> "
                    "'History' GROUP BY account_id ORDER BY last_date DESC",
                    [](const portfolio_core::db::Row& r) -> portfolio_core::db::DbResult<Json> {
                      WENDLE_TRY_ASSIGN(std::string id, r.get<std::string>(0));
                      WENDLE_TRY_ASSIGN(int64_t count, r.get<int64_t>(1));
                      WENDLE_TRY_ASSIGN(std::string last, r.get<std::string>(2));
                      return Json{{"account_id", id}, {"txn_count", count}, {"most_recent_date", last}};
                    }));
    for (Json& a : accounts) {
      WENDLE_TRY_ASSIGN(auto top, c.query_all(
                                      "SELECT symbol FROM transactions WHERE account_id = ?1 GROUP BY "
                                      "symbol ORDER BY COUNT(*) DESC LIMIT 5",
                                      [](const portfolio_core::db::Row& r) { return r.get<std::string>(0); },
                                      a["account_id"].get<std::string>()));
      a["top_symbols"] = top;
      expected.push_back(a);
    }
    return true;
  });
  EXPECT_TRUE(listed);
  return expected;
}

TEST(AccountAliases, SetClearAndList) {
  AppFixture app;
  EXPECT_EQ(app.reply("list_account_aliases"), Json::array());
  EXPECT_EQ(app.reply("set_account_alias", {{"input", {"  X0001 ", "  IRA  "}}}), Json(nullptr));
  Json list = app.reply("list_account_aliases");
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]["account_id"], "X0001");
  EXPECT_EQ(list[0]["display_name"], "IRA");
  EXPECT_TRUE(list[0]["created_at"].is_string());

  // The object form upserts: the name changes, created_at stays.
  exec(app,
       "UPDATE account_aliases SET created_at = '2000-01-01 00:00:00', updated_at = '2000-01-01 00:00:00'");
  app.reply("set_account_alias",
            {{"input", {{"account_id", "X0001"}, {"display_name", "Roth"}, {"extra", 1}}}});
  app.reply("set_account_alias", {{"input", {{"display_name", "Brokerage"}, {"account_id", "Z12345678"}}}});
  list = app.reply("list_account_aliases");
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0]["display_name"], "Brokerage");  // sorted by display name
  EXPECT_EQ(
      list[1].dump().find(R"("account_id":"X0001","display_name":"Roth","created_at":"2000-01-01 00:00:00")"),
      1u);
  EXPECT_NE(list[1]["updated_at"], "2000-01-01 00:00:00");

  // A padded id deletes nothing (only trimmed ids are stored); the exact one does.
  EXPECT_EQ(app.reply("delete_account_alias", {{"accountId", " X0001 "}}), Json(nullptr));
  EXPECT_EQ(scalar(app, "SELECT COUNT(*) FROM account_aliases"), 2);
  app.reply("delete_account_alias", {{"accountId", "X0001"}});
  EXPECT_EQ(scalar(app, "SELECT COUNT(*) FROM account_aliases"), 1);
  // A blank name removes the alias of the trimmed id, also when there is none.
  EXPECT_EQ(app.reply("set_account_alias", {{"input", {" Z12345678", " \t"}}}), Json(nullptr));
  EXPECT_EQ(app.reply("set_account_alias", {{"input", {"NOPE1", ""}}}), Json(nullptr));
  EXPECT_EQ(scalar(app, "SELECT COUNT(*) FROM account_aliases"), 0);

  const std::string prefix = "invalid args `input` for command `set_account_alias`: ";
  struct Case {
    Json args;
    std::string error;
  };
  const Case cases[] = {
      // The id check comes before any database access, the demo refusal included.
      {{{"input", {"  ", "x"}}, {"source", "Demo"}}, "account_id required"},
      {{{"input", {{"account_id", "\u00A0"}, {"display_name", "x"}}}}, "account_id required"},
      {{{"input", {"X0001", "IRA"}}, {"source", "Demo"}}, "demo portfolio is read-only"},
      {{{"input", {"X0001"}}},
       prefix + "invalid length 1, expected struct SetAccountAliasInput with 2 elements"},
      {{{"input", {"X0001", "IRA", "extra"}}}, prefix + "invalid length 3, expected fewer elements in array"},
      {{{"input", {{"display_name", "IRA"}}}}, prefix + "missing field `account_id`"},
      {{{"input", {{"account_id", 7}, {"display_name", "IRA"}}}},
       prefix + "invalid type: integer `7`, expected a string"},
      {{{"input", "X0001"}}, prefix + "invalid type: string \"X0001\", expected struct SetAccountAliasInput"},
  };
  for (const Case& c : cases) EXPECT_EQ(app.error("set_account_alias", c.args), c.error) << c.args.dump();
  EXPECT_EQ(scalar(app, "SELECT COUNT(*) FROM account_aliases"), 0);
}

TEST(AccountAliases, AccountIdSummary) {
  AppFixture app;
  EXPECT_EQ(app.reply("list_account_id_summary"), Json::array());
  std::string sql =
      "INSERT INTO symbols (symbol, description) VALUES ('S0', 'x');"
      "INSERT INTO transactions (order_date, settlement_date, symbol, quantity, price, action_type, "
      "account_id) "
      "VALUES ";
  // X0001 trades 7 symbols, S<i> i+1 times (S6 most); Z12345678 has the
  // newest trade; "ABC" is too short and "History" is no account.
  int n = 0;
  for (int i = 0; i < 7; ++i) {
    for (int k = 0; k <= i; ++k) {
      sql += std::string(n++ ? "," : "") + "('2024-01-0" + std::to_string(k + 1) + "', '2024-01-10', 'S" +
             std::to_string(i) + "', 1, " + std::to_string(k + 1) + ", 'BUY', 'X0001')";
    }
  }
  sql +=
      ",('2024-05-01', '2024-05-03', 'AAA', 1, 1, 'BUY', 'Z12345678'),"
      "('2024-04-01', '2024-04-03', 'BBB', 1, 1, 'BUY', 'Z12345678'),"
      "('2024-04-02', '2024-04-03', 'BBB', 1, 2, 'BUY', 'Z12345678'),"
      "('2024-06-01', '2024-06-03', 'AAA', 1, 1, 'BUY', 'ABC'),"
      "('2024-06-01', '2024-06-03', 'AAA', 1, 1, 'BUY', 'History');";
  exec(app, sql);

  EXPECT_EQ(
      app.reply("list_account_id_summary").dump(),
      R"([{"account_id":"Z12345678","txn_count":3,"most_recent_date":"2024-05-01","top_symbols":["BBB","AAA"]},)"
      R"({"account_id":"X0001","txn_count":28,"most_recent_date":"2024-01-07",)"
      R"("top_symbols":["S6","S5","S4","S3","S2"]}])");
}

// The summary is read in one pass over the table; it must answer what the
// per-account statements answer, ties included: equal newest dates, equal
// counts around the fifth place, symbols that differ only in case, and an
// account id whose length in characters differs from its length in bytes.
TEST(AccountAliases, AccountIdSummaryMatchesThePerAccountStatements) {
  AppFixture app;
  std::string sql =
      "INSERT INTO transactions (order_date, settlement_date, symbol, quantity, price, action_type, "
      "account_id) VALUES ";
  int n = 0;
  auto trade = [&](const std::string& date, const std::string& symbol, const std::string& account) {
    if (n++) sql += ",";
    sql += "('" + date + "', '2024-09-09', '" + symbol + "', 1, " + std::to_string(n) + ", 'BUY', '" +
           account + "')";
  };
  // ZB00 and ZA00 share their newest date; ZA00 has eight symbols with two
  // trades each and one with three, entered out of order.
  for (const char* symbol : {"MMM", "bbb", "CCC", "AAA", "ZZZ", "BBB", "KKK", "aaa"}) {
    trade("2024-03-01", symbol, "ZA00");
    trade("2024-03-02", symbol, "ZA00");
  }
  for (int i = 0; i < 3; ++i) trade("2024-02-0" + std::to_string(i + 1), "QQQ", "ZA00");
  trade("2024-03-05", "AAA", "ZB00");
  trade("2024-03-05", "BBB", "ZB00");
  trade("2024-01-01", "AAA",
        "\xC3\x84"
        "BC");  // three characters, four bytes: too short
  trade("2024-01-01", "AAA",
        "\xC3\x84"
        "BCD");  // four characters
  trade("2024-03-05", "CCC", "ZA00");
  trade("2023-12-31", "AAA", "ZC00");
  exec(app, sql + ";");

  Json expected = summary_by_statements(app);
  ASSERT_EQ(expected.size(), 4u);
  EXPECT_EQ(app.reply("list_account_id_summary").dump(), expected.dump());
}

// Account ids and symbols of every length around 4, 8 and 16 bytes, some
// differing only in their last byte or in a zero byte, many more symbols
// than the first table holds, and counts that tie: the one-pass summary
// must still answer what the statements answer.
TEST(AccountAliases, AccountIdSummaryMatchesTheStatementsForTextsOfEveryLength) {
  AppFixture app;
  std::vector<std::string> accounts;
  for (size_t length : {4u, 7u, 8u, 9u, 15u, 16u, 17u, 24u}) {
    accounts.push_back(std::string(length - 1, 'Z') + "1");
    accounts.push_back(std::string(length - 1, 'Z') + "2");
  }
  std::vector<std::string> symbols;
  for (int i = 0; i < 700; ++i) {
    const std::string digits = std::to_string(i);
    symbols.push_back(std::string(static_cast<size_t>(i % 19), 'S') + digits);
  }
  std::string sql;
  int n = 0;
  for (size_t a = 0; a < accounts.size(); ++a) {
    std::string rows;
    for (size_t s = 0; s < symbols.size(); ++s) {
      // Counts 1..4 by symbol and account, so ties reach past the fifth place.
      const size_t count = 1 + (s * 7 + a) % 4;
      for (size_t k = 0; k < count; ++k) {
        if (!rows.empty()) rows += ",";
        rows += "('2024-0" + std::to_string(1 + (s + k) % 9) + "-1" + std::to_string(a % 10) +
                "', '2024-09-09', '" + symbols[s] + "', 1, " + std::to_string(++n) + ", 'BUY', '" +
                accounts[a] + "')";
      }
    }
    sql +=
        "INSERT INTO transactions (order_date, settlement_date, symbol, quantity, price, action_type, "
        "account_id) VALUES " +
        rows + ";";
  }
  // Ids with a zero byte: the same bytes as a shorter id, then a zero.
  sql +=
      "INSERT INTO transactions (order_date, settlement_date, symbol, quantity, price, action_type, "
      "account_id) "
      "VALUES ('2024-10-01', '2024-10-03', 'S1', 1, 1, 'BUY', 'ZZZ1' || char(0)), "
      "('2024-10-02', '2024-10-04', 'S1' || char(0), 1, 1, 'BUY', 'ZZZ1');";
  exec(app, sql);
  Json expected = summary_by_statements(app);
  ASSERT_EQ(expected.size(), accounts.size() + 1);
  EXPECT_EQ(app.reply("list_account_id_summary").dump(), expected.dump());
}

// An account or a symbol stored as a blob stops the one-pass summary in the
// middle of its scan; the statements then run and fail on it, as they fail
// alone.
TEST(AccountAliases, AccountIdSummaryWithAnAccountOrSymbolThatIsNotText) {
  struct Case {
    const char* row;
    const char* error;
  };
  const Case cases[] = {
      {"('2024-01-03', '2024-01-05', CAST('BBB' AS BLOB), 1, 2, 'BUY', 'ZA00')",
       "database error: Invalid column type Blob at index: 0, name: symbol"},
      {"('2024-01-03', '2024-01-05', 'BBB', 1, 2, 'BUY', CAST('ZB00' AS BLOB))",
       "database error: Invalid column type Blob at index: 0, name: account_id"},
  };
  for (const Case& c : cases) {
    AppFixture app;
    exec(app,
         std::string(
             "INSERT INTO transactions (order_date, settlement_date, symbol, quantity, price, action_type, "
             "account_id) VALUES ('2024-01-02', '2024-01-04', 'AAA', 1, 1, 'BUY', 'ZA00'), ") +
             c.row + ", ('2024-01-04', '2024-01-06', 'CCC', 1, 3, 'BUY', 'ZC00');");
    EXPECT_EQ(app.error("list_account_id_summary"), c.error) << c.row;
  }
}

// A date stored as a blob sorts above every text date, so it is the newest
// date of its account: the summary then fails as the statements fail, and
// only for an account that is listed.
TEST(AccountAliases, AccountIdSummaryWithADateThatIsNotText) {
  AppFixture app;
  exec(app,
       "INSERT INTO transactions (order_date, settlement_date, symbol, quantity, price, action_type, "
       "account_id) "
       "VALUES ('2024-01-02', '2024-01-04', 'AAA', 1, 1, 'BUY', 'ZA00'), "
       "('2023-05-02', '2023-05-04', 'BBB', 1, 1, 'BUY', 'ZB00'), "
       "(CAST('2025-01-01' AS BLOB), '2025-01-03', 'AAA', 1, 1, 'BUY', 'History');");
  EXPECT_EQ(app.reply("list_account_id_summary").dump(),
            R"([{"account_id":"ZA00","txn_count":1,"most_recent_date":"2024-01-02","top_symbols":["AAA"]},)"
            R"({"account_id":"ZB00","txn_count":1,"most_recent_date":"2023-05-02","top_symbols":["BBB"]}])");
  exec(app,
       "INSERT INTO transactions (order_date, settlement_date, symbol, quantity, price, action_type, "
       "account_id) "
       "VALUES (CAST('2020-01-01' AS BLOB), '2020-01-03', 'CCC', 1, 1, 'BUY', 'ZB00');");
  EXPECT_NE(app.error("list_account_id_summary").find("Blob"), std::string::npos);
}

}  // namespace

// Ties are broken in the statements themselves, so one more index, which
// changes the order SQLite meets equal rows in, changes neither the
// statements' answer nor the one-pass answer: equal dates by account id,
// equal counts the later symbol first.
TEST(AccountAliases, AccountIdSummaryTiesDoNotDependOnThePlan) {
  std::string seed =
      "CREATE INDEX test_by_account_symbol ON transactions(account_id, symbol);"
      "CREATE INDEX test_by_account_descending ON transactions(account_id DESC);"
      "INSERT INTO transactions (order_date, settlement_date, symbol, quantity, price, action_type, "
      "account_id) "
      "VALUES ";
  int n = 0;
  for (const char* account : {"ZB00", "ZC00", "ZA00"})
    for (const char* symbol : {"AAA", "CCC", "BBB", "EEE", "DDD", "FFF", "GGG"}) {
      if (n++) seed += ",";
      seed += std::string("('2024-03-05', '2024-03-07', '") + symbol + "', 1, " + std::to_string(n) +
              ", 'BUY', '" + account + "')";
    }
  struct Case {
    const char* reader;
    const char* extra;
  };
  const Case cases[] = {
      {"one pass", ""},
      // A symbol that is not text, of an account too short to be listed:
      // the one-pass reader gives way and the statements answer.
      {"statements",
       "INSERT INTO transactions (order_date, settlement_date, symbol, quantity, price, action_type, "
       "account_id) "
       "VALUES ('2024-01-01', '2024-01-03', CAST('QQQ' AS BLOB), 1, 1, 'BUY', 'Z12');"},
  };
  const std::string top = R"("top_symbols":["GGG","FFF","EEE","DDD","CCC"]})";
  const std::string expected =
      R"([{"account_id":"ZA00","txn_count":7,"most_recent_date":"2024-03-05",)" + top +
      R"(,{"account_id":"ZB00","txn_count":7,"most_recent_date":"2024-03-05",)" + top +
      R"(,{"account_id":"ZC00","txn_count":7,"most_recent_date":"2024-03-05",)" + top + "]";
  for (const Case& c : cases) {
    AppFixture app;
    exec(app, seed + ";" + c.extra);
    EXPECT_EQ(app.reply("list_account_id_summary").dump(), expected) << c.reader;
  }
}
