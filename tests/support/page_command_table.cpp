/*
 * Writes the page's TypeScript command table by running every command as a key probe and turning
 * the keys each one asks for into one object line per command. The header comment and the closing
 * as const frame the entries, while ts_string and property keep names and key texts valid
 * TypeScript.
 */
#include "support/page_command_table.h"

#include <string_view>
#include <vector>

namespace wendle_test {
namespace {

using wendle_finance_lib::bridge::Access;
using wendle_finance_lib::bridge::Args;
using wendle_finance_lib::bridge::Command;
using wendle_finance_lib::bridge::command_table;
using wendle_finance_lib::bridge::ProbedKey;

constexpr const char* kHeader =
    "// The command table as the page reads it: each command's argument keys in\n"
    "// decoding order (\"name?: kind\" may be absent or null), whether it takes the\n"
    "// data source as its last key, and whether it only reads (R) or writes (W).\n"
    "// Written from apps/desktop/backend/src/lib/bridge/command_table.cpp by\n"
    "// tests/support/page_command_table.cpp; not edited by hand: after a change to\n"
    "// the table, scripts/write-command-table writes it again.\n";

// A single-quoted TypeScript string.
std::string ts_string(std::string_view text) {
  std::string out = "'";
  for (char c : text) {
    // Backslash-escapes quotes and backslashes, so it's becomes 'it\'s'.
    if (c == '\'' || c == '\\') out += '\\';
    out += c;
  }
  return out + "'";
}

// An object key: bare when it is an identifier, as every command name is.
std::string property(std::string_view name) {
  // An empty name, or one starting with a digit such as 1x, is quoted.
  bool identifier = !name.empty() && !(name[0] >= '0' && name[0] <= '9');
  for (char c : name)
    identifier = identifier && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                                c == '_' || c == '$');
  return identifier ? std::string(name) : ts_string(name);
}

}  // namespace

std::filesystem::path page_command_table_path() {
  return std::filesystem::path(WENDLE_PAGE_SOURCE_DIR) / "lib" / "commandTable.ts";
}

std::string page_command_table_text(wendle_finance_lib::bridge::Context& ctx) {
  std::string out = kHeader;
  out += "export const COMMAND_TABLE = {\n";
  for (const Command& command : command_table()) {
    std::vector<ProbedKey> read;
    (void)command.run(ctx, Args::key_probe(std::string(command.name), read));
    std::string keys;
    bool source = false;
    for (const ProbedKey& key : read) {
      // The data-source key is reported through the source flag, not in keys.
      if (key.kind == "source") {
        source = true;
        continue;
      }
      if (!keys.empty()) keys += ", ";
      // E.g. an optional integer key days gives 'days?: integer'.
      keys += ts_string(key.key + (key.optional ? "?" : "") + ": " + std::string(key.kind));
    }
    out += "  " + property(command.name) + ": { keys: [" + keys +
           "], source: " + (source ? "true" : "false") +
           ", access: " + (command.access == Access::Reads ? "'R'" : "'W'") + " },\n";
  }
  return out + "} as const;\n";
}

}  // namespace wendle_test
