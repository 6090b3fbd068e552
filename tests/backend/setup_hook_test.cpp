// The start-up data steps and the one message a failure ends start-up with.
#include <gtest/gtest.h>

#include "lib/startup.h"
#include "support/temp_dir.h"

namespace wendle_finance_lib {
namespace {

using wendle_test::TempDir;

// Every failure message starts with this fixed text, and the failing step's own error text comes
// right after it.
constexpr const char* kPrefix = "Failed to setup app: error encountered during setup hook: ";

// Each Dirs gets a fresh temporary directory and points the app's data, cache and resource folders
// beneath it without creating any of them.
struct Dirs {
  TempDir dir;
  AppHandle app;
  Dirs() {
    app.data_dir = dir / "data";
    app.cache_dir = dir / "cache";
    app.resource_dir = dir / "res";
  }
};

TEST(SetupHook, FailuresGiveTheStepsOwnText) {
  struct Case {
    const char* name;
    void (*arrange)(Dirs&);
    std::string (*expected_start)(const Dirs&);
  };
  const Case cases[] = {
      // Opening portfolio.db fails with the core library's error, reported as it is.
      {"data folder cannot be created",
       [](Dirs& d) {
         // A plain file named "data" stops the data folder from being created, and the empty
         // demo.db lets the step get past the demo check.
         d.dir.write("data", "a file where the folder should be");
         d.dir.write("res/resources/demo.db", "");
       },
       [](const Dirs&) { return std::string(kPrefix) + "i/o error: "; }},
      {"no shipped demo database", [](Dirs&) {},
       [](const Dirs& d) {
         // The expected path is built from the same temporary directory, so the comparison holds
         // wherever that directory lives.
         return std::string(kPrefix) + "path error: Bundled demo.db not found at " +
                (d.dir / "res" / "resources" / "demo.db").string();
       }},
      {"cache folder cannot be created",
       [](Dirs& d) {
         d.dir.write("cache", "a file");
         d.dir.write("res/resources/demo.db", "");
       },
       [](const Dirs&) { return std::string(kPrefix) + "io error: "; }},
  };
  for (const Case& c : cases) {
    Dirs d;
    c.arrange(d);
    auto r = prepare_data(d.app);
    ASSERT_FALSE(r) << c.name;
    const std::string message = setup_failure_message(r.error());
    // rfind at position 0 only checks that the message begins with the expected text, so the
    // OS-specific tail of the error is not compared.
    EXPECT_EQ(message.rfind(c.expected_start(d), 0), 0u) << c.name << ": " << message;
    // The core library's "core error: " label must not appear anywhere in the text shown to the
    // user.
    EXPECT_EQ(message.find("core error: "), std::string::npos) << c.name << ": " << message;
  }
}

TEST(SetupHook, FirstAndLaterStartsSucceedAndReuseTheDemoCopy) {
  Dirs d;
  d.dir.write("res/resources/demo.db", "");
  {
    auto first = prepare_data(d.app);
    ASSERT_TRUE(first) << first.error().display();
  }
  EXPECT_TRUE(std::filesystem::exists(d.dir / "data" / "portfolio.db"));
  EXPECT_TRUE(std::filesystem::exists(d.dir / "cache" / "demo-0.11.0.db"));
  // With the shipped demo.db gone, the second start can succeed only by reusing portfolio.db and
  // the cached copy.
  std::filesystem::remove(d.dir / "res" / "resources" / "demo.db");
  auto second = prepare_data(d.app);
  EXPECT_TRUE(second) << second.error().display();
}

}  // namespace
}  // namespace wendle_finance_lib
