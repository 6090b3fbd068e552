// The portfolio export and the account summary answered from what the
// connection kept: after each way their tables can change, a warm
// application answers what a newly opened one answers, and it reads the
// tables again only then. Writes to other tables keep both.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "commands/account_aliases.h"
#include "commands/export.h"
#include "csv_fixtures.h"
#include "db/connection.h"
#include "export/portfolio.h"
#include "sql_seed.h"
#include "support/app_fixture.h"

namespace {

using portfolio_core::db::Connection;
using wendle_finance_lib::write_json;
using wendle_finance_lib::db::ConnectionManager;
using wendle_test::AppFixture;
using wendle_test::exec;
using wendle_test::Json;

// AAA is held in two accounts (values whose sum depends on their order),
// BBB in one, CCC by nobody; the trades cover two accounts, one of them with
// an id too short to be listed.
constexpr const char* kSeed =
    "INSERT INTO symbols (symbol, description, category) VALUES ('AAA', 'a', 'Equity'), ('BBB', 'b', NULL), "
    "('CCC', 'c', NULL);"
    "INSERT INTO holdings (symbol, account_name, quantity, current_value, cost_basis, last_price) VALUES "
    "('AAA', 'Z1', 1, 1e16, 1, 10), ('BBB', 'Z1', 2, 0.1, NULL, NULL), ('AAA', 'Z2', 3, 1, 0.1, 10.5);"
    "INSERT INTO market_data (symbol, current_price, trailing_yield) VALUES ('AAA', 10.5, 2.5);"
    "INSERT INTO transactions (order_date, settlement_date, symbol, quantity, price, action_type, "
    "account_id) "
    "VALUES ('2024-03-01', '2024-03-04', 'AAA', 1, 10, 'BUY', 'Z1111'), "
    "('2024-03-02', '2024-03-05', 'BBB', 2, 5, 'BUY', 'Z1111'), "
    "('2024-03-03', '2024-03-06', 'AAA', 1, 11, 'SELL', 'Z2222'), "
    "('2024-03-04', '2024-03-07', 'BBB', 1, 6, 'BUY', 'Z12');";

// The two replies, as the application sends them.
std::string replies(ConnectionManager& m) {
  auto text = wendle_finance_lib::commands::exports::export_portfolio_json(m, std::nullopt);
  auto summary = wendle_finance_lib::commands::account_aliases::list_account_id_summary(m, std::nullopt);
  return (text ? text->text : "error: " + text.error().display()) + "\n" +
         (summary ? Json(*summary).dump() : "error: " + summary.error().display());
}

std::string newly_opened(AppFixture& app) {
  auto fresh = app.open_again();
  return fresh ? replies(*fresh) : "cannot open";
}

struct Loads {
  uint64_t exported = 0, summarised = 0;
  bool operator==(const Loads&) const = default;
};

Loads loads(AppFixture& app) {
  return app.portfolio([](Connection& c) {
    return Loads{portfolio_core::exports::portfolio::export_text_loads(c),
                 wendle_finance_lib::commands::account_aliases::summary_loads(c)};
  });
}

Loads operator-(const Loads& l, const Loads& r) {
  return {l.exported - r.exported, l.summarised - r.summarised};
}

std::ostream& operator<<(std::ostream& out, const Loads& l) {
  return out << "{export " << l.exported << ", summary " << l.summarised << "}";
}

TEST(KeptStartReplies, WarmRepliesFollowEveryChange) {
  struct Case {
    const char* name;
    Loads loads;  // reads of the tables the change costs
    bool shows;   // a reply differs afterwards
    std::function<void(AppFixture&)> change;
  };
  auto sql = [](std::string text) { return [text](AppFixture& app) { exec(app, text); }; };
  auto command = [](std::string name, Json args) {
    return [name, args](AppFixture& app) { app.reply(name, args); };
  };
  const Case cases[] = {
      {"nothing", {0, 0}, false, [](AppFixture&) {}},
      {"an account named",
       {0, 0},
       false,
       command("set_account_alias", {{"input", {{"account_id", "Z1111"}, {"display_name", "Main"}}}})},
      {"a sleeve created", {0, 0}, false, command("create_sleeve", {{"sleeveId", "u"}, {"name", "U"}})},
      {"a category changed",
       {1, 0},
       true,
       command("update_symbol_category", {{"symbol", "BBB"}, {"newCategory", "Bonds"}})},
      {"a holding's value", {1, 0}, true, sql("UPDATE holdings SET current_value = 2 WHERE symbol = 'BBB'")},
      {"a price", {1, 0}, true, sql("UPDATE market_data SET current_price = 11")},
      {"a yield stored",
       {1, 0},
       true,
       sql("INSERT INTO market_data (symbol, yield_30_day_sec) VALUES ('BBB', 4.0)")},
      {"a description", {1, 0}, true, sql("UPDATE symbols SET description = 'bee' WHERE symbol = 'BBB'")},
      {"every holding deleted", {1, 0}, true, sql("DELETE FROM holdings")},
      {"a value stored as text",
       {1, 0},
       true,
       sql("UPDATE holdings SET cost_basis = 'n/a' WHERE account_name = 'Z2'")},
      {"a positions import",
       {1, 0},
       true,
       [](AppFixture& app) {
         const auto file = app.write("positions.csv", wendle_test::kPositionsCsv);
         app.reply("import_fidelity_csvs", {{"csvPaths", {file.string()}}});
       }},
      {"a history import",
       {0, 1},
       true,
       [](AppFixture& app) {
         const auto file = app.write("History_for_Account_Z12345678.csv", wendle_test::kHistoryCsv);
         app.reply("import_transaction_csvs", {{"csvPaths", {file.string()}}});
       }},
      {"a trade's account",
       {0, 1},
       true,
       sql("UPDATE transactions SET account_id = 'Z3333' WHERE price = 6")},
      {"every trade deleted", {0, 1}, true, sql("DELETE FROM transactions")},
      {"an account stored as bytes",
       {0, 1},
       true,
       sql("UPDATE transactions SET account_id = X'5A33333333' WHERE price = 11")},
      {"a write rolled back",
       {1, 1},
       false,
       sql("BEGIN; UPDATE holdings SET current_value = 99; UPDATE transactions SET account_id = 'Q9999'; "
           "ROLLBACK;")},
      {"a new column", {1, 1}, false, sql("ALTER TABLE market_data ADD COLUMN note TEXT")},
      {"another connection's write",
       {1, 1},
       true,
       [](AppFixture& app) {
         auto other = portfolio_core::db::open_connection(app.portfolio_path().string());
         ASSERT_TRUE(other);
         exec(*other,
              "UPDATE market_data SET trailing_yield = 3.5; DELETE FROM transactions WHERE price = 10;");
       }},
      // Restored over a changed state that was answered: back to the seed's replies.
      {"a restore",
       {2, 2},
       false,
       [](AppFixture& app) {
         const std::string backed_up =
             app.reply("backup_database", {{"backupPath", app.root().string()}}).get<std::string>();
         exec(app, "UPDATE holdings SET current_value = 1; DELETE FROM transactions WHERE price = 5;");
         const std::string changed = replies(app.conn());
         app.reply("restore_database", {{"backupFilePath", backed_up.substr(backed_up.find(": ") + 2)}});
         EXPECT_NE(replies(app.conn()), changed);
       }},
  };
  for (const Case& c : cases) {
    AppFixture app;
    exec(app, kSeed);
    const std::string before = replies(app.conn());
    ASSERT_EQ(before, newly_opened(app)) << c.name;
    ASSERT_EQ(replies(app.conn()), before) << c.name;
    const Loads warm = loads(app);
    EXPECT_EQ(warm, (Loads{1, 1})) << c.name;
    c.change(app);
    const std::string after = replies(app.conn());
    EXPECT_EQ(after, newly_opened(app)) << c.name;
    EXPECT_EQ(after != before, c.shows) << c.name << "\n" << after;
    EXPECT_EQ(loads(app) - warm, c.loads) << c.name;
    EXPECT_EQ(replies(app.conn()), after) << c.name;
    EXPECT_EQ(loads(app) - warm, c.loads) << c.name << ": kept once read again";
  }
}

TEST(KeptStartReplies, NotKeptInsideTheCallersTransaction) {
  AppFixture app;
  exec(app, kSeed);
  const std::string before = replies(app.conn());
  app.portfolio([&](Connection& c) {
    exec(c, "BEGIN; UPDATE holdings SET current_value = 1000 WHERE symbol = 'BBB';");
    auto inside = portfolio_core::exports::portfolio::export_portfolio_text(c);
    ASSERT_TRUE(inside);
    EXPECT_NE(inside->text.find("\"totalValue\":1000.0"), std::string::npos) << inside->text;
    exec(c, "ROLLBACK;");
  });
  EXPECT_EQ(replies(app.conn()), before);
  EXPECT_EQ(loads(app).exported, 3u);
}

}  // namespace
