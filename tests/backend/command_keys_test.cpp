// The command table's argument keys: each entry lists exactly the keys its
// decoders read, and the list goes to the page's test, which holds the page's
// map of commands against it (apps/desktop/src/lib/commands.test.ts).
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "lib/bridge/command.h"
#include "support/app_fixture.h"

namespace {

using wendle_finance_lib::Json;
using wendle_finance_lib::bridge::Args;
using wendle_finance_lib::bridge::Command;
using wendle_finance_lib::bridge::command_table;
using wendle_finance_lib::bridge::Context;

std::string joined(const std::vector<std::string>& keys) {
  std::string out;
  for (const std::string& k : keys) out += (out.empty() ? "" : ", ") + k;
  return "[" + out + "]";
}

TEST(CommandKeys, EachEntryListsTheKeysItsDecodersRead) {
  wendle_test::AppFixture app;
  Context ctx{app.conn(), app.app()};
  ASSERT_GT(command_table().size(), 60u);
  for (const Command& command : command_table()) {
    std::vector<std::string> read;
    const auto answer = command.run(ctx, Args::key_probe(std::string(command.name), read));
    // The probe answers before any body runs.
    ASSERT_FALSE(answer) << command.name;
    EXPECT_EQ(answer.error(), "key probe of " + std::string(command.name));
    const std::vector<std::string> listed(command.keys.begin(), command.keys.end());
    EXPECT_EQ(joined(listed), joined(read))
        << command.name << ": the entry's keys, then what its decoders read";
  }
  // Nothing ran: the probes of mark_export_done and complete_onboarding left onboarding as it was.
  const Json state = app.reply("get_onboarding_state");
  EXPECT_EQ(state.value("step_export_done", true), false);
  EXPECT_TRUE(state.value("completed_at", Json()).is_null());
}

// The names, the keys besides `source` and whether the command takes a data
// source, for the page's map test.
TEST(CommandKeys, WritesTheTableForThePage) {
  Json commands = Json::object();
  for (const Command& command : command_table()) {
    Json keys = Json::array();
    bool source = false;
    for (std::string_view key : command.keys) {
      if (key == "source")
        source = true;
      else
        keys.push_back(std::string(key));
    }
    commands[std::string(command.name)] = {{"keys", keys}, {"source", source}};
  }
  {
    std::ofstream out(WENDLE_COMMAND_KEYS_FILE, std::ios::trunc);
    ASSERT_TRUE(out) << "cannot write " << WENDLE_COMMAND_KEYS_FILE;
    out << Json{{"commands", commands}}.dump(2) << "\n";
  }
  std::ifstream in(WENDLE_COMMAND_KEYS_FILE);
  const Json back = Json::parse(in);
  EXPECT_EQ(back.at("commands").size(), command_table().size());
  EXPECT_EQ(back.at("commands").at("add_manual_cash_flow"),
            (Json{{"keys", {"effectiveDate", "amount", "flowType", "description"}}, {"source", true}}));
  EXPECT_EQ(back.at("commands").at("restore_database"),
            (Json{{"keys", {"backupFilePath"}}, {"source", false}}));
}

}  // namespace
