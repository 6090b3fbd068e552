// Every stored snapshot's in-market / ballast split follows the user's
// classification as it is now: the lookup enrichment, the category commands
// and the cash-like list move the changed symbols' values between the two
// sides of every snapshot holding them, in the same transaction as the
// change; a database made before this is split again once at start.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <utility>

#include "backend/csv_fixtures.h"
#include "backend/older_schema.h"
#include "db/connection.h"
#include "sql_seed.h"
#include "support/app_fixture.h"

namespace {

using portfolio_core::db::Connection;
using portfolio_core::db::Row;
using wendle_test::AppFixture;
using wendle_test::AppFixtureOptions;
using wendle_test::Json;

constexpr const char* kPositionsHeader =
    "Account Name,Symbol,Description,Quantity,Last Price,Current Value,Cost Basis Total,"
    "Total Gain/Loss Dollar,Total Gain/Loss Percent\n";

// Two accounts, each with a money-market line of SPAXX**, and a bond fund:
// 50,000 + 2,000 + 28,500 + 33,000 + 3,000 = 116,500.
const std::string kOctober = std::string(kPositionsHeader) +
                             "Z11111111,AAA,Alpha Equity,500,100.00,\"$50,000.00\",\"$40,000.00\",,\n"
                             "Z11111111,SPAXX**,Money Market,,,\"$2,000.00\",,,\n"
                             "Z11111111,BOND,Core Bond Index,2850,10.00,\"$28,500.00\",\"$29,000.00\",,\n"
                             "Z22222222,BBB,Beta International,330,100.00,\"$33,000.00\",\"$30,000.00\",,\n"
                             "Z22222222,SPAXX**,Money Market,,,\"$3,000.00\",,,\n";
// 55,000 + 2,500 + 33,000 + 37,200 + 3,640 = 131,340.
const std::string kDecember = std::string(kPositionsHeader) +
                              "Z11111111,AAA,Alpha Equity,500,110.00,\"$55,000.00\",\"$40,000.00\",,\n"
                              "Z11111111,SPAXX**,Money Market,,,\"$2,500.00\",,,\n"
                              "Z11111111,BOND,Core Bond Index,3000,11.00,\"$33,000.00\",\"$31,000.00\",,\n"
                              "Z22222222,BBB,Beta International,330,112.73,\"$37,200.00\",\"$30,000.00\",,\n"
                              "Z22222222,SPAXX**,Money Market,,,\"$3,640.00\",,,\n";
constexpr std::time_t kOctober1Noon = 1759320000;   // 2025-10-01 12:00 UTC
constexpr std::time_t kDecember5Noon = 1764936000;  // 2025-12-05 12:00 UTC

constexpr const char* kLookup =
    "Symbol,Description,Category,number_of_shares,PE(TTM),Yield (TTM),current_price\n"
    "AAA,Alpha Equity,Equity,500,21.5,1.1%,$110.00\n"
    "BBB,Beta International,Equity,330,14.2,2.9%,$112.73\n"
    "SPAXX**,Money Market,Money Market,,,4.9%,$1.00\n"
    "BOND,Core Bond Index,Intermediate Core Bond,3000,,3.8%,$11.00\n";

// In-market and ballast value of a snapshot.
struct Split {
  double in_market = 0;
  double ballast = 0;
  bool operator==(const Split& o) const { return in_market == o.in_market && ballast == o.ballast; }
};
std::ostream& operator<<(std::ostream& os, const Split& s) {
  return os << "{in-market " << s.in_market << ", ballast " << s.ballast << "}";
}
using Splits = std::map<std::string, Split>;  // by snapshot date

Splits splits(AppFixture& app) {
  Splits out;
  for (const Json& s : app.reply("get_portfolio_history", {{"days", nullptr}}))
    out[s["snapshot_date"]] = Split{s["in_market_value"], s["ballast_value"]};
  return out;
}

void import_positions(AppFixture& app, const std::string& name, const std::string& csv, std::time_t when) {
  auto file = app.write(name, csv);
  wendle_test::set_mtime(file, when);
  app.reply("import_fidelity_csvs", {{"csvPaths", {file.string()}}});
}

// The two imports, then the lookup file, as a new user does.
void import_then_enrich(AppFixture& app) {
  import_positions(app, "october.csv", kOctober, kOctober1Noon);
  import_positions(app, "december.csv", kDecember, kDecember5Noon);
  app.reply("enrich_portfolio_with_categories",
            {{"lookupCsvPath", app.write("lookup.csv", kLookup).string()}});
}

// After import_then_enrich: ballast is SPAXX** and BOND.
// 10-01: in-market 50,000 + 33,000 = 83,000; ballast 2,000 + 3,000 + 28,500 = 33,500.
// 12-05: in-market 55,000 + 37,200 = 92,200; ballast 2,500 + 3,640 + 33,000 = 39,140.
const Splits kEnriched = {{"2025-10-01", {83000, 33500}}, {"2025-12-05", {92200, 39140}}};

TEST(SnapshotSplits, TheLookupAfterTheImportsSplitsEverySnapshot) {
  AppFixture app;
  import_positions(app, "october.csv", kOctober, kOctober1Noon);
  import_positions(app, "december.csv", kDecember, kDecember5Noon);
  // No category yet: everything is in-market.
  EXPECT_EQ(splits(app), (Splits{{"2025-10-01", {116500, 0}}, {"2025-12-05", {131340, 0}}}));

  Json summary = app.reply("enrich_portfolio_with_categories",
                           {{"lookupCsvPath", app.write("lookup.csv", kLookup).string()}});
  EXPECT_EQ(summary["categories_updated"], 4);
  EXPECT_EQ(splits(app), kEnriched);
  // In the newest snapshot, 12-05: SPAXX** 2,500 + 3,640 and BOND 33,000 = 39,140.
  EXPECT_EQ(summary["moved_to_ballast"], 39140.0);
  EXPECT_EQ(summary["moved_to_in_market"], 0.0);

  Json changes = app.reply("get_portfolio_changes", {{"days", nullptr}});
  EXPECT_EQ(changes["total_change"], 14840.0);     // 131,340 - 116,500
  EXPECT_EQ(changes["in_market_change"], 9200.0);  // 92,200 - 83,000 (+11.08 %)
  EXPECT_EQ(changes["ballast_change"], 5640.0);    // 39,140 - 33,500 (+16.84 %)
  EXPECT_EQ(changes["oldest_snapshot"]["total_value"], 116500.0);
  EXPECT_EQ(changes["newest_snapshot"]["ballast_value"], 39140.0);

  // The snapshot's own reply carries the new split, and its rows keep the
  // category they were recorded with (none: the lookup came later).
  const int64_t october_id = changes["oldest_snapshot"]["snapshot_id"];
  const Json october = app.reply("get_snapshot_holdings", {{"snapshotId", october_id}});
  EXPECT_EQ(october["snapshot"]["in_market_value"], 83000.0);
  EXPECT_EQ(october["snapshot"]["ballast_value"], 33500.0);
  // AAA, SPAXX** (both accounts in one row), BOND and BBB.
  ASSERT_EQ(october["holdings"].size(), 4u) << october.dump();
  for (const Json& h : october["holdings"]) EXPECT_TRUE(h["category"].is_null()) << h["symbol"];

  // The December file once more: that snapshot is made again, split as
  // today, and October keeps its new split.
  import_positions(app, "december-again.csv", kDecember, kDecember5Noon);
  EXPECT_EQ(splits(app), kEnriched);
  changes = app.reply("get_portfolio_changes", {{"days", nullptr}});
  EXPECT_EQ(changes["in_market_change"], 9200.0);
  EXPECT_EQ(changes["ballast_change"], 5640.0);
}

TEST(SnapshotSplits, ACategoryEditMovesTheSymbolEitherWay) {
  AppFixture app;
  import_then_enrich(app);
  struct Case {
    const char* what;
    const char* symbol;
    const char* category;
    Splits expected;
    // What the lookup moves back in the newest snapshot, 12-05: to in-market, to ballast.
    std::pair<double, double> moved_back;
  } cases[] = {
      // BOND 28,500 / 33,000 to in-market: 83,000 + 28,500 = 111,500, 33,500 - 28,500 = 5,000;
      // 92,200 + 33,000 = 125,200, 39,140 - 33,000 = 6,140.
      {"ballast to in-market",
       "BOND",
       "U.S. Equity",
       {{"2025-10-01", {111500, 5000}}, {"2025-12-05", {125200, 6140}}},
       {0, 33000}},
      // AAA 50,000 / 55,000 to ballast: 33,000 and 83,500; 37,200 and 94,140.
      {"in-market to ballast",
       "AAA",
       "Short-Term Treasuries",
       {{"2025-10-01", {33000, 83500}}, {"2025-12-05", {37200, 94140}}},
       {55000, 0}},
      // SPAXX** in both accounts, 2,000 + 3,000 and 2,500 + 3,640, moves whole:
      // 83,000 + 5,000 = 88,000 and 28,500; 92,200 + 6,140 = 98,340 and 33,000.
      {"a symbol held in two accounts",
       "SPAXX**",
       "Core Position",
       {{"2025-10-01", {88000, 28500}}, {"2025-12-05", {98340, 33000}}},
       {0, 6140}},
      {"a new category on the same side", "SPAXX**", "Cash", kEnriched, {0, 0}},
      {"a symbol not stored", "ZZZ", "Bonds", kEnriched, {0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Json before = app.reply("get_portfolio_history", {{"days", nullptr}});
    app.reply("update_symbol_category", {{"symbol", c.symbol}, {"newCategory", c.category}});
    EXPECT_EQ(splits(app), c.expected);
    // Totals and counts stay as they were.
    const Json after = app.reply("get_portfolio_history", {{"days", nullptr}});
    for (size_t i = 0; i < after.size(); ++i) {
      EXPECT_EQ(after[i]["total_value"], before[i]["total_value"]);
      EXPECT_EQ(after[i]["num_holdings"], before[i]["num_holdings"]);
    }
    // Back to the lookup's categories.
    const Json back = app.reply("enrich_portfolio_with_categories",
                                {{"lookupCsvPath", app.write("lookup.csv", kLookup).string()}});
    EXPECT_EQ(splits(app), kEnriched);
    EXPECT_EQ(back["moved_to_in_market"], c.moved_back.first);
    EXPECT_EQ(back["moved_to_ballast"], c.moved_back.second);
  }
}

// The lookup file names the bond fund by another of the words people use
// for it, the program's own default "Fixed Income" among them: it stays
// ballast in every snapshot and nothing moves. A name no keyword reads
// moves it, and the enrichment says by how much.
TEST(SnapshotSplits, TheBondFundStaysBallastUnderItsOtherNames) {
  AppFixture app;
  import_then_enrich(app);
  auto lookup_with = [&app](const std::string& category) {
    return app
        .write("renamed.csv", std::string("Symbol,Description,Category,number_of_shares,PE(TTM),Yield "
                                          "(TTM),current_price\n") +
                                  "BOND,Core Bond Index," + category + ",,,,\n")
        .string();
  };
  for (const char* category :
       {"Fixed Income", "Fixed-Income", "fixed_income", "Money-Market", "money_market", "Money - Market"}) {
    SCOPED_TRACE(category);
    const Json summary =
        app.reply("enrich_portfolio_with_categories", {{"lookupCsvPath", lookup_with(category)}});
    EXPECT_EQ(summary["categories_updated"], 1);
    EXPECT_EQ(splits(app), kEnriched);
    EXPECT_EQ(summary["moved_to_in_market"], 0.0);
    EXPECT_EQ(summary["moved_to_ballast"], 0.0);
  }
  // BOND 28,500 / 33,000 to in-market, as in the category edit above; 33,000 of it in 12-05.
  const Json summary =
      app.reply("enrich_portfolio_with_categories", {{"lookupCsvPath", lookup_with("Core Plus")}});
  EXPECT_EQ(splits(app), (Splits{{"2025-10-01", {111500, 5000}}, {"2025-12-05", {125200, 6140}}}));
  EXPECT_EQ(summary["moved_to_in_market"], 33000.0);
  EXPECT_EQ(summary["moved_to_ballast"], 0.0);
}

TEST(SnapshotSplits, TheCashLikeListMovesItsSymbols) {
  AppFixture app;
  import_then_enrich(app);
  // BBB 33,000 / 37,200 to ballast: 50,000 and 66,500; 55,000 and 76,340.
  const Splits with_bbb = {{"2025-10-01", {50000, 66500}}, {"2025-12-05", {55000, 76340}}};
  EXPECT_EQ(app.reply("add_cashlike_inclusion", {{"symbol", " bbb "}}), Json::array({"BBB"}));
  EXPECT_EQ(splits(app), with_bbb);
  // Listing a symbol that its category already makes ballast moves nothing,
  // and neither does taking it off again.
  app.reply("add_cashlike_inclusion", {{"symbol", "BOND"}});
  EXPECT_EQ(splits(app), with_bbb);
  app.reply("remove_cashlike_inclusion", {{"symbol", "BOND"}});
  EXPECT_EQ(splits(app), with_bbb);
  // A symbol that is not stored is refused, and nothing moves.
  EXPECT_EQ(app.error("add_cashlike_inclusion", {{"symbol", "ZZZ"}}),
            "ZZZ is not a symbol of this portfolio (no position or trade names it)");
  EXPECT_EQ(splits(app), with_bbb);
  app.reply("remove_cashlike_inclusion", {{"symbol", "BBB"}});
  EXPECT_EQ(splits(app), kEnriched);
}

// A fund imported as "SPAXX", listed, then held as "spaxx" (a hand-edited
// file): one split of one day, in the imports and in a manual snapshot, and
// the held spelling can be listed and taken off again.
TEST(SnapshotSplits, OneSymbolCaseOnTheCashLikeList) {
  AppFixture app;
  // AAA 25,000 and the fund 2,000: 27,000.
  import_positions(app, "october.csv",
                   std::string(kPositionsHeader) +
                       "Z11111111,AAA,Alpha Equity,250,100.00,\"$25,000.00\",\"$20,000.00\",,\n"
                       "Z11111111,SPAXX,Government Money Fund,2000,1.00,\"$2,000.00\",\"$2,000.00\",,\n",
                   kOctober1Noon);
  EXPECT_EQ(app.reply("add_cashlike_inclusion", {{"symbol", "SPAXX"}}), Json::array({"SPAXX"}));
  import_positions(app, "december.csv",
                   std::string(kPositionsHeader) +
                       "Z11111111,AAA,Alpha Equity,250,100.00,\"$25,000.00\",\"$20,000.00\",,\n"
                       "Z11111111,spaxx,Government Money Fund,2000,1.00,\"$2,000.00\",\"$2,000.00\",,\n",
                   kDecember5Noon);
  // In-market AAA 25,000; ballast the fund 2,000, in either spelling.
  const Split listed{25000, 2000};
  const Json manual = app.reply("create_snapshot");
  EXPECT_EQ((Split{manual["in_market_value"], manual["ballast_value"]}), listed);
  for (const auto& [date, split] : splits(app)) EXPECT_EQ(split, listed) << date;

  // The held lower-case spelling joins the list beside the other; nothing moves.
  EXPECT_EQ(app.reply("add_cashlike_inclusion", {{"symbol", "spaxx"}}), Json::array({"SPAXX"}));
  EXPECT_EQ(wendle_test::text(app,
                              "SELECT group_concat(symbol, ' ') FROM (SELECT symbol FROM "
                              "cashlike_inclusions ORDER BY symbol)"),
            "SPAXX spaxx");
  for (const auto& [date, split] : splits(app)) EXPECT_EQ(split, listed) << date;
  // Taking it off takes both spellings off: 27,000 in-market on every day.
  EXPECT_EQ(app.reply("remove_cashlike_inclusion", {{"symbol", "Spaxx"}}), Json::array());
  for (const auto& [date, split] : splits(app)) EXPECT_EQ(split, (Split{27000, 0})) << date;
}

// Moved in and out again, two values leave no rounding residue on a side
// whose rows now sum to nothing.
TEST(SnapshotSplits, ASideEmptiedByMovesIsZero) {
  AppFixture app;
  // 50,000.00 + 3,819.11 + 1,276.09 = 55,095.20, all in-market at first.
  import_positions(app, "october.csv",
                   std::string(kPositionsHeader) +
                       "Z11111111,AAA,Alpha Equity,500,100.00,\"$50,000.00\",\"$40,000.00\",,\n"
                       "Z11111111,CSHA,Cash Fund A,3819.11,1.00,\"$3,819.11\",\"$3,819.11\",,\n"
                       "Z11111111,CSHB,Cash Fund B,1276.09,1.00,\"$1,276.09\",\"$1,276.09\",,\n",
                   kOctober1Noon);
  // In doubles, 0 + 3,819.11 + 1,276.09 - 3,819.11 - 1,276.09 = -2.27e-13.
  for (const char* command : {"add_cashlike_inclusion", "remove_cashlike_inclusion"})
    for (const char* symbol : {"CSHA", "CSHB"}) app.reply(command, {{"symbol", symbol}});
  const Split split = splits(app)["2025-10-01"];
  EXPECT_EQ(split.ballast, 0.0);
  EXPECT_FALSE(std::signbit(split.ballast));
  EXPECT_NEAR(split.in_market, 55095.20, 1e-9);
}

TEST(SnapshotSplits, RenameAndResetMoveEverySymbolTheyChange) {
  AppFixture app;
  import_then_enrich(app);
  // AAA and BBB share "Equity": both to ballast, 0 in-market;
  // ballast 33,500 + 83,000 = 116,500 and 39,140 + 92,200 = 131,340.
  app.reply("rename_category", {{"oldCategory", "Equity"}, {"newCategory", "Cash Equivalents"}});
  EXPECT_EQ(splits(app), (Splits{{"2025-10-01", {0, 116500}}, {"2025-12-05", {0, 131340}}}));
  app.reply("rename_category", {{"oldCategory", "cash equivalents"}, {"newCategory", "Equity"}});
  EXPECT_EQ(splits(app), kEnriched);

  // With BOND on the cash-like list, a reset leaves BOND alone on the ballast
  // side: 116,500 - 28,500 = 88,000 and 28,500; 131,340 - 33,000 = 98,340 and 33,000.
  app.reply("add_cashlike_inclusion", {{"symbol", "BOND"}});
  EXPECT_EQ(app.reply("reset_categories"), "Reset 4 symbol categories to NULL. Ready for re-enrichment.");
  EXPECT_EQ(splits(app), (Splits{{"2025-10-01", {88000, 28500}}, {"2025-12-05", {98340, 33000}}}));
  app.reply("enrich_portfolio_with_categories",
            {{"lookupCsvPath", app.write("lookup.csv", kLookup).string()}});
  EXPECT_EQ(splits(app), kEnriched);
}

TEST(SnapshotSplits, ASnapshotWithoutHoldingRowsKeepsItsSplit) {
  AppFixture app;
  import_then_enrich(app);
  ASSERT_TRUE(app.portfolio([](Connection& c) {
    return c.execute(
        "INSERT INTO portfolio_snapshots (snapshot_date, total_value, in_market_value, ballast_value, "
        "num_holdings) VALUES ('2025-06-30', 1000, 600, 400, 3)");
  }));
  const Split kept{600, 400};
  app.reply("update_symbol_category", {{"symbol", "AAA"}, {"newCategory", "Bonds"}});
  app.reply("add_cashlike_inclusion", {{"symbol", "BBB"}});
  app.reply("reset_categories");
  EXPECT_EQ(splits(app)["2025-06-30"], kept);
  // Nor does the start's re-split of an older file touch it.
  ASSERT_TRUE(app.portfolio(
      [](Connection& c) { return c.execute("DELETE FROM app_state WHERE key = 'snapshots.split_rule'"); }));
  app.restart();
  EXPECT_EQ(splits(app)["2025-06-30"], kept);
}

// Whatever fails after the change undoes the change with it: the category
// or the list entry and the splits are written together or not at all.
TEST(SnapshotSplits, AChangeAndItsMoveAreOneTransaction) {
  AppFixture app;
  import_then_enrich(app);
  const std::string lookup =
      app.write("other.csv",
                "Symbol,Description,Category,number_of_shares,PE(TTM),Yield (TTM),current_price\n"
                "AAA,Alpha Equity,Bonds,,,,\n")
          .string();
  struct Case {
    const char* command;
    Json args;
  } cases[] = {
      {"update_symbol_category", {{"symbol", "AAA"}, {"newCategory", "Bonds"}}},
      {"rename_category", {{"oldCategory", "Equity"}, {"newCategory", "Cash"}}},
      {"reset_categories", Json::object()},
      {"add_cashlike_inclusion", {{"symbol", "AAA"}}},
      {"remove_cashlike_inclusion", {{"symbol", "SPAXX**"}}},
      {"enrich_portfolio_with_categories", {{"lookupCsvPath", lookup}}},
  };
  // SPAXX** is listed for the removal to have something to move.
  app.reply("add_cashlike_inclusion", {{"symbol", "SPAXX**"}});
  app.reply("update_symbol_category", {{"symbol", "SPAXX**"}, {"newCategory", "Sweep"}});
  const Splits before = splits(app);
  auto state = [&app] {
    auto r = app.portfolio([](Connection& c) {
      return c.query_row(
          "SELECT (SELECT group_concat(symbol || '=' || coalesce(category, '-'), ' ') FROM "
          "(SELECT * FROM symbols ORDER BY symbol)) || ' | ' || "
          "(SELECT coalesce(group_concat(symbol, ' '), '') FROM cashlike_inclusions)",
          [](const Row& r) { return r.get<std::string>(0); });
    });
    return r ? *r : r.error().text();
  };
  const std::string stored = state();
  ASSERT_TRUE(app.portfolio([](Connection& c) {
    return c.execute_batch(
        "CREATE TRIGGER refuse_split BEFORE UPDATE ON portfolio_snapshots BEGIN SELECT RAISE(ABORT, 'split "
        "refused'); END;");
  }));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    EXPECT_NE(app.error(c.command, c.args).find("split refused"), std::string::npos);
    EXPECT_EQ(state(), stored);
    EXPECT_EQ(splits(app), before);
  }
}

// A file of an earlier version: its snapshot was split when it was made,
// before AAA was given a bond category.
void write_older_file_with_a_bond(const std::filesystem::path& file) {
  auto conn = portfolio_core::db::open_connection(file.string());
  ASSERT_TRUE(conn);
  auto r = conn->execute_batch(std::string(wendle_test::kOlderSchema) +
                               "UPDATE symbols SET category = 'Municipal Bond' WHERE symbol = 'AAA';");
  ASSERT_TRUE(r) << r.error().text();
}

// A file made before the splits followed the classification (no key), or
// split by the rule before this one (the key at "1", which read
// "Money-Market" as in-market and matched the cash-like list in the stored
// case), is split again once at start, and the key then holds "2". The
// stored split, 3,500 all in-market, is the earlier rule's.
TEST(SnapshotSplits, ADatabaseMadeBeforeIsSplitAgainOnce) {
  for (const char* key_sql : {"DELETE FROM app_state WHERE key = 'snapshots.split_rule';",
                              "UPDATE app_state SET value = '1' WHERE key = 'snapshots.split_rule';"}) {
    SCOPED_TRACE(key_sql);
    AppFixtureOptions options;
    options.portfolio_before_start = [key_sql](Connection& c) {
      ASSERT_TRUE(c.execute_batch(
          std::string(
              "INSERT INTO symbols (symbol, description, category) VALUES ('AAA', 'Alpha', 'Equity'), "
              "('BOND', 'Bond Fund', 'Fixed-Income'), ('mmkt', 'Money Fund', 'Money-Market'), "
              "('spaxx', 'Sweep', NULL), ('SPAXX', 'Sweep', NULL);"
              "INSERT INTO cashlike_inclusions (symbol) VALUES ('SPAXX');"
              "INSERT INTO portfolio_snapshots (snapshot_date, total_value, in_market_value, ballast_value, "
              "num_holdings) VALUES ('2025-10-01', 3500, 3500, 0, 4), ('2025-06-30', 1000, 600, 400, 0);"
              "INSERT INTO holding_history (snapshot_id, symbol, total_value, category) VALUES "
              "(1, 'AAA', 2000, NULL), (1, 'BOND', 1000, NULL), (1, 'mmkt', 300, NULL), "
              "(1, 'spaxx', 200, NULL);") +
          key_sql));
    };
    AppFixture app(options);
    // AAA 2,000 in-market; BOND 1,000 and mmkt 300 by category, spaxx 200 by
    // the list: ballast 1,500.
    const Splits resplit = {{"2025-06-30", {600, 400}}, {"2025-10-01", {2000, 1500}}};
    EXPECT_EQ(splits(app), resplit);
    EXPECT_EQ(wendle_test::text(app, "SELECT value FROM app_state WHERE key = 'snapshots.split_rule'"), "2");

    // Once: with the key at "2" a start splits nothing again.
    ASSERT_TRUE(app.portfolio([](Connection& c) {
      return c.execute(
          "UPDATE portfolio_snapshots SET in_market_value = 3000, ballast_value = 500 "
          "WHERE snapshot_date = '2025-10-01'");
    }));
    app.restart();
    EXPECT_EQ(splits(app)["2025-10-01"], (Split{3000, 500}));
  }
}

// A restored backup is split again unless its key holds "2": one of an
// earlier version (no key, nor an app_state table) and one at "1" are, one
// at "2" keeps the split it holds.
TEST(SnapshotSplits, ARestoredBackupIsSplitAgainUnlessAtTheRule) {
  AppFixture app;
  // The older version's one snapshot holds AAA 900 (now a bond fund) and BBB 0: ballast 900.
  auto older = app.root() / "older.db";
  write_older_file_with_a_bond(older);
  app.reply("restore_database", {{"backupFilePath", older.string()}});
  EXPECT_EQ(splits(app), (Splits{{"2024-01-02", {0, 900}}}));
  EXPECT_EQ(wendle_test::text(app, "SELECT value FROM app_state WHERE key = 'snapshots.split_rule'"), "2");

  // QBND 10,000 of "Fixed Income", QEQ 17,000 of equity, stored all in-market.
  struct Case {
    const char* what;
    const char* key_sql;  // the backup's split rule key
    Split restored;
  } cases[] = {
      {"at 1", "UPDATE app_state SET value = '1' WHERE key = 'snapshots.split_rule';", {17000, 10000}},
      {"at 2", "UPDATE app_state SET value = '2' WHERE key = 'snapshots.split_rule';", {27000, 0}},
      // A value column of no type keeps the number 2, which our text column reads "2".
      {"at 2 as a number",
       "DROP TABLE app_state; CREATE TABLE app_state (key TEXT PRIMARY KEY, value NOT NULL, updated_at "
       "TIMESTAMP); INSERT INTO app_state (key, value) VALUES ('snapshots.split_rule', 2);",
       {27000, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto backup = app.root() / (std::string(c.what) + ".db");
    wendle_test::write_database(backup, [&](Connection& conn) {
      auto written = conn.execute_batch(
          std::string("INSERT INTO symbols (symbol, description, category) VALUES ('QBND', 'Bond', 'Fixed "
                      "Income'), ('QEQ', 'Equity', 'U.S. Equity');"
                      "INSERT INTO portfolio_snapshots (snapshot_date, total_value, in_market_value, "
                      "ballast_value, num_holdings) VALUES ('2025-12-31', 27000, 27000, 0, 2);"
                      "INSERT INTO holding_history (snapshot_id, symbol, total_value) VALUES (1, 'QBND', "
                      "10000), (1, 'QEQ', 17000);") +
          c.key_sql);
      ASSERT_TRUE(written) << written.error().text();
    });
    app.reply("restore_database", {{"backupFilePath", backup.string()}});
    EXPECT_EQ(splits(app), (Splits{{"2025-12-31", c.restored}}));
    EXPECT_EQ(wendle_test::text(app, "SELECT value FROM app_state WHERE key = 'snapshots.split_rule'"), "2");
  }
}

// A backup from before the splits followed the classification, restored:
// its snapshots are split from their rows as our columns hold them, whatever
// types and collations the backup declared, and a category edit then moves
// each symbol's own value once. The snapshot, split before the lookup
// (all in-market), holds
//   AAA (Short-Term Treasuries)  42,410.34   ballast
//   aaa (no category)             1,000.00   in-market, AAA's twin under NOCASE
//   BBB (Equity)                147,618.22   in-market
//   SPAXX** (Money Market)       57,125.26   ballast
// total 248,153.82: in-market 1,000.00 + 147,618.22 = 148,618.22,
// ballast 42,410.34 + 57,125.26 = 99,535.60.
TEST(SnapshotSplits, ARestoredBackupIsSplitInOurSchema) {
  const Split kSplit{148618.22, 99535.60};
  // AAA to Equity: 148,618.22 + 42,410.34 = 191,028.56; 99,535.60 - 42,410.34 = 57,125.26.
  const Split kAfterEdit{191028.56, 57125.26};
  struct Case {
    const char* what;
    const char* symbol_column;  // holding_history.symbol as the backup declares it
    const char* value_column;   // holding_history.total_value as the backup declares it
    Split restored, edited;
  } cases[] = {
      {"our own declarations", "symbol TEXT NOT NULL", "total_value REAL NOT NULL", kSplit, kAfterEdit},
      {"values declared as text", "symbol TEXT NOT NULL", "total_value TEXT NOT NULL", kSplit, kAfterEdit},
      {"symbols compared without case", "symbol TEXT NOT NULL COLLATE NOCASE", "total_value REAL NOT NULL",
       kSplit, kAfterEdit},
      {"both", "symbol TEXT NOT NULL COLLATE NOCASE", "total_value TEXT NOT NULL", kSplit, kAfterEdit},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AppFixture app;
    const auto backup = app.root() / "backup.db";
    wendle_test::write_database(backup, [&](Connection& conn) {
      const std::string sql =
          std::string(
              "DROP TABLE holding_history;"
              "CREATE TABLE holding_history (id INTEGER PRIMARY KEY AUTOINCREMENT, "
              "snapshot_id INTEGER NOT NULL REFERENCES portfolio_snapshots(snapshot_id), ") +
          c.symbol_column + " REFERENCES symbols(symbol), " + c.value_column +
          ", gain_loss_dollar REAL, gain_loss_percent REAL, quantity REAL, current_price REAL, category "
          "TEXT, "
          "account_positions INTEGER, cost_basis REAL, is_cost_basis_approximate INTEGER DEFAULT 0);"
          "INSERT INTO symbols (symbol, description, category) VALUES ('AAA', 'Alpha', 'Short-Term "
          "Treasuries'), ('aaa', 'Alpha twin', NULL), ('BBB', 'Beta', 'Equity'), ('SPAXX**', 'Money Market', "
          "'Money Market');"
          "INSERT INTO portfolio_snapshots (snapshot_date, total_value, in_market_value, ballast_value, "
          "num_holdings) VALUES ('2025-10-01', 248153.82, 248153.82, 0, 4);"
          "INSERT INTO holding_history (snapshot_id, symbol, total_value) VALUES (1, 'AAA', 42410.34), "
          "(1, 'aaa', 1000.00), (1, 'BBB', 147618.22), (1, 'SPAXX**', 57125.26);"
          "DELETE FROM app_state WHERE key = 'snapshots.split_rule';";
      auto written = conn.execute_batch(sql);
      ASSERT_TRUE(written) << written.error().text();
    });
    auto split_of = [&app] { return splits(app)["2025-10-01"]; };
    auto near = [](const Split& got, const Split& want) {
      return std::fabs(got.in_market - want.in_market) < 1e-6 && std::fabs(got.ballast - want.ballast) < 1e-6;
    };
    app.reply("restore_database", {{"backupFilePath", backup.string()}});
    EXPECT_PRED2(near, split_of(), c.restored);
    app.reply("update_symbol_category", {{"symbol", "AAA"}, {"newCategory", "Equity"}});
    EXPECT_PRED2(near, split_of(), c.edited);
    app.restart();
    EXPECT_PRED2(near, split_of(), c.edited);
    EXPECT_EQ(wendle_test::text(app, "SELECT value FROM app_state WHERE key = 'snapshots.split_rule'"), "2");
  }
}

}  // namespace
