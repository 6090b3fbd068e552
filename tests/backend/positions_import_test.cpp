// The positions import command end to end, and the snapshot commands over
// what it stored.
#include <gtest/gtest.h>

#include <regex>

#include "backend/csv_fixtures.h"
#include "commands/csv.h"
#include "support/app_fixture.h"
#include "util/clock.h"

namespace {

using portfolio_core::db::Connection;
using portfolio_core::db::Row;
using wendle_finance_lib::write_json;
using wendle_test::AppFixture;
using wendle_test::Json;

// Imports one positions export dated by its file time, then walks the commands that read or extend
// what the import stored, from onboarding state through snapshots, changes, summaries and
// per-symbol prices.
TEST(PositionsImport, ImportsMarksOnboardingAndSnapshots) {
  AppFixture app;
  auto pos = app.write("pos.csv", wendle_test::kPositionsCsv);
  // Pinning the modification time makes the import's snapshot date 2024-03-01 whatever day the
  // test runs on.
  wendle_test::set_mtime(pos, wendle_test::kMarch1Noon);

  // The reply is compared as serialized text, so key order and number formatting such as 3500.0
  // are fixed along with the values.
  EXPECT_EQ(
      write_json(app.reply("import_fidelity_csvs", {{"csvPaths", {pos.string()}}})),
      R"({"symbols":2,"holdings":2,"total_value":3500.0,"snapshot_created":true,"snapshot_date":"2024-03-01"})");

  Json state = app.reply("get_onboarding_state");
  EXPECT_EQ(state["state"], "has_data");
  EXPECT_EQ(state["step_export_done"], true);
  EXPECT_EQ(state["step_import_done"], true);
  EXPECT_EQ(state["step_structure_done"], false);
  // The import time must be UTC with a +00:00 offset, with either no fraction or one of exactly 3,
  // 6 or 9 digits.
  EXPECT_TRUE(
      std::regex_match(state["last_import_at"].get<std::string>(),
                       std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d{3}|\.\d{6}|\.\d{9})?\+00:00)")));

  // The import's snapshot is dated by the file.
  Json history = app.reply("get_portfolio_history");
  ASSERT_EQ(history.size(), 1u);
  EXPECT_EQ(history[0]["snapshot_date"], "2024-03-01");
  EXPECT_EQ(history[0]["total_value"], 3500.0);
  EXPECT_EQ(history[0]["num_holdings"], 2);
  const int64_t import_id = history[0]["snapshot_id"];
  // With only the import's snapshot stored, a change needs two, so this fails; an explicit null
  // for days is accepted and does not change that.
  EXPECT_EQ(app.error("get_portfolio_changes", {{"days", nullptr}}),
            "Need at least 2 snapshots to calculate changes");

  Json holdings = app.reply("get_snapshot_holdings", {{"snapshotId", import_id}});
  EXPECT_EQ(holdings["snapshot"], history[0]);
  ASSERT_EQ(holdings["holdings"].size(), 2u);
  EXPECT_EQ(holdings["holdings"][0]["symbol"], "AAA");  // largest value first
  // Only the first 40 characters are compared, which fixes the camelCase field names and order at
  // the start of a holding without tying the test to every later field.
  EXPECT_EQ(write_json(holdings["holdings"][0]).substr(0, 40), R"({"symbol":"AAA","totalValue":2500.0,"gai)");

  // A manual snapshot today, twice: the same row, updated in place.
  Json first = app.reply("create_snapshot");
  // A manual snapshot takes today's local date, not the file's date.
  EXPECT_EQ(first["snapshot_date"], portfolio_core::util::local_date_today());
  std::vector<std::string> keys;
  // Keys are gathered in iteration order, so the reply's field order is checked, not just its
  // field set.
  for (auto it = first.begin(); it != first.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"snapshot_id", "snapshot_date", "total_value", "in_market_value",
                                            "ballast_value", "holdings_count"}));
  // A null snapshotDate acts as if it were absent: same day, so the existing row is updated and
  // keeps its id.
  Json again = app.reply("create_snapshot", {{"snapshotDate", nullptr}});
  EXPECT_EQ(again["snapshot_id"], first["snapshot_id"]);
  EXPECT_EQ(again["total_value"], 3500.0);

  Json changes = app.reply("get_portfolio_changes");
  EXPECT_EQ(changes["from_date"], "2024-03-01");
  EXPECT_EQ(changes["to_date"], first["snapshot_date"]);
  // Both snapshots hold the same holdings at the same values, so the change is exactly zero.
  EXPECT_EQ(changes["total_change"], 0.0);
  EXPECT_EQ(changes["oldest_snapshot"]["snapshot_id"], import_id);
  EXPECT_TRUE(changes["newest_snapshot"].contains("num_holdings"));

  Json summary = app.reply("get_snapshots_summary");
  EXPECT_EQ(summary["total_snapshots"], 2);
  EXPECT_EQ(summary["from_date"], "2024-03-01");
  EXPECT_EQ(summary["current_snapshot"]["snapshot_id"], first["snapshot_id"]);

  Json prices = app.reply("get_symbol_price_history", {{"symbol", "AAA"}});
  ASSERT_EQ(prices.size(), 2u);
  EXPECT_EQ(write_json(prices[0]), R"({"snapshotDate":"2024-03-01","currentPrice":250.0})");
  // Symbol lookup is case-sensitive: lower-case aaa matches no rows.
  EXPECT_EQ(app.reply("get_symbol_price_history", {{"symbol", "aaa"}}), Json::array());
  // days 0 still yields one of the two price rows, while a negative day count, here and for
  // history, yields none.
  EXPECT_EQ(app.reply("get_symbol_price_history", {{"symbol", "AAA"}, {"days", 0}}).size(), 1u);
  EXPECT_EQ(app.reply("get_portfolio_history", {{"days", -5}}), Json::array());
  EXPECT_EQ(app.reply("get_symbol_price_history", {{"symbol", "AAA"}, {"days", -5}}), Json::array());

  // Reads follow the source; the demo database is empty.
  EXPECT_EQ(app.reply("get_portfolio_history", {{"source", "Demo"}}), Json::array());
  // Reads against Demo succeed on its empty data, but a write such as a snapshot is refused.
  EXPECT_EQ(app.error("create_snapshot", {{"source", "Demo"}}), "demo portfolio is read-only");
}

