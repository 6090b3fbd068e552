// The per-version demo copy: made once through the temporary file, reused
// afterwards, forced only by WENDLE_FORCE_DEMO_EXTRACT=1; and the demo
// database the build ships, whose decisions show their verdicts.
#include "lib/demo_db.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <map>
#include <optional>

#include "db/connection.h"
#include "support/app_fixture.h"
#include "support/temp_dir.h"

namespace wendle_finance_lib {
namespace {

namespace fs = std::filesystem;
using wendle_test::read_file;
using wendle_test::TempDir;

// Sets the variable for the life of the object (unset when `value` is none).
class ForceFlag {
 public:
  explicit ForceFlag(std::optional<std::string> value) {
    if (value)
      ::setenv("WENDLE_FORCE_DEMO_EXTRACT", value->c_str(), 1);
    else
      ::unsetenv("WENDLE_FORCE_DEMO_EXTRACT");
  }
  ~ForceFlag() { ::unsetenv("WENDLE_FORCE_DEMO_EXTRACT"); }
};

struct Dirs {
  TempDir dir;
  AppHandle app;
  fs::path cache = dir / "cache" / "nested";
  fs::path copy = cache / "demo-0.11.0.db";
  Dirs() { app.resource_dir = dir / "res"; }
  void ship(const std::string& content) const { dir.write("res/resources/demo.db", content); }
};

TEST(DemoDb, FirstStartCopiesThroughTemporaryFileAndLaterStartsReuse) {
  ForceFlag unset(std::nullopt);
  Dirs d;
  d.ship("shipped-v1");
  d.dir.write("cache/nested/demo-0.11.0.tmp", "left over");
  ::chmod((d.cache / "demo-0.11.0.tmp").c_str(), 0444);
  d.dir.write("cache/nested/demo-0.10.0.db", "older version");

  auto first = extract_demo_db(d.app, d.cache);
  ASSERT_TRUE(first) << first.error().display();
  EXPECT_EQ(*first, d.copy);
  EXPECT_EQ(read_file(d.copy), "shipped-v1");
  EXPECT_FALSE(fs::exists(d.cache / "demo-0.11.0.tmp"));
  EXPECT_EQ(read_file(d.cache / "demo-0.10.0.db"), "older version");

  // Neither a changed shipped file nor a missing one matters once the copy exists.
  d.ship("shipped-v2");
  ASSERT_TRUE(extract_demo_db(d.app, d.cache));
  EXPECT_EQ(read_file(d.copy), "shipped-v1");
  fs::remove(d.app.resource_dir / "resources" / "demo.db");
  ASSERT_TRUE(extract_demo_db(d.app, d.cache));
}

TEST(DemoDb, OnlyTheExactValueOneForcesAFreshCopy) {
  struct Case {
    const char* value;
    bool forced;
  };
  const Case cases[] = {{"1", true},   {"true", false}, {"yes", false},
                        {" 1", false}, {"01", false},   {"", false}};
  for (const Case& c : cases) {
    Dirs d;
    d.ship("new");
    d.dir.write("cache/nested/demo-0.11.0.db", "old");
    ForceFlag flag(std::string(c.value));
    auto r = extract_demo_db(d.app, d.cache);
    ASSERT_TRUE(r) << c.value << ": " << r.error().display();
    EXPECT_EQ(read_file(d.copy), c.forced ? "new" : "old") << "'" << c.value << "'";
  }
}

TEST(DemoDb, MissingShippedFileFailsWithItsPath) {
  Dirs d;
  const std::string expected =
      "path error: Bundled demo.db not found at " + (d.app.resource_dir / "resources" / "demo.db").string();
  {
    ForceFlag unset(std::nullopt);
    auto r = extract_demo_db(d.app, d.cache);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().display(), expected);
  }
  d.dir.write("cache/nested/demo-0.11.0.db", "old");
  ForceFlag forced(std::string("1"));
  auto r = extract_demo_db(d.app, d.cache);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().display(), expected);
  EXPECT_EQ(read_file(d.copy), "old");
}

TEST(DemoDb, UncreatableCacheDirectoryIsAnIoError) {
  ForceFlag unset(std::nullopt);
  Dirs d;
  d.ship("x");
  d.dir.write("cache", "a file where the folder should be");
  auto r = extract_demo_db(d.app, d.cache);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().display().rfind("io error: ", 0), 0u) << r.error().display();
}

