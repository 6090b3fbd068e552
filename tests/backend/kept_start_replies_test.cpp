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
#include "kept_reply_cases.h"
#include "sql_seed.h"
#include "support/app_fixture.h"

namespace {

using portfolio_core::db::Connection;
using wendle_finance_lib::write_json;
using wendle_finance_lib::db::ConnectionManager;
using wendle_test::AppFixture;
using wendle_test::back_up;
using wendle_test::exec;
using wendle_test::expect_kept_replies;
using wendle_test::Json;
using wendle_test::KeptCase;
using wendle_test::LoadPair;
using wendle_test::restore;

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
    "account_id, amount, description, transaction_type) "
    "VALUES ('2024-03-01', '2024-03-04', 'AAA', 1, 10, 'BUY', 'Z1111', -10, 'B', 'Cash'), "
    "('2024-03-02', '2024-03-05', 'BBB', 2, 5, 'BUY', 'Z1111', -10, 'B', 'Cash'), "
    "('2024-03-03', '2024-03-06', 'AAA', 1, 11, 'SELL', 'Z2222', 11, 'S', 'Cash'), "
    "('2024-03-04', '2024-03-07', 'BBB', 1, 6, 'BUY', 'Z12', -6, 'B', 'Cash');";

// The two replies, as the application sends them.
std::string replies(ConnectionManager& m) {
  // The export's text is taken as it was written and the summary is dumped from its tree; an error
  // becomes a line of its own, so every outcome is a string that can be compared between
  // applications.
  auto text = wendle_finance_lib::commands::exports::export_portfolio_json(m, std::nullopt);
  auto summary = wendle_finance_lib::commands::account_aliases::list_account_id_summary(m, std::nullopt);
  return (text ? text->text : "error: " + text.error().display()) + "\n" +
         (summary ? Json(*summary).dump() : "error: " + summary.error().display());
}

// Reads made for the export and for the summary.
LoadPair loads(AppFixture& app) {
  // The two counters are read on the portfolio connection; the cases compare only their
  // differences, not their absolute values.
  return app.portfolio([](Connection& c) {
    return LoadPair{portfolio_core::exports::portfolio::export_text_loads(c),
                    wendle_finance_lib::commands::account_aliases::summary_loads(c)};
  });
}

// Each case runs on a fresh application seeded with kSeed; its pair is the export reads and the
// summary reads the change costs, and its flag says whether the replies differ after it.
TEST(KeptStartReplies, WarmRepliesFollowEveryChange) {
  // Both helpers capture the SQL text or the command name and arguments by value, so the changes
  // they return outlive the helper call.
  auto sql = [](std::string text) { return [text](AppFixture& app) { exec(app, text); }; };
  auto command = [](std::string name, Json args) {
    return [name, args](AppFixture& app) { app.reply(name, args); };
  };
  // Changes to holdings, symbols or market data cost one export read and no summary read, and
  // changes to transactions cost the reverse; alias and sleeve writes cost neither.
  const KeptCase<LoadPair> cases[] = {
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
         // A second connection writes behind the application's back, and each kept reply must
         // still notice it and read once.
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
         // The seed is backed up, then a changed state is answered, then the backup is restored;
         // answering both states costs two reads of each reply, and the final replies equal the
         // seed's, so the case does not show.
         const std::string backup_file = back_up(app);
         exec(app, "UPDATE holdings SET current_value = 1; DELETE FROM transactions WHERE price = 5;");
         const std::string changed = replies(app.conn());
         restore(app, backup_file);
         EXPECT_NE(replies(app.conn()), changed);
       }},
  };
  // The first two asks cost one read each, because the second ask is answered from what was kept.
  expect_kept_replies<LoadPair>(kSeed, {replies, loads, {1, 1}}, cases);
}

// Within a transaction the caller opened, the export must see the uncommitted update, and after
// the rollback the replies must be the seed's again.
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
  // Three export reads means the ask before, the one inside the transaction and the one after the
  // rollback each read the tables, so nothing read inside the transaction was kept.
  EXPECT_EQ(loads(app).first, 3u);
}

}  // namespace