// A positions export with sentence-case headers imports as the same export
// with the old headers does.
TEST(PositionsImport, SentenceCaseHeadersImportAsTheOldOnes) {
  std::string sentence_case = wendle_test::kPositionsCsv;
  // find('\n') is the length of the header line, so only the header is swapped and the data rows
  // stay byte for byte.
  sentence_case.replace(0, sentence_case.find('\n'),
                        "Account name,Symbol,Description,Quantity,Last price,Current value,Cost basis total,"
                        "Total gain/loss dollar,Total gain/loss percent");
  std::string replies[2], stored[2];
  const std::string layouts[2] = {wendle_test::kPositionsCsv, sentence_case};
  for (int i = 0; i < 2; ++i) {
    AppFixture app;
    auto pos = app.write("pos.csv", layouts[i]);
    wendle_test::set_mtime(pos, wendle_test::kMarch1Noon);
    replies[i] = write_json(app.reply("import_fidelity_csvs", {{"csvPaths", {pos.string()}}}));
    // Each holding is flattened into one pipe-joined string, with ifnull turning NULL into an
    // empty field, so the two imports can be compared as text.
    auto rows = app.portfolio([](Connection& c) {
      return c.query_all(
          "SELECT symbol || '|' || account_name || '|' || quantity || '|' || ifnull(cost_basis, '') || '|' "
          "|| "
          "ifnull(current_value, '') || '|' || ifnull(last_price, '') || '|' || "
          "ifnull(total_gain_loss_dollars, '') FROM holdings ORDER BY symbol",
          [](const Row& r) { return r.get<std::string>(0); });
    });
    ASSERT_TRUE(rows);
    for (const auto& r : *rows) stored[i] += r + "\n";
  }
  EXPECT_EQ(replies[1], replies[0]);
  EXPECT_EQ(stored[1], stored[0]);
  // The money-market row keeps no cost basis and no gain: its empty fields are NULLs in the table.
  EXPECT_EQ(stored[0],
            "AAA|Z12345678|10.0|2000.0|2500.0|250.0|500.0\nMMKT**|Z12345678|1000.0||1000.0|1.0|\n");
}

