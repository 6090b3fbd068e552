// Sleeves end to end through the dispatcher: the life cycle of a sleeve and
// its members, the name rules, and the listing every command answers.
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

// Two held symbols (AAA worth 300, BBB worth 100) and one known but unheld.
constexpr const char* kSymbols =
    "INSERT INTO symbols (symbol, description) VALUES ('AAA', 'Alpha'), ('BBB', 'Beta'), ('CCC', 'Gamma');"
    "INSERT INTO holdings (symbol, account_name, quantity, current_value, cost_basis) VALUES "
    "('AAA', 'Z12345678', 3, 300, 250), ('BBB', 'Z12345678', 1, 100, 80);";

const Json* find_sleeve(const Json& listing, const std::string& id) {
  for (const Json& s : listing) {
    if (s["sleeveId"] == id) return &s;
  }
  return nullptr;
}

std::vector<std::string> ids(const Json& listing) {
  std::vector<std::string> out;
  for (const Json& s : listing) out.push_back(s["sleeveId"].get<std::string>());
  return out;
}

TEST(Sleeves, LifeCycle) {
  AppFixture app;
  exec(app, kSymbols);

  Json listing = app.reply("create_sleeve", {{"sleeveId", "a"}, {"name", "  Growth  "}});
  ASSERT_EQ(listing.size(), 1u);
  EXPECT_EQ(listing[0]["name"], "Growth");
  EXPECT_TRUE(listing[0]["role"].is_null());
  EXPECT_TRUE(listing[0]["notesMarkdown"].is_null());
  EXPECT_EQ(listing[0]["displayOrder"], 0);
  EXPECT_EQ(listing[0]["symbols"], Json::array());

  listing = app.reply("create_sleeve", {{"sleeveId", "b"}, {"name", "Income"}, {"role", ""}});
  EXPECT_EQ((*find_sleeve(listing, "b"))["role"], "");  // an empty role stays an empty text

  // A symbol moves between sleeves: it is in B only afterwards.
  app.reply("add_symbol_to_sleeve", {{"sleeveId", "a"}, {"symbol", "AAA"}});
  listing = app.reply("add_symbol_to_sleeve", {{"sleeveId", "b"}, {"symbol", "AAA"}});
  EXPECT_EQ((*find_sleeve(listing, "a"))["symbols"], Json::array());
  EXPECT_EQ((*find_sleeve(listing, "a"))["symbolCount"], 0);
  EXPECT_EQ((*find_sleeve(listing, "b"))["symbols"], Json::array({"AAA"}));
  EXPECT_EQ((*find_sleeve(listing, "b"))["totalValue"], 300.0);
  EXPECT_EQ((*find_sleeve(listing, "b"))["percentOfPortfolio"], 75.0);

  listing = app.reply("add_symbol_to_sleeve", {{"sleeveId", "a"}, {"symbol", "BBB"}});
  EXPECT_EQ((*find_sleeve(listing, "a"))["symbols"], Json::array({"BBB"}));

  // Equal display orders list by value; a reorder puts them in list order.
  EXPECT_EQ(ids(app.reply("get_sleeves")), (std::vector<std::string>{"b", "a"}));
  EXPECT_EQ(ids(app.reply("reorder_sleeves", {{"sleeveIds", {"a", "b"}}})),
            (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(ids(app.reply("reorder_sleeves", {{"sleeveIds", Json::array()}})),
            (std::vector<std::string>{"a", "b"}));

  listing = app.reply("update_sleeve", {{"sleeveId", "a"}, {"name", " Core "}, {"notesMarkdown", "# n"}});
  EXPECT_EQ((*find_sleeve(listing, "a"))["name"], "Core");
  EXPECT_EQ((*find_sleeve(listing, "a"))["notesMarkdown"], "# n");

  listing = app.reply("remove_symbol_from_sleeve", {{"sleeveId", "a"}, {"symbol", "BBB"}});
  EXPECT_EQ((*find_sleeve(listing, "a"))["symbols"], Json::array());

  // Deleting a sleeve releases its members, which another sleeve may then take.
  listing = app.reply("delete_sleeve", {{"sleeveId", "b"}});
  EXPECT_EQ(ids(listing), (std::vector<std::string>{"a"}));
  EXPECT_EQ(scalar(app, "SELECT COUNT(*) FROM sleeve_symbols"), 0);
  listing = app.reply("add_symbol_to_sleeve", {{"sleeveId", "a"}, {"symbol", "AAA"}});
  EXPECT_EQ((*find_sleeve(listing, "a"))["symbols"], Json::array({"AAA"}));
}

TEST(Sleeves, RefusalsAndUnknownIds) {
  AppFixture app;
  exec(app, kSymbols);
  app.reply("create_sleeve", {{"sleeveId", "a"}, {"name", "Growth"}});
  app.reply("create_sleeve", {{"sleeveId", "b"}, {"name", "Income"}});
  const std::string before = app.reply("get_sleeves").dump();

  struct Case {
    const char* command;
    Json args;
    std::string error;
  };
  const Case cases[] = {
      {"create_sleeve",
       {{"sleeveId", "c"}, {"name", " Growth\t"}},
       "A sleeve named 'Growth' already exists."},
      // A reused id reads as a taken name too.
      {"create_sleeve", {{"sleeveId", "a"}, {"name", "Fresh"}}, "A sleeve named 'Fresh' already exists."},
      {"create_sleeve", {{"sleeveId", "c"}, {"name", "\u3000 "}}, "Sleeve name cannot be empty."},
      {"create_sleeve",
       {{"name", "X"}},
       "invalid args `sleeveId` for command `create_sleeve`: command create_sleeve missing required key "
       "sleeveId"},
      {"update_sleeve", {{"sleeveId", "b"}, {"name", "Growth"}}, "A sleeve named 'Growth' already exists."},
      // An empty name stops the whole update: the role is not applied either.
      {"update_sleeve", {{"sleeveId", "b"}, {"name", "  "}, {"role", "r"}}, "Sleeve name cannot be empty."},
      {"add_symbol_to_sleeve",
       {{"sleeveId", "a"}, {"symbol", "NOPE"}},
       "NOPE is not a symbol of this portfolio (no position or trade names it)"},
      {"add_symbol_to_sleeve", {{"sleeveId", "zz"}, {"symbol", "AAA"}}, "No sleeve zz"},
      {"add_symbol_to_sleeve", {{"sleeveId", "zz"}, {"symbol", "NOPE"}}, "No sleeve zz"},
      // Symbols are taken as sent, not upper-cased.
      {"add_symbol_to_sleeve",
       {{"sleeveId", "a"}, {"symbol", "aaa"}},
       "aaa is not a symbol of this portfolio (no position or trade names it)"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(app.error(c.command, c.args), c.error) << c.command << " " << c.args.dump();
  }
  EXPECT_EQ(app.reply("get_sleeves").dump(), before);

  // Names differing only in letter case coexist; unknown ids change nothing.
  EXPECT_EQ(app.reply("create_sleeve", {{"sleeveId", "c"}, {"name", "growth"}}).size(), 3u);
  const std::string with_c = app.reply("get_sleeves").dump();
  EXPECT_EQ(app.reply("update_sleeve", {{"sleeveId", "zz"}, {"name", "Q"}}).dump(), with_c);
  EXPECT_EQ(app.reply("delete_sleeve", {{"sleeveId", "zz"}}).dump(), with_c);
  EXPECT_EQ(app.reply("remove_symbol_from_sleeve", {{"sleeveId", "zz"}, {"symbol", "AAA"}}).dump(), with_c);
  EXPECT_EQ(app.reply("update_sleeve", {{"sleeveId", "c"}}).dump(), with_c);

  // Renaming a sleeve to its own name succeeds and refreshes updated_at.
  exec(app, "UPDATE sleeves SET updated_at = '2000-01-01 00:00:00' WHERE sleeve_id = 'a'");
  Json listing = app.reply("update_sleeve", {{"sleeveId", "a"}, {"name", "Growth"}});
  EXPECT_NE((*find_sleeve(listing, "a"))["updatedAt"], "2000-01-01 00:00:00");
}

// The listing works portfolio_summary out once instead of going through the
// sleeve_summary view; every figure and the order must be the view's. The
// values are fractions whose sums depend on the order of addition, two
// sleeves share a display order, one has no members and one holds a symbol
// without holdings.
TEST(Sleeves, ListingMatchesTheSummaryView) {
  AppFixture app;
  exec(app,
       "INSERT INTO symbols (symbol, description) VALUES ('AAA', 'a'), ('BBB', 'b'), ('CCC', 'c'), "
       "('DDD', 'd'), ('EEE', 'e');"
       "INSERT INTO holdings (symbol, account_name, quantity, cost_basis, current_value) VALUES "
       "('AAA', 'Z1', 1, 0.1, 0.1), ('AAA', 'Z2', 1, 0.2, 0.2), ('BBB', 'Z1', 1, NULL, 0.3), "
       "('CCC', 'Z1', 1, 1e16, 1e16), ('CCC', 'Z2', 1, 1, 1), ('DDD', 'Z1', 1, 0.7, -0.7);"
       "INSERT INTO sleeves (sleeve_id, name, display_order) VALUES ('s1', 'One', 1), ('s2', 'Two', 1), "
       "('s3', 'Three', 0), ('s4', 'Four', 2);"
       "INSERT INTO sleeve_symbols (sleeve_id, symbol) VALUES ('s1', 'CCC'), ('s1', 'AAA'), ('s1', 'BBB'), "
       "('s2', 'DDD'), ('s2', 'EEE'), ('s4', 'AAA') ON CONFLICT DO NOTHING;"
       "INSERT INTO sleeve_symbols (sleeve_id, symbol) VALUES ('s2', 'BBB') ON CONFLICT DO NOTHING;");
  auto view = app.portfolio([](portfolio_core::db::Connection& c) {
    return c.query_all(
        "SELECT sleeve_id, symbol_count, total_value, total_cost_basis, percent_of_portfolio FROM "
        "sleeve_summary",
        [](const portfolio_core::db::Row& r) -> portfolio_core::db::DbResult<Json> {
          WENDLE_TRY_ASSIGN(std::string id, r.get<std::string>(0));
          WENDLE_TRY_ASSIGN(int64_t count, r.get<int64_t>(1));
          WENDLE_TRY_ASSIGN(double value, r.get<double>(2));
          WENDLE_TRY_ASSIGN(double cost, r.get<double>(3));
          WENDLE_TRY_ASSIGN(double percent, r.get<double>(4));
          return Json{{"sleeveId", id},
                      {"symbolCount", count},
                      {"totalValue", value},
                      {"totalCostBasis", cost},
                      {"percentOfPortfolio", percent}};
        });
  });
  ASSERT_TRUE(view);
  Json listed = Json::array();
  for (const Json& s : app.reply("get_sleeves"))
    listed.push_back({{"sleeveId", s["sleeveId"]},
                      {"symbolCount", s["symbolCount"]},
                      {"totalValue", s["totalValue"]},
                      {"totalCostBasis", s["totalCostBasis"]},
                      {"percentOfPortfolio", s["percentOfPortfolio"]}});
  EXPECT_EQ(listed.dump(), Json(*view).dump());
  EXPECT_EQ(listed.size(), 4u);
}

}  // namespace
