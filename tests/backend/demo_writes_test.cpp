// Every writer of cash flows, sleeves, aliases and categories refuses the demo
// source, before its own argument checks, and leaves both databases as they
// were; the listings of the same data read the demo database.
#include <gtest/gtest.h>

#include <string>

#include "sql_seed.h"
#include "support/app_fixture.h"

namespace {

using wendle_test::AppFixture;
using wendle_test::AppFixtureOptions;
using wendle_test::exec;
using wendle_test::Json;

// One row in every table the digest below reads, and a target for each refused writer: sleeve 'a'
// holding AAA, sleeve 'b' to add to or reorder, category Bonds, alias Z12345678 and cash flow 1.
// The same script seeds both databases, so a write that slipped into either one would change its
// digest.
constexpr const char* kSeed =
    "INSERT INTO symbols (symbol, description, category) VALUES ('AAA', 'Alpha', 'Bonds');"
    "INSERT INTO sleeves (sleeve_id, name) VALUES ('a', 'Growth'), ('b', 'Income');"
    "INSERT INTO sleeve_symbols (sleeve_id, symbol) VALUES ('a', 'AAA');"
    "INSERT INTO categories (name) VALUES ('Bonds');"
    "INSERT INTO account_aliases (account_id, display_name) VALUES ('Z12345678', 'IRA');"
    "INSERT INTO cash_flows (id, effective_date, amount, flow_type, source_fingerprint)"
    " VALUES (1, '2024-01-02', 10, 'deposit', '0000000000000001');";

// Everything the writers below could change, as one text.
std::string state(AppFixture& app, portfolio_core::db::DataSource source) {
  // Reads through the connection for `source`, so the same query compares the portfolio and the
  // demo databases. IFNULL stands in for the nullable role and category, because in SQLite one
  // NULL in a `||` chain makes the whole text NULL.
  auto digest = app.conn().with_read_conn(source, [](portfolio_core::db::Connection& c) {
    return c.query_row(
        "SELECT (SELECT group_concat(sleeve_id || name || IFNULL(role, '-') || display_order) FROM sleeves) "
        "|| '|' ||"
        " (SELECT group_concat(sleeve_id || symbol) FROM sleeve_symbols) || '|' ||"
        " (SELECT group_concat(name) FROM categories) || '|' ||"
        " (SELECT group_concat(symbol || IFNULL(category, '-')) FROM symbols) || '|' ||"
        " (SELECT group_concat(account_id || display_name) FROM account_aliases) || '|' ||"
        " (SELECT group_concat(id || amount || included_in_performance) FROM cash_flows)",
        [](const portfolio_core::db::Row& r) { return r.get<std::string>(0); });
  });
  // EXPECT rather than ASSERT, since gtest's ASSERT macros only compile in functions returning
  // void; a failed read is still reported, and the empty text then makes the later comparisons
  // fail.
  EXPECT_TRUE(digest) << (digest ? "" : digest.error().text());
  return digest ? *digest : "";
}

TEST(DemoWrites, EveryWriterRefusesTheDemoSource) {
  AppFixtureOptions options;
  options.demo = [](portfolio_core::db::Connection& c) { exec(c, kSeed); };
  AppFixture app(options);
  exec(app, kSeed);
  // Both digests are taken before any call, so each database is checked against its own starting
  // state.
  const std::string portfolio_before = state(app, portfolio_core::db::DataSource::Portfolio);
  const std::string demo_before = state(app, portfolio_core::db::DataSource::Demo);

  struct Case {
    const char* command;
    Json args;  // "source":"Demo" is added
  };
  // Each entry's own arguments are sent with "source":"Demo" added. Blank names, an empty alias
  // and an empty category would fail the commands' own checks, so the identical refusal text
  // proves that the source check comes first.
  const Case cases[] = {
      {"add_manual_cash_flow", {{"effectiveDate", "2024-03-01"}, {"amount", 1}, {"flowType", "deposit"}}},
      {"toggle_cash_flow_performance", {{"id", 1}, {"included", false}}},
      {"delete_cash_flow", {{"id", 1}}},
      // Arguments the command itself would reject still get the refusal.
      {"create_sleeve", {{"sleeveId", "c"}, {"name", "   "}}},
      {"create_sleeve", {{"sleeveId", "c"}, {"name", "New"}}},
      {"update_sleeve", {{"sleeveId", "a"}, {"name", " "}}},
      {"update_sleeve", {{"sleeveId", "a"}, {"role", "r"}}},
      {"delete_sleeve", {{"sleeveId", "a"}}},
      {"reorder_sleeves", {{"sleeveIds", {"b", "a"}}}},
      {"add_symbol_to_sleeve", {{"sleeveId", "b"}, {"symbol", "AAA"}}},
      {"remove_symbol_from_sleeve", {{"sleeveId", "a"}, {"symbol", "AAA"}}},
      {"set_account_alias", {{"input", {"Z12345678", "Roth"}}}},
      {"set_account_alias", {{"input", {"Z12345678", ""}}}},
      {"delete_account_alias", {{"accountId", "Z12345678"}}},
      {"create_category", {{"name", ""}}},
      {"create_category", {{"name", "Fresh"}}},
      {"delete_category", {{"name", "Bonds"}}},
      {"rename_category", {{"oldCategory", "Bonds"}, {"newCategory", "Fixed"}}},
      {"update_symbol_category", {{"symbol", "AAA"}, {"newCategory", "X"}}},
      {"reset_categories", Json::object()},
  };
  for (const Case& c : cases) {
    Json args = c.args;
    args["source"] = "Demo";
    // The error text is compared exactly for every writer, whatever its arguments.
    EXPECT_EQ(app.error(c.command, args), "demo portfolio is read-only") << c.command << " " << c.args.dump();
  }
  // The portfolio digest is checked too, so a writer that ignored the source and wrote to the
  // portfolio database would also fail.
  EXPECT_EQ(state(app, portfolio_core::db::DataSource::Portfolio), portfolio_before);
  EXPECT_EQ(state(app, portfolio_core::db::DataSource::Demo), demo_before);

  // The listings read the demo database.
  Json demo = {{"source", "Demo"}};
  // The counts follow kSeed (two sleeves, one category, one alias, one cash flow), which shows
  // that readers given the demo source are answered rather than refused.
  EXPECT_EQ(app.reply("get_sleeves", demo).size(), 2u);
  EXPECT_EQ(app.reply("list_categories", demo), Json::array({"Bonds"}));
  EXPECT_EQ(app.reply("list_account_aliases", demo).size(), 1u);
  EXPECT_EQ(app.reply("list_cash_flows", demo).size(), 1u);
}

}  // namespace
