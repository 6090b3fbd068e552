// The two imports over exports as users really have them: the 2023
// per-account layout beside today's multi-account download and a
// spreadsheet's re-save of it, rows an earlier version stored without their
// description, cells that do not read, files saved as UTF-16, and positions
// downloads of one account chosen together.
#include <gtest/gtest.h>

#include <string>

#include "backend/csv_fixtures.h"
#include "sql_seed.h"
#include "support/app_fixture.h"
#include "util/decimal.h"
#include "util/siphash.h"

namespace {

// The closing sentence of a refusal of a cell that does not read.
const std::string kResaved =
    ". If a spreadsheet opened and saved this file, import the file as it was downloaded.";

using wendle_test::AppFixture;
using wendle_test::dump;
using wendle_test::exec;
using wendle_test::Json;
using wendle_test::scalar;

// A row as an earlier version stored an imported flow of the 2023 layout:
// under the identifier of its row with an empty description.
std::string earlier_row(const std::string& date, double amount, const std::string& flow_type,
                        const std::string& status, const std::string& action) {
  const std::string fixed = portfolio_core::util::format_fixed(amount, 2);
  return "INSERT INTO cash_flows (effective_date, amount, flow_type, status, included_in_performance, "
         "description, account_id, source, source_fingerprint) VALUES ('" +
         date + "', " + fixed + ", '" + flow_type + "', '" + status + "', " +
         (status == "posted" ? "1" : "0") + ", '" + action + "', 'X10000001', 'imported', '" +
         portfolio_core::util::fingerprint("X10000001|" + date + "|" + action + "||" + fixed) + "');";
}

constexpr const char* kEft = "ELECTRONIC FUNDS TRANSFER RECEIVED (Cash)";
constexpr const char* kPay = "DIRECT DEPOSIT PAYROLL (Cash)";
constexpr const char* kCard = "DEBIT CARD PURCHASE GROCER";

// One account's February: a buy, a deposit of 1,000 on the 15th, a payroll
// deposit of 500 on the 20th and 40 spent by card on the 25th, in the 2023
// per-account layout, in today's multi-account download and in that
// download once a spreadsheet saved it again. An earlier version had stored
// the two deposits without their descriptions, the payroll still
// processing. Each deposit counts once, the payroll now posted, the card
// spending as a withdrawal.
//
// By hand: February 2028 has 29 days, so D = 28 days from the 1st to the
// 29th. F = 1,000 + 500 - 40 = 1,460. Weights (days to the end / D): the
// 15th 14/28, the 20th 9/28, the 25th 4/28, so
// W = 1,000 x 14/28 + 500 x 9/28 - 40 x 4/28 = 500 + 160.714... - 5.714...
// = 655. With 10,000 on the 1st and 11,600 on the 29th,
// G = 11,600 - 10,000 - 1,460 = 140, B = 10,000 + 655 = 10,655, and
// R = 140 / 10,655 x 100 = 1.3139371... %. Each deposit counted twice would
// give G = -1,000 over B = 11,655: -8.58 %.
TEST(ExportsAsSavedImport, EachDepositOnceAcrossLayouts) {
  AppFixture app;
  exec(app,
       "INSERT INTO portfolio_snapshots (snapshot_date, total_value, in_market_value, ballast_value, "
       "num_holdings) VALUES ('2028-02-01', 10000, 0, 0, 0), ('2028-02-29', 11600, 0, 0, 0);" +
           earlier_row("2028-02-15", 1000, "deposit", "posted", kEft) +
           earlier_row("2028-02-20", 500, "deposit", "processing", kPay));

  auto per_account = app.write(
      "History_for_Account_X10000001.csv",
      "Run Date,Action,Symbol,Security Description,Security Type,Quantity,Price ($),Commission ($),Fees ($),"
      "Accrued Interest ($),Amount ($),Settlement Date\n"
      "02/10/2028,YOU BOUGHT ALPHA FUND (AAA) (Margin),AAA,ALPHA FUND,Margin,4,25,,,,-100,02/12/2028\n" +
          std::string("02/15/2028,") + kEft + ",,EFT DEPOSIT,Cash,,,,,,1000,02/15/2028\n" + "02/20/2028," +
          kPay + ",,PAYROLL,Cash,,,,,,500,02/20/2028\n" + "02/25/2028," + kCard +
          ",,CARD,Cash,,,,,,-40,02/25/2028\n");
  const std::string download_header =
      "Run Date,Account,Account Number,Action,Symbol,Description,Type,Price,Quantity,Commission,Fees,"
      "Accrued Interest,Amount,Settlement Date\n";
  auto download =
      app.write("Accounts_History.csv",
                download_header +
                    "02/10/2028,Individual,X10000001,YOU BOUGHT ALPHA FUND (AAA) (Margin),AAA,ALPHA "
                    "FUND,Margin,25,4,,,,-100,02/12/2028\n" +
                    "02/15/2028,Individual,X10000001," + kEft + ",,EFT DEPOSIT,Cash,,,,,,1000,02/15/2028\n" +
                    "02/20/2028,Individual,X10000001," + kPay + ",,PAYROLL,Cash,,,,,,500,02/20/2028\n" +
                    "02/25/2028,Individual,X10000001," + kCard + ",,CARD,Cash,,,,,,-40,02/25/2028\n");
  auto resaved = app.write(
      "Accounts_History (resaved).csv",
      download_header +
          "2/10/28,Individual,X10000001,YOU BOUGHT ALPHA FUND (AAA) (Margin),AAA,ALPHA "
          "FUND,Margin,$25.00,4,,,,($100.00),2028-02-12\n" +
          "2/15/28,Individual,X10000001," + kEft + ",,EFT DEPOSIT,Cash,,,,,,\"$1,000.00\",2028-02-15\n" +
          "2/20/28,Individual,X10000001," + kPay + ",,PAYROLL,Cash,,,,,,$500.00,2028-02-20\n" +
          "2/25/28,Individual,X10000001," + kCard + ",,CARD,Cash,,,,,,(40.00),2028-02-25\n");

  Json imported = app.reply("import_transaction_csvs",
                            {{"csvPaths", {per_account.string(), download.string(), resaved.string()}}});
  EXPECT_EQ(imported["total_transactions_imported"], 1);
  EXPECT_EQ(imported["duplicates_skipped"], 2);
  EXPECT_EQ(imported["flows_imported"], 1);
  EXPECT_EQ(imported["flows_duplicates_skipped"], 8);
  EXPECT_EQ(dump(app,
                 "SELECT order_date, symbol, description, transaction_type, quantity, price, amount "
                 "FROM transactions"),
            "2028-02-10|AAA|ALPHA FUND|Margin|4|25|-100\n");
  EXPECT_EQ(dump(app,
                 "SELECT effective_date, amount, flow_type, status, included_in_performance, description "
                 "FROM cash_flows ORDER BY id"),
            "2028-02-15|1000|deposit|posted|1|" + std::string(kEft) + "\n2028-02-20|500|deposit|posted|1|" +
                kPay + "\n2028-02-25|-40|withdrawal|posted|1|" + kCard + "\n");

  Json report = app.reply("get_modified_dietz");
  EXPECT_EQ(report["num_flows"], 3);
  EXPECT_NEAR(report["net_external_flows"].get<double>(), 1460.0, 1e-9);
  EXPECT_NEAR(report["gain_ex_flows"].get<double>(), 140.0, 1e-9);
  EXPECT_NEAR(report["dietz_return_pct"].get<double>(), 140.0 / 10655.0 * 100.0, 1e-9);

  // Imported again, every file finds only repeats.
  Json again = app.reply("import_transaction_csvs",
                         {{"csvPaths", {per_account.string(), download.string(), resaved.string()}}});
  EXPECT_EQ(again["total_transactions_imported"], 0);
  EXPECT_EQ(again["flows_imported"], 0);
  EXPECT_EQ(again["flows_duplicates_skipped"], 9);
  EXPECT_EQ(scalar(app, "SELECT COUNT(*) FROM cash_flows"), 3);
}

// Two flows of one import that differ only in their description stay two
// rows: an earlier row stored without a description stands for one of them,
// and a flow of the import never stands in for another.
TEST(ExportsAsSavedImport, FlowsThatDifferOnlyInTheirDescriptionStayTwo) {
  AppFixture app;
  exec(app, earlier_row("2028-03-01", 300, "deposit", "posted", "DIRECT DEPOSIT"));
  const std::string header =
      "Run Date,Action,Symbol,Description,Amount ($),Settlement Date,Quantity,Price ($)\n";
  auto file = app.write("History_for_Account_X10000001.csv",
                        header + "03/01/2028,DIRECT DEPOSIT,,GIFT A,300,03/01/2028\n" +
                            "03/01/2028,DIRECT DEPOSIT,,GIFT B,300,03/01/2028\n" +
                            "03/02/2028,DIRECT DEPOSIT,,,200,03/02/2028\n" +
                            "03/02/2028,DIRECT DEPOSIT,,GIFT C,200,03/02/2028\n");
  Json imported = app.reply("import_transaction_csvs", {{"csvPaths", {file.string()}}});
  EXPECT_EQ(imported["flows_imported"], 3);
  EXPECT_EQ(imported["flows_duplicates_skipped"], 1);
  EXPECT_EQ(dump(app, "SELECT effective_date, amount FROM cash_flows ORDER BY id"),
            "2028-03-01|300\n2028-03-01|300\n2028-03-02|200\n2028-03-02|200\n");
}

// Files that would be read wrongly fail their import with the reader's
// error before anything is written; the program goes on working.
TEST(ExportsAsSavedImport, FilesReadWronglyStoreNothing) {
  AppFixture app;
  auto positions = app.write("positions.csv", wendle_test::kPositionsCsv);
  app.reply("import_fidelity_csvs", {{"csvPaths", {positions.string()}}});
  const std::string utf16 = ": the file is UTF-16 text; save the file as UTF-8 or download it again";
  const std::string bom16("\xFF\xFE", 2);

  // A good history chosen first: the failing file keeps its trades out too.
  auto good = app.write("History_for_Account_Z12345678.csv", wendle_test::kHistoryCsv);
  auto bad_date = app.write("History_for_Account_Z2.csv",
                            std::string(wendle_test::kHistoryHeader) +
                                "02/29/2027,YOU BOUGHT,BBB,BETA,Cash,1,5,,,,-5,95,03/02/2027\n");
  auto bad_amount =
      app.write("History_for_Account_Z3.csv",
                std::string(wendle_test::kHistoryHeader) +
                    "03/02/2024,WIRE TRANS FROM BANK,,WIRE,Cash,,,,,,\"1.000,00\",1000,03/02/2024\n");
  auto history16 = app.write("History_for_Account_Z4.csv", bom16 + wendle_test::kHistoryCsv);
  auto positions16 = app.write("positions16.csv", bom16 + wendle_test::kPositionsCsv);
  // The same account downloaded again once a price moved.
  std::string moved = wendle_test::kPositionsCsv;
  moved.replace(moved.find("\"$2,500.00\""), 11, "\"$2,510.00\"");
  auto repriced = app.write("positions (1).csv", moved);

  struct Case {
    const char* command;
    std::vector<std::string> paths;
    std::string error;  // after "core error: csv parse error: "
  };
  const Case cases[] = {
      {"import_transaction_csvs",
       {good.string(), bad_date.string()},
       bad_date.string() + ": line 2: \"02/29/2027\" in \"Run Date\" is not a date" + kResaved},
      {"import_transaction_csvs",
       {good.string(), bad_amount.string()},
       bad_amount.string() + ": line 2: \"1.000,00\" in \"Amount ($)\" is not a number" + kResaved},
      {"import_transaction_csvs", {good.string(), history16.string()}, history16.string() + utf16},
      {"import_fidelity_csvs", {positions16.string()}, positions16.string() + utf16},
      {"import_fidelity_csvs",
       {positions.string(), repriced.string()},
       '"' + positions.string() + "\" and \"" + repriced.string() +
           "\" both hold the account \"Z12345678\"; choose one download per account"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    const int64_t before = scalar(app, "SELECT total_changes()");
    EXPECT_EQ(app.error(c.command, {{"csvPaths", c.paths}}), "core error: csv parse error: " + c.error);
    EXPECT_EQ(scalar(app, "SELECT total_changes()"), before);
    EXPECT_EQ(app.reply("health_check"), true);
  }
  EXPECT_EQ(scalar(app, "SELECT COUNT(*) FROM transactions") + scalar(app, "SELECT COUNT(*) FROM cash_flows"),
            0);
  EXPECT_EQ(dump(app, "SELECT account_name, symbol, quantity FROM holdings ORDER BY symbol"),
            "Z12345678|AAA|10\nZ12345678|MMKT**|1000\n");

  // A re-sorted copy is the same download: passed over, nothing doubled.
  const std::string csv = wendle_test::kPositionsCsv;
  const std::size_t first_row = csv.find('\n') + 1;
  const std::size_t second_row = csv.find('\n', first_row) + 1;
  auto resorted = app.write("positions (2).csv", csv.substr(0, first_row) + csv.substr(second_row) +
                                                     csv.substr(first_row, second_row - first_row));
  testing::internal::CaptureStderr();
  Json reply = app.reply("import_fidelity_csvs", {{"csvPaths", {positions.string(), resorted.string()}}});
  const std::string warnings = testing::internal::GetCapturedStderr();
  EXPECT_EQ(reply["total_value"], 3500.0);
  EXPECT_NE(warnings.find('"' + resorted.string() + "\" holds the same positions as \"" + positions.string() +
                          "\""),
            std::string::npos)
      << warnings;
}

}  // namespace
