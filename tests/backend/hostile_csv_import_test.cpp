// The two CSV imports against files picked to harm them: names that are not
// regular files, a file whose reading fails once it is open, and a NUL byte
// in a symbol cell. Each answer is checked, and that nothing was stored that
// should not be.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "backend/csv_fixtures.h"
#include "support/app_fixture.h"
#include "support/hostile_files.h"

namespace {

using portfolio_core::db::Connection;
using portfolio_core::db::Row;
using wendle_test::AppFixture;
using wendle_test::Hostile;
using wendle_test::Json;

int64_t count(AppFixture& app, const std::string& sql) {
  auto n = app.portfolio(
      [&](Connection& c) { return c.query_row(sql, [](const Row& r) { return r.get<int64_t>(0); }); });
  EXPECT_TRUE(n) << sql;
  return n ? *n : -1;
}

// Rows written on the portfolio connection since it was opened.
int64_t writes(AppFixture& app) { return count(app, "SELECT total_changes()"); }

// An application that already holds one positions import and one history import.
struct ImportedApp {
  AppFixture app;
  ImportedApp() {
    auto positions = app.write("positions.csv", wendle_test::kPositionsCsv);
    auto history = app.write("History_for_Account_Z12345678.csv", wendle_test::kHistoryCsv);
    app.reply("import_fidelity_csvs", {{"csvPaths", {positions.string()}}});
    app.reply("import_transaction_csvs", {{"csvPaths", {history.string()}}});
  }
};

const char* const kImports[] = {"import_fidelity_csvs", "import_transaction_csvs"};

// The positions import holds the portfolio lock and the history import reads
// on the thread that answers every command: either one blocking on a name
// would freeze the program. Both refuse at once, and store nothing.
TEST(HostileCsvImport, NamesThatAreNotRegularFilesAreRefused) {
  ImportedApp imported;
  AppFixture& app = imported.app;
  const Hostile kinds[] = {Hostile::Fifo, Hostile::LinkToDevZero, Hostile::Directory};
  int n = 0;
  for (const auto kind : kinds) {
    for (const char* command : kImports) {
      SCOPED_TRACE(std::string(command) + " on " + wendle_test::describe(kind));
      const auto path = app.root() / ("hostile" + std::to_string(n++)) / "History_for_Account_H1.csv";
      wendle_test::make_hostile(kind, path);
      const int64_t before = writes(app);
      const std::string error = wendle_test::finish_within(
          [&] {
            return app.error(command, {{"csvPaths", {path.string()}}});
          },
          path);
      EXPECT_EQ(error, "core error: i/o error: Not a regular file: " + path.string());
      EXPECT_EQ(writes(app), before);
      EXPECT_EQ(app.reply("health_check"), true);
    }
  }
  EXPECT_EQ(count(app, "SELECT COUNT(*) FROM transactions"), 2);
  EXPECT_EQ(count(app, "SELECT COUNT(*) FROM holdings"), 2);
}

// A file whose reading fails after it was opened is an error, not an import
// of nothing.
TEST(HostileCsvImport, ReadFailureAfterOpeningIsAnError) {
  if (!wendle_test::failing_read_available()) {
    GTEST_SKIP() << wendle_test::kFailingRead << " does not fail its read here";
  }
  ImportedApp imported;
  AppFixture& app = imported.app;
  const auto path = app.root() / "History_for_Account_R1.csv";
  std::filesystem::create_symlink(wendle_test::kFailingRead, path);
  struct Case {
    const char* command;
    std::string error;
  };
  const Case cases[] = {
      {"import_fidelity_csvs",
       "core error: csv parse error: failed to read the file: Invalid argument (os error 22)"},
      {"import_transaction_csvs", "core error: i/o error: Invalid argument (os error 22)"},
  };
  for (const auto& c : cases) {
    const int64_t before = writes(app);
    EXPECT_EQ(app.error(c.command, {{"csvPaths", {path.string()}}}), c.error);
    EXPECT_EQ(writes(app), before) << c.command;
  }
}

// Each CSV command, its path argument and the header row of its files.
struct CsvCommand {
  const char* name;
  const char* key;
  bool list;  // the argument is a list of paths
  std::string header;
};

const CsvCommand kCsvCommands[] = {
    {"import_fidelity_csvs", "csvPaths", true, "Account Name,Symbol,Description,Quantity,Current Value"},
    {"import_transaction_csvs", "csvPaths", true,
     std::string(wendle_test::kHistoryHeader, std::strlen(wendle_test::kHistoryHeader) - 1)},
    {"enrich_portfolio_with_categories", "lookupCsvPath", false,
     "Symbol,Description,Category,number_of_shares,PE(TTM),Yield (TTM),current_price"},
    {"import_yields_from_csv", "yieldsCsvPath", false, "Symbol,Description,30-day SEC yield,12-month yield"},
};

// A file larger than any export (a sparse file claiming 100 GB), a record of
// more than 1,000 cells and a cell longer than 64 KiB: each CSV command
// refuses them at once, stores nothing, and the program goes on working.
TEST(HostileCsvImport, FilesAndRecordsLargerThanAnyExportAreRefused) {
  ImportedApp imported;
  AppFixture& app = imported.app;
  struct Case {
    const char* name;
    std::function<std::string(const std::string& header)> content;  // empty: the sparse file
    std::string error;                                              // after the path
  };
  const Case cases[] = {
      {"a sparse file of 100 GB", nullptr, ""},
      {"a record of 1,001 cells",
       [](const std::string& h) { return h + "\n" + std::string(1000, ',') + "\n"; },
       ": line 2 has more than 1,000 cells"},
      {"a header row of 1,001 cells", [](const std::string& h) { return h + std::string(1000, ',') + "\n"; },
       ": line 1 has more than 1,000 cells"},
      {"a cell of 64 KiB and a byte",
       [](const std::string& h) { return h + "\n" + std::string(64 * 1024 + 1, 'A') + "\n"; },
       ": line 2 has a cell longer than 64 KiB"},
  };
  int n = 0;
  for (const auto& command : kCsvCommands) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(command.name) + ": " + c.name);
      const auto path = app.root() / ("large" + std::to_string(n++)) / "History_for_Account_Z12345678.csv";
      std::filesystem::create_directories(path.parent_path());
      std::string expected;
      if (c.content) {
        std::ofstream(path) << c.content(command.header);
        expected = "core error: csv parse error: " + path.string() + c.error;
      } else {
        std::ofstream(path).put('x');
        ASSERT_EQ(::truncate(path.c_str(), off_t{100} << 30), 0);
        expected = "core error: i/o error: File is too large to be an export: " + path.string();
      }
      Json args = {{command.key, command.list ? Json({path.string()}) : Json(path.string())}};
      const int64_t before = writes(app);
      EXPECT_EQ(wendle_test::finish_within([&] { return app.error(command.name, args); }, path), expected);
      EXPECT_EQ(writes(app), before);
      EXPECT_EQ(app.reply("health_check"), true);
    }
  }
  EXPECT_EQ(count(app, "SELECT COUNT(*) FROM holdings"), 2);
  EXPECT_EQ(count(app, "SELECT COUNT(*) FROM transactions"), 2);
  // The program still imports.
  auto positions = app.write("again.csv", wendle_test::kPositionsCsv);
  EXPECT_EQ(app.reply("import_fidelity_csvs", {{"csvPaths", {positions.string()}}})["total_value"], 3500.0);
}