// The demo database as the build made it (scripts/make-demo-db).
const std::filesystem::path kBuiltDemo = WENDLE_BIN_DIR "/resources/demo.db";

// Every confirmed demo decision is valued on the day of the last positions
// file (the prices of AAA, BBB and TIPZ; GGG, sold off, priced on that day in
// the decisions' own price store at 86.75), with its splits answered and no
// price needed. The figures, from the demo's trades and that file:
//   Energy into growth: 40 GGG sold @ 86.10 (3,444) bought 45 BBB @ 66.80
//     (3,006): held 40 × 86.75 = 3,470.00, actual 45 × 70.91 = 3,190.95,
//     −279.05 (−279.05 / 3,470 = −8.04 %).
//   Energy into broad market: 25 GGG sold @ 91.30 (2,282.50) bought 20 AAA
//     @ 118.20 (2,364): held 25 × 86.75 = 2,168.75, actual 20 × 122.22 =
//     2,444.40, +275.65 (+12.71 %).
//   Inflation bonds into the index: 100 TIPZ sold @ 10.66 (1,066) bought 9
//     AAA @ 121.40 (1,092.60): held 100 × 10.65 = 1,065.00, actual 9 × 122.22
//     = 1,099.98, +34.98 (+3.28 %).
TEST(ShippedDemo, EveryDecisionShowsItsVerdict) {
  if (!std::filesystem::exists(kBuiltDemo)) GTEST_SKIP() << kBuiltDemo << " is not built";
  wendle_test::AppFixtureOptions options;
  options.demo = [](portfolio_core::db::Connection& c) {
    auto built =
        portfolio_core::db::Connection::open(kBuiltDemo.string(), portfolio_core::db::kReadOnlyOpenFlags);
    ASSERT_TRUE(built) << built.error().text();
    ASSERT_TRUE(c.copy_from(*built));
  };
  wendle_test::AppFixture app(options);
  auto last_price_day = app.demo([](portfolio_core::db::Connection& c) {
    return c.query_row("SELECT date(price_date) FROM market_data WHERE symbol = 'AAA'",
                       [](const portfolio_core::db::Row& r) { return r.get<std::string>(0); });
  });
  ASSERT_TRUE(last_price_day);

  struct Verdict {
    double held;
    double actual;
  };
  const std::map<std::string, Verdict> expected = {
      {"Energy into growth", {3470.00, 3190.95}},
      {"Energy into broad market", {2168.75, 2444.40}},
      {"Inflation bonds into the index", {1065.00, 1099.98}},
  };
  std::map<std::string, Verdict> seen;
  for (const Json& d :
       app.reply("list_allocation_decisions", {{"status", "confirmed"}, {"source", "Demo"}})) {
    const std::string name = d["name"].get<std::string>();
    Json cf = app.reply("get_counterfactual", {{"decisionId", d["id"]}, {"source", "Demo"}});
    SCOPED_TRACE(name + ": " + cf.dump());
    EXPECT_EQ(cf["valued_on"], *last_price_day);
    EXPECT_EQ(cf["splits_unchecked_symbols"], Json::array());
    EXPECT_EQ(cf["price_needed_symbols"], Json::array());
    ASSERT_TRUE(cf["decision_delta"].is_number());
    double held = 0;
    for (const Json& s : cf["sources"]) held += s["counterfactual_value"].get<double>();
    seen[name] = {held, cf["actual_value"].get<double>()};
    EXPECT_NEAR(cf["decision_delta"].get<double>(), cf["actual_value"].get<double>() - held, 1e-9);
    EXPECT_NEAR(cf["decision_delta_percent"].get<double>(),
                (cf["actual_value"].get<double>() - held) / held * 100, 1e-9);
  }
  ASSERT_EQ(seen.size(), expected.size());
  for (const auto& [name, want] : expected) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(seen.count(name));
    EXPECT_NEAR(seen[name].held, want.held, 1e-6);
    EXPECT_NEAR(seen[name].actual, want.actual, 1e-6);
  }
}

}  // namespace
}  // namespace wendle_finance_lib
