// The two imports over one account's December download, as the brokerage
// wrote it and as other programs saved it again: a re-save whose fund
// quantity a spreadsheet read 1,000 times too large (or a bond's price
// 100,000 times), a price rounded to $0.00, a writer that drops each line's
// trailing empty cells, a cell deleted inside a line or a column deleted
// whole, a money cell that lost its quotes, and a save with ";" between its
// cells. Each reads as the download did or is refused before anything is
// written.
#include <gtest/gtest.h>

#include <string>

#include "backend/csv_fixtures.h"
#include "backend/stored_imports.h"
#include "sql_seed.h"
#include "support/app_fixture.h"
#include "support/december_exports.h"

namespace {

using wendle_test::AppFixture;
using wendle_test::dump;
using wendle_test::edited;
using wendle_test::exec;
using wendle_test::expect_refused;
using wendle_test::Json;
using wendle_test::kDecemberHistory;
using wendle_test::kDecemberPositions;
using wendle_test::scalar;
using wendle_test::stored_imports;
using wendle_test::trimmed;
using wendle_test::without_cell;
using wendle_test::without_column;

// 2026-12-12 17:00 UTC, noon in New York: the download's day wherever it
// is counted.
constexpr std::time_t kDecember12Noon = 1797094800;

// The closing sentences of the refusals.
const std::string kResaved =
    ". If a spreadsheet opened and saved this file, import the file as it was downloaded.";
const std::string kEdited =
    ". A cell may have been added or removed by hand: import the file as it was downloaded.";
const std::string kDeleted = ". A column may have been deleted: import the file as it was downloaded.";

// Writes `content` to `name` in the app's folder, modified at noon on the
// download's day, and gives its path.
std::string write_on_december_12(AppFixture& app, const std::string& name, const std::string& content) {
  auto path = app.write(name, content);
  wendle_test::set_mtime(path, kDecember12Noon);
  return path.string();
}

TEST(RowChecksImport, PositionsReadAsDownloadedOrAreRefused) {
  AppFixture app;
  const auto write = [&app](const std::string& name, const std::string& content) {
    return write_on_december_12(app, name, content);
  };
  const std::string download = write("Portfolio_Positions_Dec-12-2026.csv", kDecemberPositions);
  Json first = app.reply("import_fidelity_csvs", {{"csvPaths", {download}}});
  EXPECT_NEAR(first["total_value"].get<double>(), 5562.60, 1e-9);
  EXPECT_EQ(first["holdings"], 5);
  const std::string imported = stored_imports(app);
  EXPECT_EQ(dump(app, "SELECT symbol, quantity, current_value FROM holdings ORDER BY symbol"),
            "Pending Activity|0|-200\nQAAA|20|3000\nQBBB|10|1000\nQFND|12.345|987.6\nSPAXX**|775|775\n");

  // Re-saved by LibreOffice in de_DE, where "." groups thousands: 12,345
  // shares x 80.00 = 987,600.00 beside a value of 987.60, 1,000 times.
  // Its quantity quoted with a comma (Gnumeric's de_DE save) reads alike.
  // A money cell without its quotes moves the cells after it. A save with
  // ";" between its cells names no "Symbol" column.
  const std::string de_de = write("de_DE.csv", edited(kDecemberPositions, "12.345", "12345"));
  const std::string gnumeric = write("gnumeric.csv", edited(kDecemberPositions, "12.345", "\"12,345\""));
  const std::string shifted = write("shifted.csv", edited(kDecemberPositions, "\"$3,000.00\"", "$3,000.00"));
  const std::string semicolons =
      write("semicolons.csv",
            "Account Number;Account Name;Symbol;Description;Quantity;Last Price;Current Value\n"
            "Z70000001;Individual - TOD;QFND;Q INCOME FUND;12.345;$80.00;$987.60\n");
  struct Case {
    std::string path;
    std::string error;  // after "core error: csv parse error: <path>"
  };
  const Case refusals[] = {
      {de_de,
       ": line 3: \"12345\" in \"Quantity\", \"$80.00\" in \"Last Price\" and \"$987.60\" in \"Current "
       "Value\" do not "
       "agree (about 1,000 times apart)" +
           kResaved},
      {gnumeric,
       ": line 3: \"12,345\" in \"Quantity\", \"$80.00\" in \"Last Price\" and \"$987.60\" in \"Current "
       "Value\" do "
       "not agree (about 1,000 times apart)" +
           kResaved},
      {shifted,
       ": line 4 has 17 cells, but the header row has 16, and \"+0.67%\" does not belong in \"Total "
       "Gain/Loss "
       "Dollar\": a cell seems added inside the line" +
           kEdited},
      {semicolons,
       ": no \"Symbol\" column; its cells are separated by ';': save it as comma-separated, or import the "
       "file "
       "as it was downloaded"},
  };
  for (const auto& c : refusals) {
    SCOPED_TRACE(c.path);
    const int64_t before = scalar(app, "SELECT total_changes()");
    EXPECT_EQ(app.error("import_fidelity_csvs", {{"csvPaths", {c.path}}}),
              "core error: csv parse error: " + c.path + c.error);
    EXPECT_EQ(scalar(app, "SELECT total_changes()"), before);
    EXPECT_EQ(stored_imports(app), imported);
  }

  // Every line without its trailing empty cells (the pending activity's 8
  // of 16): the same 5,562.60 and the same holdings.
  const std::string cut_text = trimmed(kDecemberPositions);
  ASSERT_NE(cut_text.find("Pending Activity,,,,,-$200.00\n"), std::string::npos);
  const std::string cut = write("trimmed.csv", cut_text);
  Json again = app.reply("import_fidelity_csvs", {{"csvPaths", {cut}}});
  EXPECT_NEAR(again["total_value"].get<double>(), 5562.60, 1e-9);
  EXPECT_EQ(stored_imports(app), imported);
}

// By hand, from 11/12/2026 (700.00) to 12/12/2026 (5,562.60, the positions
// above): D = 30 days; F = 4,834.56; the deposits weigh 28/30 (11/14),
// 22/30 (11/20), 15/30 (11/27) and 10/30 (12/02), so W = (28,000 + 44,000 +
// 22,500 + 3,345.60) / 30 = 3,261.52; G = 5,562.60 - 700.00 - 4,834.56 =
// 28.04; B = 700.00 + 3,261.52 = 3,961.52; R = 28.04 / 3,961.52 x 100 =
// 0.707809... %. Without the deposits (their lines passed over) it would be
// G = 4,862.60 over B = 700.00: 694.66 %.
TEST(RowChecksImport, HistoryReadsAsDownloadedOrIsRefused) {
  AppFixture app;
  auto positions = app.write("Portfolio_Positions_Dec-12-2026.csv", kDecemberPositions);
  wendle_test::set_mtime(positions, kDecember12Noon);
  app.reply("import_fidelity_csvs", {{"csvPaths", {positions.string()}}});
  exec(app,
       "INSERT INTO portfolio_snapshots (snapshot_date, total_value, in_market_value, ballast_value, "
       "num_holdings) VALUES ('2026-11-12', 700, 0, 700, 1)");

  // Re-saved by LibreOffice in de_DE: 12,345 x 80.00 = 987,600.00 against
  // an Amount of -987.60. Refused, nothing written.
  auto de_de =
      app.write("de_DE/History_for_Account_Z70000001.csv", edited(kDecemberHistory, "12.345", "12345"));
  const std::string before_history = stored_imports(app);
  const int64_t before = scalar(app, "SELECT total_changes()");
  EXPECT_EQ(app.error("import_transaction_csvs", {{"csvPaths", {de_de.string()}}}),
            "core error: csv parse error: " + de_de.string() +
                ": line 2: \"12345\" in \"Quantity\", \"80.00\" in \"Price ($)\" and \"-987.60\" in \"Amount "
                "($)\" do "
                "not agree (about 1,000 times apart)" +
                kResaved);
  EXPECT_EQ(scalar(app, "SELECT total_changes()"), before);
  EXPECT_EQ(stored_imports(app), before_history);

  // Every line without its trailing empty cells: each deposit line one cell
  // short of the header row, read with an empty Settlement Date.
  auto cut = app.write("trimmed/History_for_Account_Z70000001.csv", trimmed(kDecemberHistory));
  Json imported = app.reply("import_transaction_csvs", {{"csvPaths", {cut.string()}}});
  EXPECT_EQ(imported["total_transactions_imported"], 3);
  EXPECT_EQ(imported["flows_imported"], 4);
  EXPECT_EQ(
      dump(app, "SELECT effective_date, amount, flow_type, status FROM cash_flows ORDER BY effective_date"),
      "2026-11-14|1000|deposit|posted\n2026-11-20|2000|deposit|posted\n2026-11-27|1500|deposit|posted\n"
      "2026-12-02|334.56|deposit|posted\n");
  Json flows = app.reply("get_net_flows_by_symbol", {{"startDate", "2026-11-12"}, {"endDate", "2026-12-12"}});
  // 12.345 x 80.00 = 987.60, where the de_DE save would have stated 987,600.00.
  int fund_rows = 0;
  for (const Json& f : flows) {
    if (f["symbol"] != "QFND") continue;
    ++fund_rows;
    EXPECT_NEAR(f["buyCost"].get<double>(), 987.60, 1e-9);
  }
  EXPECT_EQ(fund_rows, 1);

  Json report = app.reply("get_modified_dietz");
  EXPECT_EQ(report["num_flows"], 4);
  EXPECT_NEAR(report["net_external_flows"].get<double>(), 4834.56, 1e-9);
  EXPECT_NEAR(report["gain_ex_flows"].get<double>(), 28.04, 1e-9);
  EXPECT_NEAR(report["dietz_return_pct"].get<double>(), 28.04 / 3961.52 * 100.0, 1e-9);

  // The download itself finds only repeats.
  auto download = app.write("History_for_Account_Z70000001.csv", kDecemberHistory);
  Json again = app.reply("import_transaction_csvs", {{"csvPaths", {download.string()}}});
  EXPECT_EQ(again["total_transactions_imported"], 0);
  EXPECT_EQ(again["duplicates_skipped"], 3);
  EXPECT_EQ(again["flows_imported"], 0);
  EXPECT_EQ(again["flows_duplicates_skipped"], 4);
}

// One cell deleted inside a line of the download (any but the line's
// trailing empty cells), the cells after it moved one column left: the
// line's last cell then stands in the column before its own, or is empty,
// or the download's other lines keep their empty cells to the header row's
// length, so the line cannot be one a writer trimmed. Each is refused,
// where the old reading took a deposit's balance for its amount, passed
// the money-market line over or lost a trade.
TEST(RowChecksImport, ACellDeletedInsideALineIsRefused) {
  AppFixture app;
  const auto write = [&app](const std::string& name, const std::string& content) {
    return write_on_december_12(app, name, content);
  };
  Json first = app.reply("import_fidelity_csvs",
                         {{"csvPaths", {write("Portfolio_Positions_Dec-12-2026.csv", kDecemberPositions)}}});
  EXPECT_NEAR(first["total_value"].get<double>(), 5562.60, 1e-9);
  app.reply("import_transaction_csvs",
            {{"csvPaths", {write("History_for_Account_Z70000001.csv", kDecemberHistory)}}});

  const std::string empty_last = ", and its last cell is empty: a cell seems lost inside the line" + kEdited;
  const auto not_in = [](const std::string& cell, const std::string& column) {
    return ", and its last cell \"" + cell + "\" does not belong in \"" + column +
           "\": a cell seems lost inside the line" + kEdited;
  };
  const std::string positions = "lost_cell.csv";
  const std::string history = "lost_cell/History_for_Account_Z70000001.csv";
  struct Case {
    const char* name;
    const std::string& file;
    std::string line_start;
    std::size_t first, last;  // the cells deleted, one at a time
    std::string error;        // after the path
  };
  const Case cases[] = {
      // The value moves into "Last Price Change", or is gone and the
      // percent of the account moves into the gain's: no position named,
      // figures held.
      {"the money-market line, a cell before its value", positions, "Z70000001,Individual - TOD,SPAXX**", 0,
       6, ": line 2 holds figures but names no row: \"$775.00\" in \"Last Price Change\"" + kEdited},
      {"the money-market line, its value", positions, "Z70000001,Individual - TOD,SPAXX**", 7, 7,
       ": line 2 holds figures but names no row: \"13.93%\" in \"Total Gain/Loss Percent\"" + kEdited},
      {"the money-market line, a cell after its value", positions, "Z70000001,Individual - TOD,SPAXX**", 8,
       12, ": line 2 has 15 cells, but the header row has 16" + empty_last},
      {"a security line, a cell before its Type", positions, "Z70000001,Individual - TOD,QAAA", 0, 14,
       ": line 4 has 15 cells, but the header row has 16" + not_in("Cash", "Average Cost Basis")},
      // Its average cost reads in "Average Cost Basis", but the money-market
      // line above keeps its empty cells: this file does not trim.
      {"a security line, its Type", positions, "Z70000001,Individual - TOD,QAAA", 15, 15,
       ": line 4 has 15 cells, but the header row has 16" + not_in("$140.00", "Average Cost Basis")},
      {"the deposit, its Run Date", history, "12/02/2026,ELECTRONIC", 0, 0,
       ": line 3 holds figures but names no row: \"334.56\" in \"Accrued Interest ($)\"" + kEdited},
      {"the deposit, a later cell", history, "12/02/2026,ELECTRONIC", 1, 11,
       ": line 3 has 12 cells, but the header row has 13" + empty_last},
      {"the trade, its Run Date", history, "12/04/2026,YOU BOUGHT", 0, 0,
       ": line 2 holds figures but names no row: \"80.00\" in \"Quantity\"" + kEdited},
      {"the trade, a cell before its Settlement Date", history, "12/04/2026,YOU BOUGHT", 1, 11,
       ": line 2 has 12 cells, but the header row has 13" + not_in("12/07/2026", "Cash Balance ($)")},
      // The balance reads in its column, but the deposits below keep their
      // empty Settlement Date: this file does not trim.
      {"the trade, its Settlement Date", history, "12/04/2026,YOU BOUGHT", 12, 12,
       ": line 2 has 12 cells, but the header row has 13" + not_in("546.96", "Cash Balance ($)")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const bool of_positions = &c.file == &positions;
    for (std::size_t i = c.first; i <= c.last; ++i) {
      SCOPED_TRACE(i);
      const std::string& download = of_positions ? kDecemberPositions : kDecemberHistory;
      expect_refused(app, of_positions ? "import_fidelity_csvs" : "import_transaction_csvs",
                     write(c.file, without_cell(download, c.line_start, i)), c.error);
    }
  }
}

// A penny stock's sub-cent price, rounded by a spreadsheet's "as shown"
// save; a column the user deleted whole.
TEST(RowChecksImport, APriceOfZeroOrAMissingColumnRefusesThePositions) {
  AppFixture app;
  const auto write = [&app](const std::string& name, const std::string& content) {
    return write_on_december_12(app, name, content);
  };
  // 250,000 x 0.0012 = 300.00; the account 5,562.60 + 300.00 = 5,862.60.
  const std::string penny_line =
      "Z70000001,Individual - TOD,QPNY,Q PENNY STOCK,\"250,000\",$0.0012,+$0.0001,$300.00,+$25.00,+9.09%,"
      "+$50.00,+20.00%,5.12%,$250.00,$0.001,Cash\n";
  const std::string with_penny = edited(kDecemberPositions, "Z70000001,Individual - TOD,Pending",
                                        penny_line + "Z70000001,Individual - TOD,Pending");
  Json first = app.reply("import_fidelity_csvs", {{"csvPaths", {write("penny.csv", with_penny)}}});
  EXPECT_NEAR(first["total_value"].get<double>(), 5862.60, 1e-9);
  EXPECT_EQ(dump(app, "SELECT current_price, number_of_shares FROM market_data WHERE symbol = 'QPNY'"),
            "0.0012|250000\n");

  const std::string as_shown =
      edited(edited(edited(with_penny, "$0.0012", "$0.00"), "+$0.0001", "+$0.00"), "$0.001,", "$0.00,");
  expect_refused(
      app, "import_fidelity_csvs", write("as_shown.csv", as_shown),
      ": line 6: \"$0.00\" in \"Last Price\" is 0 beside \"250,000\" in \"Quantity\" and \"$300.00\" "
      "in \"Current Value\"" +
          kResaved);
  // Without its value the total would be 0.00; without the account's name
  // no holding could be keyed.
  for (const char* column : {"Current Value", "Account Name", "Quantity", "Symbol"}) {
    expect_refused(
        app, "import_fidelity_csvs", write("tidied.csv", without_column(with_penny, column)),
        std::string(": no \"") + column + "\" column; this positions export cannot be read" + kDeleted);
  }
}

// A sell whose commission exceeds its proceeds, a bond and a T-bill priced in
// eighths and thousandths and re-saved in de_DE, and a column deleted whole.
TEST(RowChecksImport, TheHistoryReadsEveryRealRowAndRefusesTheOthers) {
  AppFixture app;
  // A near-worthless position sold: 1 x 0.01 = 0.01 = -4.94 + 4.95.
  // 10,000 x 98.125 / 100 = 9,812.50 and 5,000 x 99.123 / 100 = 4,956.15.
  const std::string history =
      std::string(wendle_test::kDecemberHistoryHeader) +
      "12/08/2026,YOU SOLD Q WORTHLESS (QWTH) (Cash),QWTH,Q WORTHLESS,Cash,-1,0.01,4.95,,,-4.94,9995.06,"
      "12/09/2026\n"
      "12/07/2026,YOU BOUGHT US TREASURY NOTE (91282CJK8) (Cash),91282CJK8,US TREASURY "
      "NOTE,Cash,10000,98.125,,"
      ",,-9812.50,10000.00,12/08/2026\n"
      "12/07/2026,YOU BOUGHT US TREASURY BILL (912797GK7) (Cash),912797GK7,US TREASURY "
      "BILL,Cash,5000,99.123,,"
      ",,-4956.15,19812.50,12/08/2026\n"
      "12/01/2026,ELECTRONIC FUNDS TRANSFER RECEIVED (Cash),,EFT RECEIVED,Cash,,,,,,24768.65,24768.65,\n";
  const auto path = [&app](const std::string& dir, const std::string& content) {
    return app.write(dir + "/History_for_Account_Z70000001.csv", content).string();
  };
  // 98.125 and 99.123 read by de_DE as 98,125 and 99,123: 10,000 x 98,125 =
  // 981,250,000 = 100,000 x 9,812.50.
  const std::string de_de = edited(edited(history, "98.125", "98125"), "99.123", "99123");
  expect_refused(
      app, "import_transaction_csvs", path("de_DE", de_de),
      ": line 3: \"10000\" in \"Quantity\", \"98125\" in \"Price ($)\" and \"-9812.50\" in \"Amount "
      "($)\" do not agree (about 100,000 times apart)" +
          kResaved);
  // Without the amounts, every trade at 0 and no flow; without the
  // settlement dates, no trade at all.
  for (const char* column : {"Amount ($)", "Settlement Date", "Price ($)"}) {
    expect_refused(
        app, "import_transaction_csvs", path("tidied", without_column(history, column)),
        std::string(": no \"") + column + "\" column; this account-history export cannot be read" + kDeleted);
  }

  Json imported = app.reply("import_transaction_csvs", {{"csvPaths", {path("download", history)}}});
  EXPECT_EQ(imported["total_transactions_imported"], 3);
  EXPECT_EQ(imported["flows_imported"], 1);
  EXPECT_EQ(dump(app, "SELECT symbol, quantity, price, amount, commission FROM transactions ORDER BY symbol"),
            "912797GK7|5000|99.123|-4956.15|0\n91282CJK8|10000|98.125|-9812.5|0\nQWTH|-1|0.01|-4.94|4.95\n");
}

}  // namespace