// A NUL byte is valid UTF-8, yet it never reaches a stored symbol: the file
// holding it is refused, naming its line, and nothing is stored.
TEST(HostileCsvImport, NulByteInASymbolCellIsNeverStored) {
  ImportedApp imported;
  AppFixture& app = imported.app;
  const std::string nul(1, '\0');
  auto positions = app.write("positions-nul.csv", std::string(wendle_test::kPositionsCsv) + "Z12345678,B" +
                                                      nul + "B,Beta,1,1.00,$1.00,$1.00,,\n");
  auto history =
      app.write("History_for_Account_Z12345678.csv", wendle_test::kHistoryCsv + "03/08/2024,YOU BOUGHT,B" +
                                                         nul + "B,BETA,Cash,1,1,,,,-1,,03/11/2024\n");
  struct Case {
    const char* command;
    std::string path;
    int line;
  };
  const Case cases[] = {
      {"import_fidelity_csvs", positions.string(), 4},
      {"import_transaction_csvs", history.string(), 6},
  };
  for (const auto& c : cases) {
    const int64_t before = writes(app);
    EXPECT_EQ(
        app.error(c.command, {{"csvPaths", {c.path}}}),
        "core error: csv parse error: " + c.path + ": line " + std::to_string(c.line) + " holds a NUL byte");
    EXPECT_EQ(writes(app), before) << c.command;
    EXPECT_EQ(app.reply("health_check"), true);
  }

  struct Table {
    const char* table;
    int64_t rows;
  };
  const Table tables[] = {
      {"symbols", 2}, {"holdings", 2}, {"holding_history", 2}, {"market_data", 2}, {"transactions", 2}};
  for (const auto& c : tables) {
    const std::string table = c.table;
    EXPECT_EQ(count(app, "SELECT COUNT(*) FROM " + table), c.rows) << table;
    EXPECT_EQ(count(app, "SELECT COUNT(*) FROM " + table + " WHERE instr(CAST(symbol AS BLOB), x'00') > 0"),
              0)
        << table;
  }
}

}  // namespace
