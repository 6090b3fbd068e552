// Which commands of the command table write, as SQLite judges the
// statements they prepare, and one sample request per command to find out.
//
// record_command_writes() sends every command of the table once, with its
// sample request, each on a fresh SampleApp, and notes whether any statement
// prepared while it answers (through Connection::prepare or
// Connection::execute_batch, on any connection and thread) is one that
// sqlite3_stmt_readonly calls writing. Such statements are the writes to a
// database (BEGIN IMMEDIATE, DDL, VACUUM INTO and PRAGMAs that change the file
// included), also those to a temporary table. A command given no
// ConnectionManager (open_downloads_folder, health_check) is recorded as not
// writing; open_downloads_folder is not sent (it would open the file manager).
// A sample that does not answer success, or a command of the table without a
// sample, is a test failure (ADD_FAILURE), so the list covers the whole table.
//
//   const std::map<std::string, bool>& writes = wendle_test::record_command_writes();
//   EXPECT_TRUE(writes.at("rename_category"));   // a reclassifying write
//   EXPECT_FALSE(writes.at("get_sleeves"));      // reads only
//   wendle_test::record_command_replies().at("health_check");   // true
//
// Each sample reaches its command's write path on the SampleApp's data: a
// category to rename, a decision to delete, files to import, a chart service
// that answers every symbol.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "support/app_fixture.h"
#include "support/fake_chart_server.h"

namespace wendle_test {

// A started application holding a small portfolio (two symbols held in one
// account, two snapshots, sleeves, categories, a cash flow, an alias, trades
// with a confirmed decision, a benchmark close) whose chart service answers
// every request with a few daily closes.
class SampleApp {
 public:
  SampleApp();

  // Sends `command`'s sample request (made now: its files, a backup to
  // restore) and waits for the answer; `before_sending` runs once the request
  // is made, just before it is sent.
  Answer send(const std::string& command, const std::function<void()>& before_sending = {});

  AppFixture& app() { return app_; }

  // The commands that have a sample request, in the table's order.
  static std::vector<std::string> commands();

 private:
  FakeChartServer chart_;
  AppFixture app_;
};

// Per command name of the table, whether it prepares a statement that writes
// (see above). Recorded once per test program and kept.
const std::map<std::string, bool>& record_command_writes();

// Per command name, the reply its sample request answered, recorded in the
// same pass (open_downloads_folder, which is not sent, and a sample that
// failed have none).
const std::map<std::string, Json>& record_command_replies();

}  // namespace wendle_test
