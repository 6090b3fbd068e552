// Categories end to end: the name rules (trim, case-insensitive matching on
// both tables), delete refusals, renames (whole category texts only), symbol
// updates, the reset, and a category list that fails instead of ending early.
#include <gtest/gtest.h>

#include <string>

#include "sql_seed.h"
#include "support/app_fixture.h"

namespace {

using wendle_test::AppFixture;
using wendle_test::exec;
using wendle_test::Json;
using wendle_test::scalar;
using wendle_test::text;

// AAA is filed under Bonds, BBB under a type within Bonds, CCC has no
// category, DDD and EEE blank ones, FFF one with a leading tab.
constexpr const char* kSymbols =
    "INSERT INTO symbols (symbol, description, category) VALUES ('AAA', 'a', 'Bonds'), ('BBB', 'b', 'ETF - "
    "Bonds'),"
    " ('CCC', 'c', NULL), ('DDD', 'd', '   '), ('EEE', 'e', ''), ('FFF', 'f', char(9) || 'Tabbed');";

std::string category(AppFixture& app, const std::string& symbol) {
  return text(app, "SELECT category FROM symbols WHERE symbol = '" + symbol + "'");
}

TEST(Categories, CreateAndDelete) {
  AppFixture app;
  exec(app, kSymbols);
  EXPECT_EQ(app.reply("create_category", {{"name", "  Growth  "}}), Json::array({"Growth"}));
  EXPECT_EQ(app.reply("create_category", {{"name", "Tabbed"}}), Json::array({"Growth", "Tabbed"}));

  struct Case {
    const char* command;
    Json args;
    std::string error;
  };
  const Case cases[] = {
      {"create_category", {{"name", "growth"}}, "A category named 'growth' already exists."},
      {"create_category",
       {{"name", " bonds"}},
       "A category named 'bonds' already exists."},  // a symbol's text
      {"create_category", {{"name", "\u2003"}}, "Category name cannot be empty."},
      {"delete_category", {{"name", " "}}, "Category name cannot be empty."},
      {"delete_category",
       {{"name", "bonds"}},
       "Cannot delete 'bonds' \u2014 it still has 1 symbol. Move them first."},
      {"delete_category", {{"name", "Nope"}}, "Category 'Nope' not found."},
  };
  for (const Case& c : cases) EXPECT_EQ(app.error(c.command, c.args), c.error) << c.command << c.args.dump();

  exec(app, "UPDATE symbols SET category = ' BONDS ' WHERE symbol IN ('CCC', 'DDD')");
  EXPECT_EQ(app.error("delete_category", {{"name", "Bonds"}}),
            "Cannot delete 'Bonds' \u2014 it still has 3 symbols. Move them first.");
  EXPECT_EQ(app.reply("delete_category", {{"name", " GROWTH "}}), Json::array({"Tabbed"}));
  EXPECT_EQ(app.reply("list_categories"), Json::array({"Tabbed"}));
}

TEST(Categories, RenameMovesWholeCategoryTextsOnly) {
  AppFixture app;
  exec(app, kSymbols);
  exec(app, "INSERT INTO categories (name) VALUES ('bonds'), ('Cash'), ('Zeta'), ('alpha')");
  EXPECT_EQ(app.reply("list_categories"), Json::array({"Cash", "Zeta", "alpha", "bonds"}));  // byte order

  // A change of letter case never conflicts with itself.
  EXPECT_EQ(app.reply("rename_category", {{"oldCategory", "bonds"}, {"newCategory", " Bonds "}}),
            Json::array({"Bonds", "Cash", "Zeta", "alpha"}));
  EXPECT_EQ(category(app, "AAA"), "Bonds");

  EXPECT_EQ(app.error("rename_category", {{"oldCategory", "Bonds"}, {"newCategory", "cash"}}),
            "A category named 'cash' already exists.");
  EXPECT_EQ(app.error("rename_category", {{"oldCategory", "Zeta"}, {"newCategory", "etf - bonds"}}),
            "A category named 'etf - bonds' already exists.");
  EXPECT_EQ(app.error("rename_category", {{"oldCategory", "Bonds"}, {"newCategory", ""}}),
            "Category name cannot be empty.");

  // Renaming the main category leaves symbols filed under a type within it.
  EXPECT_EQ(app.reply("rename_category", {{"oldCategory", "Bonds"}, {"newCategory", "Fixed Income"}}),
            Json::array({"Cash", "Fixed Income", "Zeta", "alpha"}));
  EXPECT_EQ(category(app, "AAA"), "Fixed Income");
  EXPECT_EQ(category(app, "BBB"), "ETF - Bonds");

  // An empty old name moves blank categories, never NULL ones, and adds no
  // category row when none matched.
  EXPECT_EQ(app.reply("rename_category", {{"oldCategory", ""}, {"newCategory", "Misc"}}),
            Json::array({"Cash", "Fixed Income", "Zeta", "alpha"}));
  EXPECT_EQ(category(app, "DDD"), "Misc");
  EXPECT_EQ(category(app, "EEE"), "Misc");
  EXPECT_EQ(category(app, "CCC"), "<null>");
  // SQLite's TRIM removes spaces only: the tab keeps FFF out of the match.
  app.reply("rename_category", {{"oldCategory", "Tabbed"}, {"newCategory", "Other"}});
  EXPECT_EQ(category(app, "FFF"), "\tTabbed");
}

// A rename is one write: when replacing the name in the category list
// fails, the symbols keep their category, the list its old name, and the
// snapshot splits stay as they were.
TEST(Categories, ARenameThatFailsChangesNothing) {
  AppFixture app;
  exec(app, kSymbols);
  exec(app,
       "INSERT INTO categories (name) VALUES ('Bonds');"
       "INSERT INTO portfolio_snapshots (snapshot_date, total_value, in_market_value, ballast_value, "
       "num_holdings) VALUES ('2025-10-01', 500, 0, 500, 1);"
       "INSERT INTO holding_history (snapshot_id, symbol, total_value, category) VALUES (1, 'AAA', 500, "
       "'Bonds');");
  // Each failure comes after the symbols moved: the old name's removal or
  // the new name's insert.
  for (const char* refused : {"BEFORE DELETE ON categories", "BEFORE INSERT ON categories"}) {
    SCOPED_TRACE(refused);
    exec(app, std::string("CREATE TRIGGER refuse_list ") + refused +
                  " BEGIN SELECT RAISE(ABORT, 'list refused'); END;");
    EXPECT_NE(app.error("rename_category", {{"oldCategory", "Bonds"}, {"newCategory", "Growth"}})
                  .find("list refused"),
              std::string::npos);
    EXPECT_EQ(category(app, "AAA"), "Bonds");
    EXPECT_EQ(app.reply("list_categories"), Json::array({"Bonds"}));
    // AAA's 500 stays ballast: renamed to Growth it would have moved in-market.
    EXPECT_EQ(text(app, "SELECT in_market_value || '/' || ballast_value FROM portfolio_snapshots"),
              "0.0/500.0");
    exec(app, "DROP TRIGGER refuse_list");
  }
  // Without the trigger the rename goes through, the list included.
  EXPECT_EQ(app.reply("rename_category", {{"oldCategory", "Bonds"}, {"newCategory", "Growth"}}),
            Json::array({"Growth"}));
  EXPECT_EQ(category(app, "AAA"), "Growth");
  EXPECT_EQ(text(app, "SELECT in_market_value || '/' || ballast_value FROM portfolio_snapshots"),
            "500.0/0.0");
}

TEST(Categories, SymbolUpdatesAndReset) {
  AppFixture app;
  exec(app, kSymbols);
  struct Case {
    Json args;
    std::string reply;
  };
  const Case cases[] = {
      {{{"symbol", " AAA "}, {"newCategory", "  "}}, "Updated AAA category to ''"},
      {{{"symbol", "BBB"}, {"newCategory", " Anything at all "}},
       "Updated BBB category to 'Anything at all'"},
      {{{"symbol", "aaa"}, {"newCategory", "X"}}, "Symbol aaa not found"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(app.reply("update_symbol_category", c.args), c.reply) << c.args.dump();
  EXPECT_EQ(category(app, "AAA"), "");
  EXPECT_EQ(scalar(app, "SELECT COUNT(*) FROM categories"), 0);

  EXPECT_EQ(app.reply("reset_categories"), "Reset 5 symbol categories to NULL. Ready for re-enrichment.");
  EXPECT_EQ(app.reply("reset_categories"), "Reset 0 symbol categories to NULL. Ready for re-enrichment.");
}

TEST(Categories, ListSkipsNullNamesButFailsOnAFailingRow) {
  AppFixture app;
  exec(app, "DROP TABLE categories; CREATE VIEW categories AS SELECT NULL AS name UNION ALL SELECT 'A'");
  EXPECT_EQ(app.reply("list_categories"), Json::array({"A"}));
  // abs() of the smallest integer fails while stepping: the list must not
  // come back cut short as a success.
  exec(app,
       "DROP VIEW categories; CREATE VIEW categories AS SELECT 'A' AS name UNION ALL "
       "SELECT CAST(abs(-9223372036854775807 - 1) AS TEXT)");
  EXPECT_EQ(app.error("list_categories"), "database error: integer overflow");
}

// A check that cannot be read (here a category list whose reading fails)
// fails the rename instead of reading as "no conflict": nothing moves.
TEST(Categories, ARenameWhoseCheckFailsMovesNothing) {
  AppFixture app;
  exec(app, kSymbols);
  exec(app,
       "DROP TABLE categories; CREATE VIEW categories AS SELECT CAST(abs(-9223372036854775807 - 1) AS TEXT) "
       "AS name");
  EXPECT_EQ(app.error("rename_category", {{"oldCategory", "Bonds"}, {"newCategory", "Growth"}}),
            "database error: integer overflow");
  EXPECT_EQ(category(app, "AAA"), "Bonds");
}

}  // namespace