TEST(PositionsImport, Failures) {
  AppFixture app;
  struct Case {
    Json args;
    std::string error;
  };
  // An empty list, a null instead of a list, and a path that does not exist each fail with the
  // exact text shown.
  const Case cases[] = {
      {{{"csvPaths", Json::array()}}, "core error: no csv files found in directory"},
      {{{"csvPaths", nullptr}},
       "invalid args `csvPaths` for command `import_fidelity_csvs`: invalid type: null, expected a sequence"},
      {{{"csvPaths", {(app.root() / "missing.csv").string()}}},
       "core error: i/o error: No such file or directory (os error 2)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(write_json(c.args));
    EXPECT_EQ(app.error("import_fidelity_csvs", c.args), c.error);
  }
  // A failed import leaves the onboarding keys alone.
  EXPECT_EQ(app.reply("get_onboarding_state")["step_import_done"], false);
}

// The earliest file date ignores paths that no longer exist and gives no date when none is left.
TEST(PositionsImport, ReplyDateIsTheEarliestFileDate) {
  AppFixture app;
  auto later = app.write("later.csv", wendle_test::kPositionsCsv);
  auto earlier = app.write("earlier.csv", wendle_test::kPositionsCsv);
  auto near_midnight = app.write("tokyo.csv", wendle_test::kPositionsCsv);
  // Two days after the 1st, so this file dates to 2024-03-03.
  wendle_test::set_mtime(later, wendle_test::kMarch1Noon + 2 * 86400);
  wendle_test::set_mtime(earlier, wendle_test::kMarch1Noon, 5);
  // 2024-03-01 00:30 in Tokyo is still 2024-02-29 in UTC.
  wendle_test::set_mtime(near_midnight, wendle_test::kMarch1Noon - 12 * 3600 - 9 * 3600 + 1800);
  const std::string gone = (app.root() / "gone.csv").string();

  struct Case {
    std::vector<std::string> paths;
    std::optional<std::string> date;
  };
  const Case cases[] = {
      {{later.string(), gone, earlier.string()}, "2024-03-01"},
      {{later.string()}, "2024-03-03"},
      {{near_midnight.string()}, "2024-02-29"},
      {{gone}, std::nullopt},
      {{}, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(wendle_finance_lib::commands::csv::extract_earliest_csv_date(c.paths), c.date)
        << c.paths.size();
  }

  // The later file first: the snapshot carries its day, the reply the earlier
  // one. The two hold the same download, so the second is passed over, yet it
  // still dates the reply.
  Json reply = app.reply("import_fidelity_csvs", {{"csvPaths", {later.string(), earlier.string()}}});
  EXPECT_EQ(reply["snapshot_date"], "2024-03-01");
  // Same counts and total as one file alone, since the duplicate download adds nothing.
  EXPECT_EQ(reply["holdings"], 2);
  EXPECT_EQ(reply["total_value"], 3500.0);
  EXPECT_EQ(app.reply("get_portfolio_history")[0]["snapshot_date"], "2024-03-03");
}

TEST(SnapshotCommands, ErrorsAndEmptyDatabase) {
  AppFixture app;
  // An empty database gives a zero count and nulls rather than an error.
  EXPECT_EQ(write_json(app.reply("get_snapshots_summary")),
            R"({"total_snapshots":0,"from_date":null,"to_date":null,"current_snapshot":null})");
  // An unknown snapshot id in a comparison surfaces as the database's no-rows error text.
  EXPECT_EQ(app.error("get_portfolio_changes_by_id", {{"oldSnapshotId", 999}, {"newSnapshotId", 1}}),
            "core error: database error: Query returned no rows");
  EXPECT_EQ(app.error("get_snapshot_holdings", {{"snapshotId", 999}}), "Snapshot 999 not found");
  // rfind at position 0 checks only the prefix: a fractional number is rejected as an argument for
  // the integer id.
  EXPECT_EQ(app.error("get_snapshot_holdings", {{"snapshotId", 7.0}}).rfind("invalid args `snapshotId`", 0),
            0u);
  // No snapshots gives an empty history, not an error.
  EXPECT_EQ(app.reply("get_portfolio_history"), Json::array());
}

}  // namespace
