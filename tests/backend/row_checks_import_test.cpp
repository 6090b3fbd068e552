// The two imports over one account's December download, as the brokerage
// wrote it and as other programs saved it again: a re-save whose fund
// quantity a spreadsheet read 1,000 times too large, a writer that drops
// each line's trailing empty cells, a money cell that lost its quotes, and
// a save with ";" between its cells. Each reads as the download did or is
// refused before anything is written.
#include <gtest/gtest.h>

#include <string>

#include "backend/csv_fixtures.h"
#include "sql_seed.h"
#include "support/app_fixture.h"

namespace {

using wendle_test::AppFixture;
using wendle_test::dump;
using wendle_test::exec;
using wendle_test::Json;
using wendle_test::scalar;

// 2026-12-12 17:00 UTC, noon in New York: the download's day wherever it
// is counted.
constexpr std::time_t kDecember12Noon = 1797094800;

// The account on 12/12/2026: the money market 775.00, QFND 12.345 x 80.00 =
// 987.60, QAAA 20 x 150.00 = 3,000.00, QBBB 10 x 100.00 = 1,000.00 and
// pending activity of -200.00. By hand: 775.00 + 987.60 + 3,000.00 +
// 1,000.00 - 200.00 = 5,562.60.
const std::string kPositions =
    "Account Number,Account Name,Symbol,Description,Quantity,Last Price,Last Price Change,Current Value,"
    "Today's Gain/Loss Dollar,Today's Gain/Loss Percent,Total Gain/Loss Dollar,Total Gain/Loss Percent,"
    "Percent Of Account,Cost Basis Total,Average Cost Basis,Type\n"
    "Z70000001,Individual - TOD,SPAXX**,HELD IN MONEY MARKET,,,,$775.00,,,,,13.93%,,,\n"
    "Z70000001,Individual - TOD,QFND,Q INCOME FUND,12.345,$80.00,+$0.10,$987.60,+$1.23,+0.13%,+$37.60,+3.96%,"
    "17.75%,$950.00,$76.95,Cash\n"
    "Z70000001,Individual - TOD,QAAA,Q ALPHA,20,$150.00,+$1.00,\"$3,000.00\",+$20.00,+0.67%,+$200.00,+7.14%,"
    "53.93%,\"$2,800.00\",$140.00,Cash\n"
    "Z70000001,Individual - TOD,QBBB,Q BETA,10,$100.00,-$0.50,\"$1,000.00\",-$5.00,-0.50%,-$100.00,-9.09%,"
    "17.98%,\"$1,100.00\",$110.00,Cash\n"
    "Z70000001,Individual - TOD,Pending Activity,,,,,-$200.00,,,,,,,,\n"
    "\n"
    "\"The data and information in this spreadsheet is provided to you solely for your use and is not for "
    "distribution.\"\n"
    "\n"
    "\"Brokerage services are provided by Q Brokerage LLC, Member NYSE, SIPC.\"\n"
    "\n"
    "\"Date downloaded Dec-12-2026 12:01 p.m ET\"\n";

// Its history since 11/12/2026: four deposits, 1,000.00 + 2,000.00 +
// 1,500.00 + 334.56 = 4,834.56, each line ending in an empty Settlement
// Date, and three buys.
const std::string kHistory =
    std::string(wendle_test::kHistoryHeader) +
    "12/04/2026,YOU BOUGHT Q INCOME FUND (QFND) (Cash),QFND,Q INCOME "
    "FUND,Cash,12.345,80.00,,,,-987.60,546.96,"
    "12/07/2026\n"
    "12/02/2026,ELECTRONIC FUNDS TRANSFER RECEIVED (Cash),,EFT RECEIVED,Cash,,,,,,334.56,1534.56,\n"
    "11/30/2026,YOU BOUGHT Q BETA (QBBB) (Cash),QBBB,Q BETA,Cash,10,100.00,,,,-1000.00,1200.00,12/01/2026\n"
    "11/27/2026,DIRECT DEPOSIT PAYROLL (Cash),,PAYROLL,Cash,,,,,,1500.00,2200.00,\n"
    "11/21/2026,YOU BOUGHT Q ALPHA (QAAA) (Cash),QAAA,Q ALPHA,Cash,20,150.00,,,,-3000.00,700.00,11/23/2026\n"
    "11/20/2026,ELECTRONIC FUNDS TRANSFER RECEIVED (Cash),,EFT RECEIVED,Cash,,,,,,2000.00,3700.00,\n"
    "11/14/2026,ELECTRONIC FUNDS TRANSFER RECEIVED (Cash),,EFT RECEIVED,Cash,,,,,,1000.00,1700.00,\n"
    "\n"
    "\"The data and information in this spreadsheet is provided to you solely for your use.\"\n"
    "\"Date downloaded 12/12/2026 12:01 pm\"\n";

// `csv` with each line's trailing empty cells dropped.
std::string trimmed(const std::string& csv) {
  std::string out;
  std::size_t start = 0;
  while (start < csv.size()) {
    const std::size_t end = csv.find('\n', start);
    std::string line = csv.substr(start, end - start);
    while (!line.empty() && line.back() == ',') line.pop_back();
    out += line + "\n";
    start = end == std::string::npos ? csv.size() : end + 1;
  }
  return out;
}

// `csv` with its first `from` replaced by `to`.
std::string edited(std::string csv, const std::string& from, const std::string& to) {
  csv.replace(csv.find(from), from.size(), to);
  return csv;
}

// Everything the two imports write.
std::string stored(AppFixture& app) {
  return dump(app,
              "SELECT symbol, account_name, quantity, cost_basis, current_value, last_price FROM holdings "
              "ORDER BY symbol") +
         "|" + dump(app, "SELECT symbol, current_price, number_of_shares FROM market_data ORDER BY symbol") +
         "|" +
         dump(app, "SELECT snapshot_date, total_value FROM portfolio_snapshots ORDER BY snapshot_date") +
         "|" + dump(app, "SELECT symbol, quantity, total_value FROM holding_history ORDER BY symbol") + "|" +
         dump(app,
              "SELECT order_date, symbol, quantity, price, amount FROM transactions ORDER BY order_date") +
         "|" + dump(app, "SELECT effective_date, amount, status FROM cash_flows ORDER BY effective_date");
}

TEST(RowChecksImport, PositionsReadAsDownloadedOrAreRefused) {
  AppFixture app;
  const auto write = [&app](const std::string& name, const std::string& content) {
    auto path = app.write(name, content);
    wendle_test::set_mtime(path, kDecember12Noon);
    return path.string();
  };
  const std::string download = write("Portfolio_Positions_Dec-12-2026.csv", kPositions);
  Json first = app.reply("import_fidelity_csvs", {{"csvPaths", {download}}});
  EXPECT_NEAR(first["total_value"].get<double>(), 5562.60, 1e-9);
  EXPECT_EQ(first["holdings"], 5);
  const std::string imported = stored(app);
  EXPECT_EQ(dump(app, "SELECT symbol, quantity, current_value FROM holdings ORDER BY symbol"),
            "Pending Activity|0|-200\nQAAA|20|3000\nQBBB|10|1000\nQFND|12.345|987.6\nSPAXX**|775|775\n");

  // Re-saved by LibreOffice in de_DE, where "." groups thousands: 12,345
  // shares x 80.00 = 987,600.00 beside a value of 987.60, 1,000 times.
  // Its quantity quoted with a comma (Gnumeric's de_DE save) reads alike.
  // A money cell without its quotes moves the cells after it. A save with
  // ";" between its cells names no "Symbol" column.
  const std::string de_de = write("de_DE.csv", edited(kPositions, "12.345", "12345"));
  const std::string gnumeric = write("gnumeric.csv", edited(kPositions, "12.345", "\"12,345\""));
  const std::string shifted = write("shifted.csv", edited(kPositions, "\"$3,000.00\"", "$3,000.00"));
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
       "agree (about 1,000 times apart)"},
      {gnumeric,
       ": line 3: \"12,345\" in \"Quantity\", \"$80.00\" in \"Last Price\" and \"$987.60\" in \"Current "
       "Value\" do "
       "not agree (about 1,000 times apart)"},
      {shifted, ": line 4 has 17 cells, but the header row has 16"},
      {semicolons, ": no \"Symbol\" column; this is not a positions export"},
  };
  for (const auto& c : refusals) {
    SCOPED_TRACE(c.path);
    const int64_t before = scalar(app, "SELECT total_changes()");
    EXPECT_EQ(app.error("import_fidelity_csvs", {{"csvPaths", {c.path}}}),
              "core error: csv parse error: " + c.path + c.error);
    EXPECT_EQ(scalar(app, "SELECT total_changes()"), before);
    EXPECT_EQ(stored(app), imported);
  }

  // Every line without its trailing empty cells (the pending activity's 8
  // of 16): the same 5,562.60 and the same holdings.
  const std::string cut_text = trimmed(kPositions);
  ASSERT_NE(cut_text.find("Pending Activity,,,,,-$200.00\n"), std::string::npos);
  const std::string cut = write("trimmed.csv", cut_text);
  Json again = app.reply("import_fidelity_csvs", {{"csvPaths", {cut}}});
  EXPECT_NEAR(again["total_value"].get<double>(), 5562.60, 1e-9);
  EXPECT_EQ(stored(app), imported);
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
  auto positions = app.write("Portfolio_Positions_Dec-12-2026.csv", kPositions);
  wendle_test::set_mtime(positions, kDecember12Noon);
  app.reply("import_fidelity_csvs", {{"csvPaths", {positions.string()}}});
  exec(app,
       "INSERT INTO portfolio_snapshots (snapshot_date, total_value, in_market_value, ballast_value, "
       "num_holdings) VALUES ('2026-11-12', 700, 0, 700, 1)");

  // Re-saved by LibreOffice in de_DE: 12,345 x 80.00 = 987,600.00 against
  // an Amount of -987.60. Refused, nothing written.
  auto de_de = app.write("de_DE/History_for_Account_Z70000001.csv", edited(kHistory, "12.345", "12345"));
  const std::string before_history = stored(app);
  const int64_t before = scalar(app, "SELECT total_changes()");
  EXPECT_EQ(app.error("import_transaction_csvs", {{"csvPaths", {de_de.string()}}}),
            "core error: csv parse error: " + de_de.string() +
                ": line 2: \"12345\" in \"Quantity\", \"80.00\" in \"Price ($)\" and \"-987.60\" in \"Amount "
                "($)\" do "
                "not agree (about 1,000 times apart)");
  EXPECT_EQ(scalar(app, "SELECT total_changes()"), before);
  EXPECT_EQ(stored(app), before_history);

  // Every line without its trailing empty cells: each deposit line one cell
  // short of the header row, read with an empty Settlement Date.
  auto cut = app.write("trimmed/History_for_Account_Z70000001.csv", trimmed(kHistory));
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
  auto download = app.write("History_for_Account_Z70000001.csv", kHistory);
  Json again = app.reply("import_transaction_csvs", {{"csvPaths", {download.string()}}});
  EXPECT_EQ(again["total_transactions_imported"], 0);
  EXPECT_EQ(again["duplicates_skipped"], 3);
  EXPECT_EQ(again["flows_imported"], 0);
  EXPECT_EQ(again["flows_duplicates_skipped"], 4);
}

}  // namespace
