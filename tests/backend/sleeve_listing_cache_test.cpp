// The sleeve listing answered from the connection's copy of the symbol sums:
// after each way `symbols` and `holdings` can change, a warm application
// answers what a newly opened one answers, and it adds the holdings up again
// only then; the sleeve writes themselves keep the copy. Inside a
// transaction of the caller's the copy is not used.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "commands/sleeves.h"
#include "csv_fixtures.h"
#include "db/connection.h"
#include "export/listed_sums.h"
#include "export/sleeves.h"
#include "kept_reply_cases.h"
#include "sql_seed.h"
#include "support/app_fixture.h"

namespace {

namespace listed_sums = portfolio_core::exports::listed_sums;
using portfolio_core::db::Connection;
using wendle_finance_lib::db::ConnectionManager;
using wendle_test::AppFixture;
using wendle_test::back_up;
using wendle_test::exec;
using wendle_test::expect_kept_replies;
using wendle_test::Json;
using wendle_test::KeptCase;
using wendle_test::newly_opened;
using wendle_test::restore;

// Sleeve "s" holds AAA (three rows whose sum depends on their order) and
// BBB, "t" holds CCC, which nobody holds; DDD is held and in no sleeve.
constexpr const char* kSeed =
    "INSERT INTO symbols (symbol, description) VALUES ('AAA', 'a'), ('BBB', 'b'), ('CCC', 'c'), ('DDD', 'd');"
    "INSERT INTO holdings (symbol, account_name, quantity, current_value, cost_basis) VALUES "
    "('AAA', 'Z1', 1, 1e16, 1), ('BBB', 'Z1', 1, 0.1, NULL), ('AAA', 'Z2', 1, 1, 0.1), "
    "('DDD', 'Z1', 1, 0.2, 0.2), ('AAA', 'Z3', 1, 1, 0.3);"
    "INSERT INTO sleeves (sleeve_id, name, display_order) VALUES ('s', 'S', 0), ('t', 'T', 0);"
    "INSERT INTO sleeve_symbols (sleeve_id, symbol) VALUES ('s', 'BBB'), ('s', 'AAA'), ('t', 'CCC');";

std::string listing(ConnectionManager& m) {
  auto r = wendle_finance_lib::commands::sleeves::get_sleeves(m, std::nullopt);
  return r ? r->text : "error: " + r.error().display();
}

uint64_t loads(AppFixture& app) {
  return app.portfolio([](Connection& c) { return listed_sums::loads(c); });
}

TEST(SleeveListingCache, WarmListingFollowsEveryChange) {
  auto sql = [](std::string text) { return [text](AppFixture& app) { exec(app, text); }; };
  // A sleeve write, whose own reply must already be the listing afterwards.
  auto write = [](std::string name, Json args) {
    return [name, args](AppFixture& app) {
      auto answered = app.call_unparsed(name, args);
      ASSERT_TRUE(answered) << name << ": " << answered.error();
      EXPECT_EQ(wendle_finance_lib::write_json(*answered), newly_opened(app, listing)) << name;
    };
  };
  const KeptCase<uint64_t> cases[] = {
      {"nothing", 0, false, [](AppFixture&) {}},
      {"a sleeve created", 0, true, write("create_sleeve", {{"sleeveId", "u"}, {"name", "U"}})},
      {"a sleeve renamed", 0, true,
       write("update_sleeve", {{"sleeveId", "s"}, {"name", "A"}, {"role", "r"}})},
      {"the sleeves reordered", 0, true, write("reorder_sleeves", {{"sleeveIds", {"t", "s"}}})},
      {"a member added", 0, true, write("add_symbol_to_sleeve", {{"sleeveId", "t"}, {"symbol", "DDD"}})},
      {"a member moved", 0, true, write("add_symbol_to_sleeve", {{"sleeveId", "t"}, {"symbol", "AAA"}})},
      {"a member removed", 0, true,
       write("remove_symbol_from_sleeve", {{"sleeveId", "s"}, {"symbol", "BBB"}})},
      {"a sleeve deleted", 0, true, write("delete_sleeve", {{"sleeveId", "s"}})},
      {"a value updated", 1, true, sql("UPDATE holdings SET current_value = 2 WHERE symbol = 'BBB'")},
      {"a cost basis cleared", 1, true, sql("UPDATE holdings SET cost_basis = NULL WHERE symbol = 'AAA'")},
      {"a holding added", 1, true,
       sql("INSERT INTO holdings (symbol, account_name, quantity, current_value) VALUES ('CCC', 'Z1', 1, "
           "5)")},
      {"every holding deleted", 1, true, sql("DELETE FROM holdings")},
      {"a value stored as text", 1, true,
       sql("UPDATE holdings SET cost_basis = 'n/a' WHERE account_name = 'Z2'")},
      {"a positions import", 1, true,
       [](AppFixture& app) {
         const auto file = app.write("positions.csv", wendle_test::kPositionsCsv);
         app.reply("import_fidelity_csvs", {{"csvPaths", {file.string()}}});
       }},
      {"a category changed", 1, false,
       [](AppFixture& app) {
         app.reply("update_symbol_category", {{"symbol", "AAA"}, {"newCategory", "Equity"}});
       }},
      {"a member's symbol deleted", 1, true, sql("DELETE FROM symbols WHERE symbol = 'CCC'")},
      {"a write rolled back", 1, false, sql("BEGIN; UPDATE holdings SET current_value = 99; ROLLBACK;")},
      {"a new column", 1, false, sql("ALTER TABLE holdings ADD COLUMN note TEXT")},
      {"another connection's write", 1, true,
       [](AppFixture& app) {
         auto other = portfolio_core::db::open_connection(app.portfolio_path().string());
         ASSERT_TRUE(other);
         exec(*other, "UPDATE holdings SET current_value = 42 WHERE symbol = 'BBB'");
       }},
      // Restored over a changed state that was listed: back to the seed's listing.
      {"a restore", 2, false,
       [](AppFixture& app) {
         const std::string backup_file = back_up(app);
         exec(app, "UPDATE holdings SET current_value = 1; DELETE FROM symbols WHERE symbol = 'CCC';");
         const std::string changed = listing(app.conn());
         restore(app, backup_file);
         EXPECT_NE(listing(app.conn()), changed);
       }},
  };
  expect_kept_replies<uint64_t>(kSeed, {listing, loads, 1}, cases);
}

TEST(SleeveListingCache, NotUsedInsideTheCallersTransaction) {
  AppFixture app;
  exec(app, kSeed);
  const std::string before = listing(app.conn());
  app.portfolio([&](Connection& c) {
    exec(c,
         "BEGIN; INSERT INTO holdings (symbol, account_name, quantity, current_value) VALUES "
         "('CCC', 'Z9', 1, 1000);");
    auto inside = portfolio_core::exports::sleeves::load_all(c);
    ASSERT_TRUE(inside);
    const std::string text = portfolio_core::exports::sleeves::to_json_text(*inside).text;
    EXPECT_NE(text, before);  // the uncommitted value counts
    EXPECT_NE(text.find("\"totalValue\":1000"), std::string::npos) << text;
    exec(c, "ROLLBACK;");
  });
  EXPECT_EQ(listing(app.conn()), before);
  EXPECT_EQ(loads(app), 3u);
}

}  // namespace
