// The two imports over downloads in which one cell was copied next to
// itself, a flow line's Run Date and Action swapped, or a flow's Settlement
// Date written as no date: each such line would read with other money than
// the download holds, so each file is refused naming the line and the cell,
// and nothing is written.
#include <gtest/gtest.h>

#include <string>

#include "backend/stored_imports.h"
#include "support/app_fixture.h"
#include "support/december_exports.h"

namespace {

using wendle_test::AppFixture;
using wendle_test::edited;
using wendle_test::expect_refused;
using wendle_test::Json;
using wendle_test::with_cell_doubled;
using wendle_test::with_cells_swapped;

const std::string kEdited =
    ". A cell may have been added or removed by hand: import the file as it was downloaded.";
const std::string kResaved =
    ". If a spreadsheet opened and saved this file, import the file as it was downloaded.";

// Two accounts on one day: the money market 2,500.00, QAAA 20 x 150.00 =
// 3,000.00, pending activity of -200.00 and, in the IRA, QIRA 2 x 131.30 =
// 262.60. By hand: 2,500.00 + 3,000.00 - 200.00 + 262.60 = 5,562.60. The
// money-market line ends in its Type, the IRA's in an empty one.
const std::string kPositions =
    "Account Number,Account Name,Symbol,Description,Quantity,Last Price,Last Price Change,Current Value,"
    "Today's Gain/Loss Dollar,Today's Gain/Loss Percent,Total Gain/Loss Dollar,Total Gain/Loss Percent,"
    "Percent Of Account,Cost Basis Total,Average Cost Basis,Type\n"
    "Z61000001,Individual - TOD,QMMXX**,HELD IN MONEY MARKET,,,,\"$2,500.00\",,,,,47.17%,,,Cash\n"
    "Z61000001,Individual - TOD,QAAA,Q ALPHA,20,$150.00,+$1.00,\"$3,000.00\",+$20.00,+0.67%,+$200.00,+7.14%,"
    "56.60%,\"$2,800.00\",$140.00,Cash\n"
    "Z61000001,Individual - TOD,Pending Activity,,,,,-$200.00,,,,,,,,\n"
    "Z61000002,ROTH IRA,QIRA,Q IRA FUND,2,$131.30,,$262.60,,,,,100.00%,,,\n"
    "\n"
    "\"Date downloaded Dec-12-2026 12:01 p.m ET\"\n";

// The layout without account numbers: a note of 10,000 face at 98.125 per
// 100, 10,000 x 98.125 / 100 = 9,812.50, and the money market 1,000.00;
// 10,812.50 in all.
const std::string kPositionsWithoutNumbers =
    "Account Name,Symbol,Description,Quantity,Last Price,Current Value,Cost Basis Total,"
    "Total Gain/Loss Dollar,Total Gain/Loss Percent\n"
    "Z61000003,91282CJK8,US TREASURY NOTE,10000,98.125,\"$9,812.50\",,,\n"
    "Z61000003,QMKT**,Money Market,,,\"$1,000.00\",,,\n";

// The account's history: a buy and three deposits, 1,000.00 + 3,000.00 +
// 1,234.56 = 5,234.56, each deposit line ending in an empty Settlement Date.
const std::string kHistory =
    std::string(wendle_test::kDecemberHistoryHeader) +
    "12/04/2026,YOU BOUGHT Q ALPHA (QAAA) (Cash),QAAA,Q ALPHA,Cash,20,150.00,,,,-3000.00,2234.56,12/07/2026\n"
    "12/02/2026,ELECTRONIC FUNDS TRANSFER RECEIVED (Cash),,EFT RECEIVED,Cash,0.000,,,,,1234.56,5234.56,\n"
    "12/01/2026,WIRE TRANS FROM BANK WR61000001 (Cash),,No Description,Cash,0.000,,,,,3000,4000.00,\n"
    "11/20/2026,DIRECT DEPOSIT PAYROLL (Cash),,PAYROLL,Cash,0.000,,,,,1000.00,1000.00,\n";

// The multi-account download: the IRA's buy of 262.60 and its deposit of
// 262.60, still without a Settlement Date.
const std::string kAccountsHistory =
    "Run Date,Account,Account Number,Action,Symbol,Description,Type,Price,Quantity,Commission,Fees,"
    "Accrued Interest,Amount,Settlement Date\n"
    "12/04/2026,ROTH IRA,Z61000002,YOU BOUGHT Q IRA FUND (QIRA) (Cash),QIRA,Q IRA FUND,Cash,131.30,2,,,,"
    "-262.60,12/07/2026\n"
    "12/03/2026,ROTH IRA,Z61000002,DIRECT DEPOSIT PAYROLL (Cash),,PAYROLL,Cash,,0.000,,,,262.60,\n";

constexpr const char* kPositionsImport = "import_fidelity_csvs";
constexpr const char* kHistoryImport = "import_transaction_csvs";

// The four downloads imported, as they were written.
void import_downloads(AppFixture& app) {
  Json positions = app.reply(
      kPositionsImport, {{"csvPaths",
                          {app.write("Portfolio_Positions.csv", kPositions).string(),
                           app.write("Portfolio_Positions_Older.csv", kPositionsWithoutNumbers).string()}}});
  // 5,562.60 + 10,812.50 = 16,375.10.
  EXPECT_NEAR(positions["total_value"].get<double>(), 16375.10, 1e-9);
  Json history =
      app.reply(kHistoryImport, {{"csvPaths",
                                  {app.write("History_for_Account_Z61000001.csv", kHistory).string(),
                                   app.write("Accounts_History.csv", kAccountsHistory).string()}}});
  EXPECT_EQ(history["total_transactions_imported"], 2);
  EXPECT_EQ(history["flows_imported"], 4);
}

struct Refusal {
  const char* name;
  const char* command;
  const char* file;
  std::string content;
  std::string error;  // after the path
};

void expect_all_refused(AppFixture& app, const std::vector<Refusal>& cases) {
  int n = 0;
  for (const Refusal& c : cases) {
    SCOPED_TRACE(c.name);
    expect_refused(app, c.command, app.write("case" + std::to_string(n++) + "/" + c.file, c.content).string(),
                   c.error);
  }
}

// Each of these read "ok" before, with money the download does not hold:
// the money-market line passed over (5,562.60 - 2,500.00 = 3,062.60), the
// pending activity or the IRA's value lost, the note's value read as 98.125
// for 9,812.50, the money market of the older layout lost, a deposit's
// amount read as empty and its balance taken for its Settlement Date, the
// download's deposit passed over.
TEST(AddedCellsImport, ACellCopiedNextToItselfIsRefused) {
  AppFixture app;
  import_downloads(app);
  const auto long_line = [](int line, int cells, int header_cells, const std::string& named) {
    return ": line " + std::to_string(line) + " has " + std::to_string(cells) +
           " cells, but the header row has " + std::to_string(header_cells) + ", and " + named +
           ": a cell seems added inside the line" + kEdited;
  };
  const auto no_row = [](int line, const std::string& figure) {
    return ": line " + std::to_string(line) + " holds figures but names no row: " + figure + kEdited;
  };
  const std::string cash = "Z61000001,Individual - TOD,QMMXX**";
  std::vector<Refusal> cases;
  // Any of its first five cells doubled moves the value out of "Current
  // Value": the line names no position, and holds a figure.
  for (std::size_t i = 0; i <= 4; ++i) {
    cases.push_back({"the money-market line", kPositionsImport, "p.csv",
                     with_cell_doubled(kPositions, cash, i),
                     no_row(2, "\"$2,500.00\" in \"Today's Gain/Loss Dollar\"")});
  }
  const std::vector<Refusal> others = {
      {"the pending activity's empty Description", kPositionsImport, "p.csv",
       with_cell_doubled(kPositions, "Z61000001,Individual - TOD,Pending", 3),
       no_row(4, "\"-$200.00\" in \"Today's Gain/Loss Dollar\"")},
      // Still a position (its quantity), one cell too long and its extra
      // cell empty, beside lines at the header row's length.
      {"the IRA line's Last Price", kPositionsImport, "p.csv",
       with_cell_doubled(kPositions, "Z61000002,ROTH IRA,QIRA", 5),
       long_line(5, 17, 16, "\"100.00%\" does not belong in \"Cost Basis Total\"")},
      {"the note's quantity, without account numbers", kPositionsImport, "p.csv",
       with_cell_doubled(kPositionsWithoutNumbers, "Z61000003,91282CJK8", 3),
       long_line(2, 10, 9, "its last cell \"$9,812.50\" lands in \"Cost Basis Total\"")},
      {"the money market's Symbol, without account numbers", kPositionsImport, "p.csv",
       with_cell_doubled(kPositionsWithoutNumbers, "Z61000003,QMKT**", 1),
       no_row(3, "\"$1,000.00\" in \"Cost Basis Total\"")},
      {"the deposit's Quantity", kHistoryImport, "History_for_Account_Z61000001.csv",
       with_cell_doubled(kHistory, "11/20/2026,DIRECT DEPOSIT", 5),
       long_line(5, 14, 13, "\"1000.00\" does not belong in \"Settlement Date\"")},
      {"the EFT's empty Price", kHistoryImport, "History_for_Account_Z61000001.csv",
       with_cell_doubled(kHistory, "12/02/2026,ELECTRONIC", 6),
       long_line(3, 14, 13, "\"5234.56\" does not belong in \"Settlement Date\"")},
      {"the download's deposit, its Account", kHistoryImport, "Accounts_History.csv",
       with_cell_doubled(kAccountsHistory, "12/03/2026,ROTH IRA", 1),
       long_line(3, 15, 14, "\"Cash\" does not belong in \"Price\"")},
  };
  cases.insert(cases.end(), others.begin(), others.end());
  expect_all_refused(app, cases);
}

// A flow line of the header row's length whose Run Date and Action changed
// places names no row, yet holds figures: it would have passed over the
// flow (the wire's 3,000.00 gone from the returns).
TEST(AddedCellsImport, AFlowLineWithItsRunDateMovedIsRefused) {
  AppFixture app;
  import_downloads(app);
  std::vector<Refusal> cases;
  for (const auto& [name, line_start, line] :
       {std::tuple{"the deposit", "11/20/2026,DIRECT DEPOSIT", 5},
        std::tuple{"the EFT", "12/02/2026,ELECTRONIC", 3}, std::tuple{"the wire", "12/01/2026,WIRE", 4}}) {
    cases.push_back({name, kHistoryImport, "History_for_Account_Z61000001.csv",
                     with_cells_swapped(kHistory, line_start, 0, 1),
                     ": line " + std::to_string(line) +
                         " holds figures but names no row: \"0.000\" in \"Quantity\"" + kEdited});
  }
  expect_all_refused(app, cases);
}

// A flow's Settlement Date that is no date (a spreadsheet's day number, a
// year-first date with slashes, a balance moved into it) is refused as a
// trade's is, where the flow was dated by its Run Date. A deposit still
// processing, without one, reads.
TEST(AddedCellsImport, AFlowsSettlementDateMustReadAsADate) {
  AppFixture app;
  import_downloads(app);
  std::vector<Refusal> cases;
  for (const char* date : {"46358", "2026/12/02", "3734.56"}) {
    cases.push_back(
        {date, kHistoryImport, "History_for_Account_Z61000001.csv",
         edited(kHistory, "1234.56,5234.56,", std::string("1234.56,5234.56,") + date),
         ": line 3: \"" + std::string(date) + "\" in \"Settlement Date\" is not a date" + kResaved});
  }
  expect_all_refused(app, cases);

  const auto processing =
      app.write("History_for_Account_Z61000009.csv",
                std::string(wendle_test::kDecemberHistoryHeader) +
                    "12/05/2026,DIRECT DEPOSIT PAYROLL (Cash),,PAYROLL,Cash,0.000,,,,,750.00,"
                    "Processing,\n");
  Json imported = app.reply(kHistoryImport, {{"csvPaths", {processing.string()}}});
  EXPECT_EQ(imported["flows_imported"], 1);
  EXPECT_EQ(wendle_test::dump(app,
                              "SELECT effective_date, amount, status FROM cash_flows WHERE account_id = "
                              "'Z61000009'"),
            "2026-12-05|750|processing\n");
}

}  // namespace
