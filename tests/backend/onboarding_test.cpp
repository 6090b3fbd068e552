// Onboarding state: the reconcile's transitions (at start-up and on request),
// the import marking's seeding, completion, and the flag rules.
#include <gtest/gtest.h>

#include <optional>
#include <regex>
#include <string>

#include "support/app_fixture.h"

namespace {

using portfolio_core::db::Connection;
using portfolio_core::db::Row;
using wendle_test::AppFixture;
using wendle_test::AppFixtureOptions;
using wendle_test::Json;

// Reads an app_state value through the fixture's portfolio connection. nullopt means there is no
// row for the key; a failed query records a test failure and also gives nullopt.
std::optional<std::string> stored(AppFixture& app, const std::string& key) {
  auto v = app.portfolio([&](Connection& c) {
    return c.query_optional(
        "SELECT value FROM app_state WHERE key = ?1", [](const Row& r) { return r.get<std::string>(0); },
        key);
  });
  EXPECT_TRUE(v);
  return v ? *v : std::nullopt;
}

// Counts the rows of table, which is spliced into the SQL as text so a caller can append a WHERE
// clause. A failed query records a failure and gives −1, which no expected count equals.
int64_t rows(AppFixture& app, const std::string& table) {
  auto n = app.portfolio([&](Connection& c) {
    return c.query_row("SELECT COUNT(*) FROM " + table, [](const Row& r) { return r.get<int64_t>(0); });
  });
  EXPECT_TRUE(n);
  return n ? *n : -1;
}

// Runs one or several statements. On failure the ASSERT ends only this helper, not the calling
// test, so later checks still run.
void exec(Connection& c, const std::string& sql) {
  auto r = c.execute_batch(sql);
  ASSERT_TRUE(r) << r.error().text() << " in " << sql;
}

// One symbol and one holding worth 10: the smallest seed that gives the reconcile data to see.
constexpr const char* kHolding =
    "INSERT INTO symbols (symbol, description) VALUES ('AAA', 'Alpha');"
    "INSERT INTO holdings (symbol, account_name, quantity, current_value) VALUES ('AAA', 'Z12345678', 1, "
    "10);";

// Upserts one key. Key and value are spliced between quotes, so neither may contain a single
// quote.
void put(Connection& c, const std::string& key, const std::string& value) {
  exec(c, "INSERT OR REPLACE INTO app_state (key, value) VALUES ('" + key + "', '" + value + "')");
}

TEST(Onboarding, FreshDatabaseStartsWithoutData) {
  AppFixture app;
  // Compared as whole JSON text, so key order and the null literals are pinned too.
  EXPECT_EQ(wendle_finance_lib::write_json(app.reply("get_onboarding_state")),
            R"({"state":"licensed_no_data","step_export_done":false,"step_import_done":false,)"
            R"("step_structure_done":false,"last_import_at":null,"completed_at":null})");
  // With no holdings nothing is seeded.
  EXPECT_EQ(rows(app, "sleeves"), 0);
  EXPECT_EQ(rows(app, "categories"), 0);
  // The start-up reconcile wrote the state and three cleared flags.
  EXPECT_EQ(stored(app, "onboarding.state"), "licensed_no_data");
  EXPECT_EQ(stored(app, "onboarding.step.structure_done"), "0");

  // The export flag survives a later reconcile while there is no data.
  EXPECT_EQ(app.reply("mark_export_done"), Json(nullptr));
  EXPECT_EQ(app.reply("reconcile_onboarding_state"), Json(nullptr));
  EXPECT_EQ(app.reply("get_onboarding_state")["step_export_done"], true);
}

// The start-up reconcile over a prepared portfolio database.
TEST(Onboarding, StartupReconcileTransitions) {
  // seed runs before start-up, so the expectations describe the start-up reconcile's result. An
  // empty optional means the flag row must be absent.
  struct Case {
    const char* name;
    std::string seed;  // SQL run on the migrated database before start-up
    const char* state;
    std::optional<std::string> export_flag, import_flag, structure_flag;
    int64_t sleeves, categories;
  };
  // Read across the cases: an onboarding.completed_at row, even an empty one, settles the state
  // and writes and seeds nothing. No holdings fall back with all three flags cleared. Holdings
  // give has_data with the export and import flags set and 3 sleeves and 5 categories seeded. A
  // stored onboarded state with holdings stays and writes no flags, though the defaults are still
  // seeded. A sleeve with a member gives onboarded with all flags set and no defaults added to
  // either table.
  const Case cases[] = {
      {"completed wins over everything, nothing seeded",
       "INSERT INTO app_state (key, value) VALUES ('onboarding.completed_at', ''), ('onboarding.state', "
       "'x');" +
           std::string(kHolding),
       "onboarded", std::nullopt, std::nullopt, std::nullopt, 0, 0},
      {"emptied holdings fall back and clear the flags",
       "INSERT INTO app_state (key, value) VALUES ('onboarding.state', 'onboarded'),"
       " ('onboarding.step.export_done', '1'), ('onboarding.step.import_done', '1'),"
       " ('onboarding.step.structure_done', '1');",
       "licensed_no_data", "0", "0", "0", 0, 0},
      {"holdings without sleeve members give has_data and seed", kHolding, "has_data", "1", "1", std::nullopt,
       3, 5},
      {"onboarded stays while holdings exist, members or not",
       "INSERT INTO app_state (key, value) VALUES ('onboarding.state', 'onboarded');" + std::string(kHolding),
       "onboarded", std::nullopt, std::nullopt, std::nullopt, 3, 5},
      {"a user sleeve with a member gives onboarded; its table is not seeded",
       std::string(kHolding) + "INSERT INTO sleeves (sleeve_id, name) VALUES ('s1', 'Mine');"
                               "INSERT INTO sleeve_symbols (sleeve_id, symbol) VALUES ('s1', 'AAA');"
                               "INSERT INTO categories (name) VALUES ('Own');",
       "onboarded", "1", "1", "1", 1, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AppFixtureOptions options;
    // Captures c by reference; it runs while the fixture starts, inside this iteration.
    options.portfolio_before_start = [&](Connection& conn) { exec(conn, c.seed); };
    AppFixture app(options);
    EXPECT_EQ(stored(app, "onboarding.state"), c.state);
    EXPECT_EQ(stored(app, "onboarding.step.export_done"), c.export_flag);
    EXPECT_EQ(stored(app, "onboarding.step.import_done"), c.import_flag);
    EXPECT_EQ(stored(app, "onboarding.step.structure_done"), c.structure_flag);
    EXPECT_EQ(rows(app, "sleeves"), c.sleeves);
    EXPECT_EQ(rows(app, "categories"), c.categories);
  }
}

TEST(Onboarding, SeedsDefaultsInOrderWithFreshIds) {
  AppFixtureOptions options;
  options.portfolio_before_start = [](Connection& c) { exec(c, kHolding); };
  AppFixture app(options);
  auto sleeves = app.portfolio([](Connection& c) {
    return c.query_all("SELECT sleeve_id, name, role, display_order FROM sleeves ORDER BY display_order",
                       [](const Row& r) -> portfolio_core::db::DbResult<std::string> {
                         WENDLE_TRY_ASSIGN(auto id, r.get<std::string>(0));
                         WENDLE_TRY_ASSIGN(auto name, r.get<std::string>(1));
                         WENDLE_TRY_ASSIGN(auto role, r.get<std::string>(2));
                         WENDLE_TRY_ASSIGN(auto order, r.get<int64_t>(3));
                         return id + "|" + name + "|" + role + "|" + std::to_string(order);
                       });
  });
  ASSERT_TRUE(sleeves);
  ASSERT_EQ(sleeves->size(), 3u);
  // The id must have the version-4 UUID form (the 4 and a variant digit of 8, 9, a or b); the rest
  // of the row is captured for comparison.
  const std::regex row(R"([0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}\|(.*))");
  const char* expected[] = {
      "Core Market Exposure|Foundational broad equity exposure|0",
      "Defense & Liquidity|Stability, income, and drawdown control|1",
      "High-Conviction Positions|Capital allocated based on specific insight or belief|2"};
  for (size_t i = 0; i < 3; ++i) {
    std::smatch m;
    ASSERT_TRUE(std::regex_match((*sleeves)[i], m, row)) << (*sleeves)[i];
    EXPECT_EQ(m[1], expected[i]);
  }
  // The first 36 characters are the UUID, so the first two sleeves carry distinct ids.
  EXPECT_NE((*sleeves)[0].substr(0, 36), (*sleeves)[1].substr(0, 36));

  auto categories = app.portfolio([](Connection& c) {
    // rowid order follows insertion here, so this checks the order the defaults are written in.
    return c.query_all("SELECT name FROM categories ORDER BY rowid",
                       [](const Row& r) { return r.get<std::string>(0); });
  });
  ASSERT_TRUE(categories);
  EXPECT_EQ(*categories, (std::vector<std::string>{"U.S. Equity", "International Equity", "Fixed Income",
                                                   "Cash & Cash Equivalents", "Alternatives"}));

  // Every sleeve deleted: the next reconcile seeds again, with new ids.
  const std::string first_id = (*sleeves)[0].substr(0, 36);
  ASSERT_TRUE(app.portfolio([](Connection& c) { return c.execute("DELETE FROM sleeves"); }));
  EXPECT_EQ(app.reply("reconcile_onboarding_state"), Json(nullptr));
  EXPECT_EQ(rows(app, "sleeves"), 3);
  // rows() takes the WHERE clause as part of its table argument.
  EXPECT_EQ(rows(app, "sleeves WHERE sleeve_id = '" + first_id + "'"), 0);
}

TEST(Onboarding, CompletionAndFlagValues) {
  AppFixtureOptions options;
  options.portfolio_before_start = [](Connection& c) { exec(c, kHolding); };
  AppFixture app(options);
  ASSERT_EQ(app.reply("get_onboarding_state")["state"], "has_data");

  // Only the exact text "1" sets a flag.
  ASSERT_TRUE(app.portfolio([](Connection& c) {
    return c.execute("UPDATE app_state SET value = 'true' WHERE key = 'onboarding.step.export_done'");
  }));
  // Each value replaces the previous one through put and is read back through the command.
  for (const char* value : {"true", "yes", "01", ""}) {
    app.portfolio([&](Connection& c) { put(c, "onboarding.step.import_done", value); });
    EXPECT_EQ(app.reply("get_onboarding_state")["step_import_done"], false) << value;
  }
  app.portfolio([&](Connection& c) { put(c, "onboarding.step.import_done", "1"); });

  // Completion sets the state and the structure flag and stamps completed_at, but leaves the other
  // flags as stored.
  EXPECT_EQ(app.reply("complete_onboarding"), Json(nullptr));
  Json s = app.reply("get_onboarding_state");
  EXPECT_EQ(s["state"], "onboarded");
  EXPECT_EQ(s["step_structure_done"], true);
  EXPECT_EQ(s["step_export_done"], false);  // left as it was ("true")
  EXPECT_EQ(s["step_import_done"], true);
  // No import was marked, so last_import_at stays null.
  EXPECT_EQ(s["last_import_at"], nullptr);
  ASSERT_TRUE(s["completed_at"].is_string());
  // completed_at is UTC text with a +00:00 offset and either no fraction or 3, 6 or 9 fractional
  // digits.
  EXPECT_TRUE(
      std::regex_match(s["completed_at"].get<std::string>(),
                       std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d{3}|\.\d{6}|\.\d{9})?\+00:00)")));
  // Completion also writes the toast flag as "0", read here straight from app_state.
  EXPECT_EQ(stored(app, "ui.toast.setup_complete_shown"), "0");

  // Once completed, a changed state is put back and nothing else moves.
  app.portfolio([&](Connection& c) {
    put(c, "onboarding.state", "x");
    exec(c, "DELETE FROM holdings");
  });
  EXPECT_EQ(app.reply("reconcile_onboarding_state"), Json(nullptr));
  EXPECT_EQ(stored(app, "onboarding.state"), "onboarded");
  // The structure flag survives without holdings, unlike the pre-completion fallback that clears
  // every flag.
  EXPECT_EQ(stored(app, "onboarding.step.structure_done"), "1");
}

TEST(Onboarding, MissingStoreIsADatabaseError) {
  AppFixture app;
  // Dropping the store makes both reads and writes fail, with the SQLite message behind the
  // "database error: " prefix.
  ASSERT_TRUE(app.portfolio([](Connection& c) { return c.execute_batch("DROP TABLE app_state"); }));
  EXPECT_EQ(app.error("get_onboarding_state"), "database error: no such table: app_state");
  EXPECT_EQ(app.error("mark_export_done"), "database error: no such table: app_state");
}

}  // namespace
