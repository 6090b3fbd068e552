// The per-version demo copy: made once through the temporary file, reused
// afterwards, forced only by WENDLE_FORCE_DEMO_EXTRACT=1.
#include "lib/demo_db.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <optional>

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

}  // namespace
}  // namespace wendle_finance_lib
