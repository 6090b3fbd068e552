// The command surface: every command the user interface can send, with its
// mode, its arguments in decoding order and the body it calls. This file is
// the map: find a command here and follow the body to its module.
//
// Every command but health_check and open_downloads_folder is given the shared
// ConnectionManager (ctx.conn) before its JSON arguments; backup_database and
// restore_database are also given the application handle (ctx.app).
#include <algorithm>

#include "commands/backup.h"
#include "commands/init_database.h"
#include "lib/bridge/command.h"

namespace wendle_finance_lib::bridge {
namespace {

using M = Mode;

std::vector<Command> build_table() {
  std::vector<Command> table = {
      // ---- data store -------------------------------------------------------
      {"backup_database", M::Sync,
       [](Context& c, const Args& a) {
         return call(a, [&](auto path) { return commands::backup::backup_database(c.app, c.conn, path); },
                     OptText{"backupPath"});
       }},
      {"health_check", M::Sync, [](Context&, const Args&) -> Answer { return Json(true); }},
      {"init_database", M::Sync,
       [](Context& c, const Args& a) {
         return call(a, [&](auto source) { return commands::init_database(c.conn, source); }, Source{});
       }},
      {"restore_database", M::Sync,
       [](Context& c, const Args& a) {
         return call(a, [&](auto path) { return commands::backup::restore_database(c.app, c.conn, path); },
                     Text{"backupFilePath"});
       }},
      // ---- system -----------------------------------------------------------
      // ---- onboarding, positions import, enrichment, export, cash-like list --
      // ---- account history, snapshots -----------------------------------------
      // ---- transactions, cash flows, performance --------------------------------
      // ---- sleeves and sleeve history -------------------------------------------
      // ---- account aliases and categories ----------------------------------------
      // ---- allocation decisions, benchmark, market data ---------------------------
  };
  std::sort(table.begin(), table.end(), [](const Command& l, const Command& r) { return l.name < r.name; });
  return table;
}

}  // namespace

const std::vector<Command>& command_table() {
  static const std::vector<Command> table = build_table();
  return table;
}

const Command* find_command(std::string_view name) {
  const auto& table = command_table();
  auto it = std::lower_bound(table.begin(), table.end(), name,
                             [](const Command& c, std::string_view n) { return c.name < n; });
  return it != table.end() && it->name == name ? &*it : nullptr;
}

}  // namespace wendle_finance_lib::bridge
