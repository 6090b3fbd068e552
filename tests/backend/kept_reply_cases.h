// Cases for replies an application answers from what its connection kept:
// each case starts an application on the same seed, asks twice, makes its
// change and asks again. Every answer must be what an application that opens
// the database then answers, and the change must cost exactly the reads of
// the tables it names (a second ask after it costs none).
//
//   const KeptCase<uint64_t> cases[] = {{"nothing", 0, false, [](AppFixture&) {}}, ...};
//   expect_kept_replies(kSeed, {listing, loads, 1}, cases);
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <ostream>
#include <span>
#include <string>

#include "db/connection_manager.h"
#include "sql_seed.h"
#include "support/app_fixture.h"

namespace wendle_test {

// Reads of two kept values.
struct LoadPair {
  uint64_t first = 0, second = 0;
  bool operator==(const LoadPair&) const = default;
  LoadPair operator-(const LoadPair& r) const { return {first - r.first, second - r.second}; }
};

inline std::ostream& operator<<(std::ostream& out, const LoadPair& l) {
  return out << "{" << l.first << ", " << l.second << "}";
}

template <typename Loads>
struct KeptCase {
  const char* name;
  Loads loads;  // reads of the tables the change costs
  bool shows;   // the replies differ afterwards
  std::function<void(AppFixture&)> change;
};

template <typename Loads>
struct KeptReplies {
  std::function<std::string(wendle_finance_lib::db::ConnectionManager&)> replies;
  std::function<Loads(AppFixture&)> loads;
  Loads first;  // the reads the first two asks cost
};

// What an application that opens the database now answers.
inline std::string newly_opened(
    AppFixture& app, const std::function<std::string(wendle_finance_lib::db::ConnectionManager&)>& replies) {
  auto fresh = app.open_again();
  return fresh ? replies(*fresh) : "cannot open";
}

template <typename Loads>
void expect_kept_replies(const char* seed, const KeptReplies<Loads>& kept,
                         std::span<const KeptCase<Loads>> cases) {
  for (const KeptCase<Loads>& c : cases) {
    AppFixture app;
    exec(app, seed);
    const std::string before = kept.replies(app.conn());
    ASSERT_EQ(before, newly_opened(app, kept.replies)) << c.name;
    ASSERT_EQ(kept.replies(app.conn()), before) << c.name;
    const Loads warm = kept.loads(app);
    EXPECT_EQ(warm, kept.first) << c.name;
    c.change(app);
    const std::string after = kept.replies(app.conn());
    EXPECT_EQ(after, newly_opened(app, kept.replies)) << c.name;
    EXPECT_EQ(after != before, c.shows) << c.name << "\n" << after;
    EXPECT_EQ(kept.loads(app) - warm, c.loads) << c.name;
    EXPECT_EQ(kept.replies(app.conn()), after) << c.name;
    EXPECT_EQ(kept.loads(app) - warm, c.loads) << c.name << ": kept once read again";
  }
}

// Backs the database up into the fixture's directory; the backup file's path.
inline std::string back_up(AppFixture& app) {
  const std::string said =
      app.reply("backup_database", {{"backupPath", app.root().string()}}).get<std::string>();
  return said.substr(said.find(": ") + 2);
}

inline void restore(AppFixture& app, const std::string& backup_file) {
  app.reply("restore_database", {{"backupFilePath", backup_file}});
}

}  // namespace wendle_test
