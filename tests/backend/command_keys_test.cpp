// The command table as the page's tests read it: each entry's keys as its
// decoders declare them (a key probe), with their kinds and optionality, and
// the replies of the page's readings on the demo database. Both files go
// into the build folder, where apps/desktop/src/lib/commands.test.ts and
// apps/desktop/src/lib/replies.test.ts read them. Every command marked as
// only reading is sent by the page's readings (support/page_readings.h), or
// named below with the reason it is not, and prepares no statement that
// writes (support/command_writes.h).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "db/connection.h"
#include "lib/bridge/command.h"
#include "support/app_fixture.h"
#include "support/command_writes.h"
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

// Each command's keys besides `source`, with kind and optionality, whether it
// takes a data source and whether it only reads.
TEST(CommandKeys, WritesTheTableForThePage) {
  wendle_test::AppFixture app;
  Context ctx{app.conn(), app.app()};
  Json commands = Json::object();
  for (const Command& command : command_table()) {
    Json keys = Json::array();
    bool source = false;
    for (const ProbedKey& key : probe(ctx, command)) {
      if (key.kind == "source")
        source = true;
      else
        keys.push_back({{"key", key.key}, {"kind", key.kind}, {"optional", key.optional}});
    }
    commands[std::string(command.name)] = {
        {"keys", keys}, {"source", source}, {"reads", command.access == Access::Reads}};
  }
  write_file(kPageFiles / "command_keys.json", {{"commands", commands}});
  const Json back = read_file(kPageFiles / "command_keys.json").at("commands");
  EXPECT_EQ(back.size(), command_table().size());
  EXPECT_EQ(back.at("update_sleeve").at("keys"),
            Json::parse(R"([{"key": "sleeveId", "kind": "string", "optional": false},
                            {"key": "name", "kind": "string", "optional": true},
                            {"key": "role", "kind": "string", "optional": true},
                            {"key": "notesMarkdown", "kind": "string", "optional": true}])"));
  EXPECT_EQ(back.at("restore_database"),
            Json::parse(R"({"keys": [{"key": "backupFilePath", "kind": "string", "optional": false}],
                            "source": false, "reads": false})"));
  EXPECT_EQ(back.at("get_sleeves").at("reads"), true);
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

}  // namespace
