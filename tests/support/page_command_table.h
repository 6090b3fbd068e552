// The command table as the page's TypeScript sees it: the text of
// apps/desktop/src/lib/commandTable.ts, written from the table's own entries.
// For each command, in the table's order: its argument keys in decoding order
// as "name: kind" ("name?: kind" when it may be absent or null; `source` is
// not among them), whether it takes a data source as its last key, and
// whether it only reads ('R') or writes ('W'). The kinds are the decoders'
// (lib/bridge/args.h): string, integer, number, boolean, string list, object.
//
//   Context ctx{app.conn(), app.app()};   // a key probe runs no body
//   const std::string text = wendle_test::page_command_table_text(ctx);
//   // ...  add_cashlike_inclusion: { keys: ['symbol: string'], source: true, access: 'W' },
//
// The file is committed, so the page type-checks on a fresh clone; the
// backend test CommandKeys.ThePagesCommandTableIsWrittenFromTheTable holds it to the
// table, and scripts/write-command-table writes it again.
#pragma once

#include <filesystem>
#include <string>

#include "lib/bridge/command.h"

namespace wendle_test {

// Where the page keeps the file, in the source tree.
std::filesystem::path page_command_table_path();

// The file's whole text as the table makes it now.
std::string page_command_table_text(wendle_finance_lib::bridge::Context& ctx);

}  // namespace wendle_test
