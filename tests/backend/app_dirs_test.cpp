// Where the desktop program keeps its data, cache and shipped resources.
#include "lib/app_dirs.h"

#include <gtest/gtest.h>

#include <map>

#include "support/temp_dir.h"

namespace wendle_finance_lib::app_dirs {
namespace {

namespace fs = std::filesystem;

// env_of returns an Env that reads only the given map. A name missing from the map gives nullopt,
// which differs from a name set to "" as in the empty HOME case.
Env env_of(std::map<std::string, std::string> vars) {
  return [vars](const char* name) -> std::optional<std::string> {
    auto it = vars.find(name);
    if (it == vars.end()) return std::nullopt;
    return it->second;
  };
}

// The table's cases: absolute XDG_DATA_HOME and XDG_CACHE_HOME are used as they are. An empty or
// relative one falls back to HOME's .local/share or .cache. Only XDG_DATA_HOME set gives a data
// folder but no cache folder. No HOME, or an empty one, fails both.
TEST(AppDirs, XdgFoldersWinWhenAbsoluteOtherwiseHomeDefaults) {
  struct Case {
    std::map<std::string, std::string> vars;
    // An empty expected path means the call must fail. For data the message must also mention
    // HOME; for cache only the failure is checked.
    const char* data;  // "" = failure
    const char* cache;
  };
  const Case cases[] = {
      {{{"HOME", "/home/u"}}, "/home/u/.local/share/com.x", "/home/u/.cache/com.x"},
      {{{"HOME", "/home/u"}, {"XDG_DATA_HOME", "/d"}, {"XDG_CACHE_HOME", "/c"}}, "/d/com.x", "/c/com.x"},
      {{{"HOME", "/home/u"}, {"XDG_DATA_HOME", ""}, {"XDG_CACHE_HOME", "rel/c"}},
       "/home/u/.local/share/com.x",
       "/home/u/.cache/com.x"},
      {{{"XDG_DATA_HOME", "/d"}}, "/d/com.x", ""},
      {{}, "", ""},
      {{{"HOME", ""}}, "", ""},
  };
  for (const Case& c : cases) {
    auto env = env_of(c.vars);
    auto data = data_dir(env, "com.x");
    auto cache = cache_dir(env, "com.x");
    // `*c.data` is nonzero exactly when the expected path is not the empty string.
    if (*c.data) {
      ASSERT_TRUE(data) << data.error();
      EXPECT_EQ(*data, fs::path(c.data));
    } else {
      ASSERT_FALSE(data);
      EXPECT_NE(data.error().find("HOME is not set"), std::string::npos) << data.error();
    }
    if (*c.cache) {
      ASSERT_TRUE(cache) << cache.error();
      EXPECT_EQ(*cache, fs::path(c.cache));
    } else {
      EXPECT_FALSE(cache);
    }
  }
}

// resource_dir looks for resources/demo.db first beside the program, then under
// share/wendle-finance one level above the program's folder. When neither exists, it answers the
// program's folder.
TEST(AppDirs, ResourcesBesideTheProgramThenInTheInstallPrefix) {
  wendle_test::TempDir dir;
  const fs::path bin_exe = dir / "bin" / "wendle-finance";
  dir.write("bin/wendle-finance", "");

  // Neither place holds the demo database: the program's folder (for the message).
  EXPECT_EQ(resource_dir(bin_exe), dir / "bin");

  dir.write("share/wendle-finance/resources/demo.db", "x");
  // std::filesystem::path equality compares components without normalizing, so resource_dir must
  // answer this normalized path with no "." or ".." left in it.
  EXPECT_EQ(resource_dir(bin_exe), (dir / "share" / "wendle-finance").lexically_normal());

  // Once both places hold demo.db, the program's own folder wins over the install prefix.
  dir.write("bin/resources/demo.db", "x");
  EXPECT_EQ(resource_dir(bin_exe), dir / "bin");
}

}  // namespace
}  // namespace wendle_finance_lib::app_dirs
