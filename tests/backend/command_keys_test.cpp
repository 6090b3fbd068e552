// The command table as the page reads it: each entry's keys as its decoders
// declare them (a key probe), with their kinds and optionality, in the page's
// committed apps/desktop/src/lib/commandTable.ts, which must be the table's;
// and the replies the page's reply types are held to
// (apps/desktop/src/lib/replies.test.ts): those of the page's readings on the
// demo database and those of every command's sample, written into the build
// folder. Every command marked as only reading is sent by the page's readings
// (support/page_readings.h), or named below with the reason it is not, and
// prepares no statement that writes (support/command_writes.h); every one
// marked as writing prepares one, or is named below with what it changes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "db/connection.h"
#include "lib/bridge/command.h"
#include "support/app_fixture.h"
#include "support/command_writes.h"
#include "support/page_command_table.h"
#include "support/page_readings.h"

namespace {

using wendle_finance_lib::Json;
using wendle_finance_lib::bridge::Access;
using wendle_finance_lib::bridge::Args;
using wendle_finance_lib::bridge::Command;
using wendle_finance_lib::bridge::command_table;
using wendle_finance_lib::bridge::Context;
using wendle_finance_lib::bridge::ProbedKey;

const std::filesystem::path kPageFiles = WENDLE_PAGE_FILES_DIR;
const std::filesystem::path kBuiltDemo = WENDLE_BIN_DIR "/resources/demo.db";

// The reading commands the page's readings do not send, each with its reason.
const std::map<std::string, std::string> kReadingsNotSent = {
    {"health_check", "answers true and reads nothing of the database"},
    {"get_net_flows_by_symbol", "the page's map names it, but no screen sends it"},
};

// The commands marked W that prepare no statement that writes, each with what
// it changes instead. (backup_database's VACUUM INTO and init_database's
// CREATE ... IF NOT EXISTS are statements SQLite calls writing.)
const std::map<std::string, std::string> kWritesWithoutStatement = {
    {"open_downloads_folder", "starts the file manager (it is not sent: it would open one)"},
};

std::vector<ProbedKey> probe(Context& ctx, const Command& command) {
  std::vector<ProbedKey> read;
  const auto answer = command.run(ctx, Args::key_probe(std::string(command.name), read));
  // The probe answers before any body runs.
  EXPECT_FALSE(answer) << command.name;
  if (!answer) {
    EXPECT_EQ(answer.error(), "key probe of " + std::string(command.name));
  }
  return read;
}

void write_file(const std::filesystem::path& path, const Json& content) {
  std::ofstream out(path, std::ios::trunc);
  ASSERT_TRUE(out) << "cannot write " << path;
  out << content.dump(2) << "\n";
}

Json read_file(const std::filesystem::path& path) {
  std::ifstream in(path);
  return Json::parse(in);
}

// An application whose demo database is the one the build ships.
wendle_test::AppFixtureOptions with_built_demo() {
  wendle_test::AppFixtureOptions options;
  options.demo = [](portfolio_core::db::Connection& c) {
    auto built =
        portfolio_core::db::Connection::open(kBuiltDemo.string(), portfolio_core::db::kReadOnlyOpenFlags);
    ASSERT_TRUE(built) << built.error().text();
    ASSERT_TRUE(c.copy_from(*built));
  };
  return options;
}

// The page's readings on the demo database: the first reply of each command.
std::map<std::string, Json> demo_readings(wendle_test::AppFixture& app) {
  std::map<std::string, Json> replies;
  wendle_test::send_page_readings([&](const std::string& cmd, Json args) -> Json {
    args["source"] = "Demo";
    wendle_test::Answer a = app.call(cmd, std::move(args));
    EXPECT_TRUE(a) << cmd << ": " << a.error();
    Json reply = a ? std::move(*a) : Json();
    replies.emplace(cmd, reply);
    return reply;
  });
  return replies;
}

TEST(CommandKeys, AProbeListsTheKeysOfEveryEntryAndRunsNothing) {
  wendle_test::AppFixture app;
  Context ctx{app.conn(), app.app()};
  ASSERT_GT(command_table().size(), 60u);
  for (const Command& command : command_table()) {
    const std::vector<ProbedKey> keys = probe(ctx, command);
    std::set<std::string> names;
    for (size_t i = 0; i < keys.size(); ++i) {
      EXPECT_TRUE(names.insert(keys[i].key).second) << command.name << " reads " << keys[i].key << " twice";
      EXPECT_EQ(keys[i].kind == "source", keys[i].key == "source") << command.name;
      if (keys[i].key == "source") {
        EXPECT_EQ(i + 1, keys.size()) << command.name << ": source comes last";
      }
    }
  }
  // Nothing ran: the probes of mark_export_done and complete_onboarding left onboarding as it was.
  const Json state = app.reply("get_onboarding_state");
  EXPECT_EQ(state.value("step_export_done", true), false);
  EXPECT_TRUE(state.value("completed_at", Json()).is_null());
}

// The page's copy of the table (apps/desktop/src/lib/commandTable.ts) is the
// table's: a changed entry fails here until the file is written again.
TEST(CommandKeys, ThePagesCommandTableIsWrittenFromTheTable) {
  wendle_test::AppFixture app;
  Context ctx{app.conn(), app.app()};
  const std::string made = wendle_test::page_command_table_text(ctx);
  // The form of one entry, as the page's types read it.
  EXPECT_NE(made.find("\n  update_sleeve: { keys: ['sleeveId: string', 'name?: string', 'role?: string', "
                      "'notesMarkdown?: string'], source: true, access: 'W' },\n"),
            std::string::npos)
      << made;
  EXPECT_NE(
      made.find("\n  restore_database: { keys: ['backupFilePath: string'], source: false, access: 'W' },\n"),
      std::string::npos);
  EXPECT_NE(made.find("\n  get_sleeves: { keys: [], source: true, access: 'R' },\n"), std::string::npos);

  const std::filesystem::path path = wendle_test::page_command_table_path();
  std::ifstream in(path, std::ios::binary);
  const std::string committed((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (committed == made) return;
  // Written only when it differs, so an unchanged table leaves the page's build alone.
  if (std::getenv("WENDLE_WRITE_COMMAND_TABLE")) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    ASSERT_TRUE(out << made) << "cannot write " << path;
    return;
  }
  std::istringstream want(made), have(committed);
  std::string want_line, have_line;
  int line = 0;
  do {
    ++line;
    want_line.clear();
    have_line.clear();
    std::getline(want, want_line);
    std::getline(have, have_line);
  } while (want_line == have_line && (want || have));
  ADD_FAILURE() << path << " is not the command table's: at line " << line << " the table makes\n  "
                << want_line << "\nand the file holds\n  " << have_line
                << "\nWrite it again with scripts/write-command-table (or, with backend_tests built, "
                   "WENDLE_WRITE_COMMAND_TABLE=1 build/bin/backend_tests "
                   "--gtest_filter=CommandKeys.ThePagesCommandTableIsWrittenFromTheTable) and commit it.";
}

// A reading left out of the page's readings escapes the plan test and the
// hostile-restore sweep, so each one is sent there or named with a reason.
TEST(CommandKeys, EveryReadingIsSentByThePageReadingsOrNamedWithAReason) {
  if (!std::filesystem::exists(kBuiltDemo)) GTEST_SKIP() << kBuiltDemo << " is not built";
  wendle_test::AppFixture app(with_built_demo());
  const std::map<std::string, Json> sent = demo_readings(app);
  for (const Command& command : command_table()) {
    const std::string name(command.name);
    const bool named = kReadingsNotSent.count(name) > 0;
    if (command.access == Access::Reads) {
      EXPECT_TRUE(sent.count(name) || named)
          << name << " only reads: add it to send_page_readings (support/page_readings.cpp) "
          << "or to kReadingsNotSent with the reason";
    } else {
      EXPECT_FALSE(sent.count(name) || named) << name << " writes, and is sent or named as a reading";
    }
    if (named) {
      EXPECT_FALSE(sent.count(name)) << name << " is sent: take it off kReadingsNotSent";
    }
  }
}

// A command marked as only reading prepares no statement that writes, as
// SQLite judges the statements it prepares when sent.
TEST(CommandKeys, NoCommandMarkedAsReadingPreparesAWrite) {
  const std::map<std::string, bool>& writes = wendle_test::record_command_writes();
  size_t readings = 0;
  for (const Command& command : command_table()) {
    if (command.access != Access::Reads) continue;
    ++readings;
    const auto recorded = writes.find(std::string(command.name));
    ASSERT_NE(recorded, writes.end()) << command.name << " was not recorded";
    EXPECT_FALSE(recorded->second) << command.name << " is marked R and prepares a statement that writes";
  }
  EXPECT_GT(readings, 25u);
}

// And the other way: a command marked as writing prepares a statement that
// writes when its sample is sent, or is named in kWritesWithoutStatement with
// what it changes instead. A reading marked W would escape the query-plan
// test and the hostile-restore sweep.
TEST(CommandKeys, EveryCommandMarkedAsWritingPreparesAWriteOrIsNamedWithAReason) {
  const std::map<std::string, bool>& writes = wendle_test::record_command_writes();
  for (const Command& command : command_table()) {
    const std::string name(command.name);
    const bool named = kWritesWithoutStatement.count(name) > 0;
    if (command.access == Access::Reads) {
      EXPECT_FALSE(named) << name << " is marked R: take it off kWritesWithoutStatement";
      continue;
    }
    const auto recorded = writes.find(name);
    ASSERT_NE(recorded, writes.end()) << name << " was not recorded";
    if (named) {
      EXPECT_FALSE(recorded->second)
          << name << " prepares a statement that writes: take it off kWritesWithoutStatement";
    } else {
      EXPECT_TRUE(recorded->second)
          << name << " is marked W and its sample (support/command_writes.cpp) "
          << "prepares no statement that writes: mark it R, give it a sample that "
          << "reaches its write, or name it in kWritesWithoutStatement with what it "
          << "changes";
    }
  }
}

// The replies the page reads on the demo database, for the page's test of
// its reply types (apps/desktop/src/lib/replies.test.ts).
TEST(CommandKeys, WritesThePageReadingsRepliesOnTheDemoDatabase) {
  if (!std::filesystem::exists(kBuiltDemo)) GTEST_SKIP() << kBuiltDemo << " is not built";
  wendle_test::AppFixture app(with_built_demo());
  Json replies = Json::object();
  for (auto& [cmd, reply] : demo_readings(app)) replies[cmd] = reply;
  write_file(kPageFiles / "page_replies.json", {{"replies", replies}});
  const Json back = read_file(kPageFiles / "page_replies.json").at("replies");
  // The demo has snapshots, sleeves and decisions, so the listings' ids were sent on.
  for (const char* cmd : {"get_snapshot_holdings", "get_sleeve_value_history", "get_counterfactual",
                          "get_symbol_price_history"})
    EXPECT_TRUE(back.contains(cmd)) << cmd;
  EXPECT_FALSE(back.at("get_snapshots_summary").is_null());
}

// The reply of every command's sample (support/command_writes.cpp; the
// chart service's commands against the loopback fake), for the page's test of
// every reply type (apps/desktop/src/lib/replies.test.ts).
TEST(CommandKeys, WritesEverySampleReply) {
  const std::map<std::string, Json>& recorded = wendle_test::record_command_replies();
  Json replies = Json::object();
  for (const auto& [cmd, reply] : recorded) replies[cmd] = reply;
  write_file(kPageFiles / "sample_replies.json", {{"replies", replies}});
  const Json back = read_file(kPageFiles / "sample_replies.json").at("replies");
  EXPECT_EQ(back.size() + 1, command_table().size()) << "every command but open_downloads_folder";
  EXPECT_EQ(back.at("health_check"), Json(true));
  EXPECT_TRUE(back.at("delete_cash_flow").is_null());
  EXPECT_TRUE(back.at("fetch_current_price").is_object());
}

}  // namespace
