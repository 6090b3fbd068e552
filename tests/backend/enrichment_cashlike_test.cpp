// Enrichment from lookup and yields CSVs, the portfolio export, and the
// cash-like list.
#include <gtest/gtest.h>

#include "sql_seed.h"
#include "support/app_fixture.h"

namespace {

using portfolio_core::db::Connection;
using portfolio_core::db::Row;
using wendle_finance_lib::write_json;
using wendle_test::AppFixture;
using wendle_test::AppFixtureOptions;
using wendle_test::Json;

// Builds fixture options that run the given SQL on the portfolio before the app starts; a failing
// batch stops the test with the database's error text. The lambda keeps only the pointer, so the
// SQL must outlive the fixture's start; string literals do.
AppFixtureOptions with_symbols(const char* symbols_sql) {
  AppFixtureOptions options;
  options.portfolio_before_start = [symbols_sql](Connection& c) {
    auto r = c.execute_batch(symbols_sql);
    ASSERT_TRUE(r) << r.error().text();
  };
  return options;
}

// The lookup CSV's columns; each row below gives its values in this order.
constexpr const char* kLookupHeader =
    "Symbol,Description,Category,number_of_shares,PE(TTM),Yield (TTM),current_price\n";
constexpr const char* kYieldsHeader = "Symbol,Description,30-day SEC yield,12-month yield\n";

TEST(Enrichment, LookupSetsCategoriesAndFillsMarketData) {
  AppFixture app(
      with_symbols("INSERT INTO symbols (symbol, description) VALUES ('AAA', 'Alpha'), ('BBB', 'Beta');"));
  auto lookup = app.write("symbols_with_categories.csv", std::string(kLookupHeader) +
                                                             "AAA,Alpha,U.S. Equity,100,15.5,1.2%,$50.00\n"
                                                             "BBB,Beta,,200,,,$20.00\n"
                                                             "ZZZ,Unknown,Fixed Income,1,1,1%,$1.00\n");
  Json args = {{"lookupCsvPath", lookup.string()}};
  // First pass: only AAA gets a category. Two rows are skipped, yet two market-data rows are
  // inserted, so a row skipped for its category can still count toward market data.
  Json first = app.reply("enrich_portfolio_with_categories", args);
  EXPECT_EQ(first["categories_updated"], 1);
  EXPECT_EQ(first["skipped"], 2);  // BBB has no category, ZZZ no stored symbol
  EXPECT_EQ(first["market_data_inserted"], 2);
  // The same file again sets the category again and inserts nothing.
  Json second = app.reply("enrich_portfolio_with_categories", args);
  EXPECT_EQ(second["categories_updated"], 1);
  EXPECT_EQ(second["market_data_inserted"], 0);
  auto category = app.portfolio([](Connection& c) {
    return c.query_row("SELECT category FROM symbols WHERE symbol = 'AAA'",
                       [](const Row& r) { return r.get<std::string>(0); });
  });
  ASSERT_TRUE(category);
  EXPECT_EQ(*category, "U.S. Equity");

  // AAA already has market data from the lookup, so the yields update that row and insert none.
  auto yields = app.write("yields.csv", std::string(kYieldsHeader) + "AAA,Alpha,2.5%,3.1%\n");
  Json y = app.reply("import_yields_from_csv", {{"yieldsCsvPath", yields.string()}});
  EXPECT_EQ(y["categories_updated"], 0);
  EXPECT_EQ(y["market_data_updated"], 1);
  // The expected key order is not alphabetical, so this checks that the reply keeps its own field
  // order.
  std::vector<std::string> keys;
  for (auto it = y.begin(); it != y.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys,
            (std::vector<std::string>{"categories_updated", "market_data_inserted", "market_data_updated",
                                      "skipped", "moved_to_in_market", "moved_to_ballast"}));
  // The two moved fields are floating-point values, serialised as 0.0 while the counters stay
  // integers.
  EXPECT_EQ(y["moved_to_in_market"], 0.0);  // yields change no category
  EXPECT_EQ(y["moved_to_ballast"], 0.0);
}

// The file is read before the source is looked at.
TEST(Enrichment, FileComesBeforeTheDemoRefusal) {
  // Each case passes source Demo. An empty file answers with zeros, a file with rows is refused as
  // read-only, and a missing file gives the not-found error instead of the refusal. So the file is
  // opened and parsed before the source is checked.
  AppFixture app;
  auto empty_lookup = app.write("empty_lookup.csv", kLookupHeader);
  auto empty_yields = app.write("empty_yields.csv", kYieldsHeader);
  auto lookup = app.write("lookup.csv", std::string(kLookupHeader) + "AAA,Alpha,U.S. Equity,1,1,1%,$1.00\n");
  auto yields = app.write("yields.csv", std::string(kYieldsHeader) + "AAA,Alpha,2.5%,3.1%\n");
  const std::string missing = (app.root() / "nope.csv").string();
  // The exact serialised reply for a file with no rows, in the reply's own key order.
  const std::string zeros =
      R"({"categories_updated":0,"market_data_inserted":0,"market_data_updated":0,"skipped":0,)"
      R"("moved_to_in_market":0.0,"moved_to_ballast":0.0})";
  struct Case {
    const char* command;
    const char* key;
    std::string path;
    std::string answer;  // a reply's JSON, or the error text
    bool ok;
  };
  const Case cases[] = {
      {"enrich_portfolio_with_categories", "lookupCsvPath", empty_lookup.string(), zeros, true},
      {"import_yields_from_csv", "yieldsCsvPath", empty_yields.string(), zeros, true},
      {"enrich_portfolio_with_categories", "lookupCsvPath", lookup.string(), "demo portfolio is read-only",
       false},
      {"import_yields_from_csv", "yieldsCsvPath", yields.string(), "demo portfolio is read-only", false},
      {"enrich_portfolio_with_categories", "lookupCsvPath", missing,
       "core error: i/o error: Lookup CSV not found: " + missing, false},
      {"import_yields_from_csv", "yieldsCsvPath", missing,
       "core error: i/o error: Yields CSV not found: " + missing, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " " + c.path);
    Json args = {{c.key, c.path}, {"source", "Demo"}};
    if (c.ok) {
      EXPECT_EQ(write_json(app.reply(c.command, args)), c.answer);
    } else {
      // Failing cases compare the whole error text, including the core error and i/o error
      // prefixes for a missing file.
      EXPECT_EQ(app.error(c.command, args), c.answer);
    }
  }
}

TEST(PortfolioExport, BothNamesAnswerTheSame) {
  // An empty portfolio exports an empty JSON array, not null or an error.
  AppFixture app;
  EXPECT_EQ(app.reply("get_portfolio_data"), Json::array());
  ASSERT_TRUE(app.portfolio([](Connection& c) {
    return c.execute_batch(
        "INSERT INTO symbols (symbol, description) VALUES ('AAA', 'Alpha');"
        "INSERT INTO holdings (symbol, account_name, quantity, current_value, cost_basis, last_price) "
        "VALUES ('AAA', 'Z12345678', 10, 2500, 2000, 250);");
  }));
  Json data = app.reply("get_portfolio_data");
  ASSERT_EQ(data.size(), 1u);
  EXPECT_EQ(data[0]["symbol"], "AAA");
  // export_portfolio_json with source Portfolio gives the same rows as get_portfolio_data; with
  // source Demo it gives an empty array.
  EXPECT_EQ(data, app.reply("export_portfolio_json", {{"source", "Portfolio"}}));
  EXPECT_EQ(app.reply("export_portfolio_json", {{"source", "Demo"}}), Json::array());
}

TEST(CashlikeList, NormalisesAndRefuses) {
  // The stored symbols include both SPAXX and spaxx, so upper-casing the argument must still name
  // a single symbol.
  AppFixture app(with_symbols(
      "INSERT INTO symbols (symbol, description) VALUES ('SPAXX', 'MM'), ('SGOV', 'T'), ('BIL', 'T'),"
      " ('STRASSE', 'x'), ('spaxx', 'lower');"));
  struct Case {
    const char* command;
    std::string symbol;
    std::string answer;
    bool ok;
  };
  // Each case's answer is the whole sorted list after the call. Inputs are trimmed of whitespace,
  // including U+3000 and tab, and fully upper-cased; a name that trims to nothing is refused.
  const Case cases[] = {
      {"add_cashlike_inclusion", " spaxx ", R"(["SPAXX"])", true},
      {"add_cashlike_inclusion", "\u3000spaxx\t", R"(["SPAXX"])", true},  // listed once
      {"add_cashlike_inclusion", "sgov", R"(["SGOV","SPAXX"])", true},
      {"add_cashlike_inclusion", "BIL", R"(["BIL","SGOV","SPAXX"])", true},
      {"add_cashlike_inclusion", "stra\u00dfe", R"(["BIL","SGOV","SPAXX","STRASSE"])",
       true},  // full upper-casing
      {"remove_cashlike_inclusion", "nope", R"(["BIL","SGOV","SPAXX","STRASSE"])", true},
      {"remove_cashlike_inclusion", " sgov", R"(["BIL","SPAXX","STRASSE"])", true},
      {"add_cashlike_inclusion", " zzzz",
       "ZZZZ is not a symbol of this portfolio (no position or trade names it)", false},
      {"add_cashlike_inclusion", "   ", "symbol required", false},
      {"add_cashlike_inclusion", "", "symbol required", false},
      {"add_cashlike_inclusion", "\u3000\t", "symbol required", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " '" + c.symbol + "'");
    Json args = {{"symbol", c.symbol}};
    if (c.ok) {
      EXPECT_EQ(write_json(app.reply(c.command, args)), c.answer);
    } else {
      EXPECT_EQ(app.error(c.command, args), c.answer);
    }
  }
  EXPECT_EQ(write_json(app.reply("list_cashlike_inclusions")), R"(["BIL","SPAXX","STRASSE"])");
  // Source Demo reads an empty list, and both writes to it are refused.
  EXPECT_EQ(app.reply("list_cashlike_inclusions", {{"source", "Demo"}}), Json::array());
  EXPECT_EQ(app.error("add_cashlike_inclusion", {{"symbol", "SGOV"}, {"source", "Demo"}}),
            "demo portfolio is read-only");
  EXPECT_EQ(app.error("remove_cashlike_inclusion", {{"symbol", "BIL"}, {"source", "Demo"}}),
            "demo portfolio is read-only");
  // A symbol's entry goes with its symbols row.
  ASSERT_TRUE(
      app.portfolio([](Connection& c) { return c.execute("DELETE FROM symbols WHERE symbol = 'BIL'"); }));
  // BIL's entry goes away once its symbols row is deleted.
  EXPECT_EQ(write_json(app.reply("list_cashlike_inclusions")), R"(["SPAXX","STRASSE"])");
}

// Symbols stay stored as the exports wrote them: adding lists each held
// spelling of the symbol, the reply names it once, upper-cased, and removing
// takes every spelling off.
TEST(CashlikeList, HeldSpellingsOfOneSymbol) {
  AppFixture app(with_symbols(
      "INSERT INTO symbols (symbol, description) VALUES ('SPAXX', 'MM'), ('spaxx', 'MM hand-edited'),"
      " ('qlow', 'held in lower case only');"));
  // Lists the stored spellings, space-joined in sort order. group_concat over no rows yields NULL,
  // which the last check expects to read as <null>.
  auto stored = [&app] {
    return wendle_test::text(
        app,
        "SELECT group_concat(symbol, ' ') FROM (SELECT symbol FROM cashlike_inclusions ORDER BY symbol)");
  };
  // qlow is held only in lower case: it is stored that way, while the reply upper-cases it.
  EXPECT_EQ(write_json(app.reply("add_cashlike_inclusion", {{"symbol", "qlow"}})), R"(["QLOW"])");
  EXPECT_EQ(stored(), "qlow");
  EXPECT_EQ(write_json(app.reply("add_cashlike_inclusion", {{"symbol", "Spaxx"}})), R"(["QLOW","SPAXX"])");
  // Spaxx matched both held spellings, so both are stored. SPAXX sorts before qlow because
  // upper-case letters order before lower-case ones.
  EXPECT_EQ(stored(), "SPAXX qlow spaxx");
  // Removing one spelling takes off every spelling of the symbol, leaving only QLOW in the reply.
  EXPECT_EQ(write_json(app.reply("remove_cashlike_inclusion", {{"symbol", "spaxx"}})), R"(["QLOW"])");
  EXPECT_EQ(write_json(app.reply("remove_cashlike_inclusion", {{"symbol", "QLOW"}})), "[]");
  EXPECT_EQ(stored(), "<null>");
}

}  // namespace
