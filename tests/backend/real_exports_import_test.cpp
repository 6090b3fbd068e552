// The two imports over the layouts the brokerage's exports really come in:
// the multi-account download without a balance column, a flow read while
// processing and again once posted, the older layout that names the account
// in one cell, wires, files that are not text or not a history, and the same
// positions download chosen twice.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "backend/csv_fixtures.h"
#include "sql_seed.h"
#include "support/app_fixture.h"
#include "util/siphash.h"

namespace {

using wendle_test::AppFixture;
using wendle_test::dump;
using wendle_test::exec;
using wendle_test::Json;
using wendle_test::scalar;

constexpr const char* kDownloadHeader =
    "Run Date,Account,Account Number,Action,Symbol,Description,Type,Price,Quantity,Commission,Fees,"
    "Accrued Interest,Amount,Settlement Date\n";

// Today's multi-account download has no balance column. Its deposit counts:
// 10,000 on May 1, 15,000 deposited May 14 and settled May 16, 25,150 on
// May 31. By hand: D = 30 days, the deposit weighs 15/30, so W = 7,500;
// G = 25,150 - 10,000 - 15,000 = 150; B = 10,000 + 7,500 = 17,500;
// R = 150 / 17,500 x 100 = 0.857142857... %. Counted as processing, it would
// have been G = 15,150 over B = 10,000, 151.5 %.
TEST(RealExportsImport, TheMultiAccountDownloadsDepositsCountInTheReturn) {
  AppFixture app;
  exec(app,
       "INSERT INTO portfolio_snapshots (snapshot_date, total_value, in_market_value, ballast_value, "
       "num_holdings)"
       " VALUES ('2025-05-01', 10000, 0, 0, 0), ('2025-05-31', 25150, 0, 0, 0)");
  auto file =
      app.write("Accounts_History.csv",
                std::string(kDownloadHeader) +
                    "05/14/2025,Brokerage,B00000002,ELECTRONIC FUNDS TRANSFER RECEIVED (Cash),,EFT,Cash,,,,,,"
                    "15000,05/16/2025\n"
                    "05/20/2025,Brokerage,B00000002,YOU BOUGHT ALPHA (AAA) (Cash),AAA,ALPHA,Cash,100,10,,,,"
                    "-1000,05/21/2025\n");
  Json imported = app.reply("import_transaction_csvs", {{"csvPaths", {file.string()}}});
  EXPECT_EQ(imported["flows_imported"], 1);
  EXPECT_EQ(imported["total_transactions_imported"], 1);
  EXPECT_EQ(imported["accounts_processed"], Json({"B00000002"}));
  EXPECT_EQ(
      dump(app, "SELECT effective_date, amount, flow_type, status, included_in_performance FROM cash_flows"),
      "2025-05-16|15000|deposit|posted|1\n");

  Json report = app.reply("get_modified_dietz");
  EXPECT_EQ(report["num_flows"], 1);
  EXPECT_EQ(report["net_external_flows"], 15000.0);
  EXPECT_NEAR(report["gain_ex_flows"].get<double>(), 150.0, 1e-9);
  EXPECT_NEAR(report["dietz_return_pct"].get<double>(), 150.0 / 17500.0 * 100.0, 1e-12);
}

// A flow stored while processing becomes posted when a later import reads it
// posted under the same identifier (the same date); read posted with a later
// settlement date it is another identifier, and a second row. A row already
// posted never changes (here one whose flag the user switched off), nor does
// a manual one, and every repeat is counted as one.
TEST(RealExportsImport, AProcessingFlowReadAgainPosted) {
  const std::string eft = "ELECTRONIC FUNDS TRANSFER RECEIVED";
  struct Case {
    const char* name;
    const char* settlement;  // of the flow in the later download
    int64_t imported, skipped;
    std::string rows;  // date|amount|status|included|source, by id
  };
  const Case cases[] = {
      {"settled on its run date", "03/06/2024", 0, 3,
       "2024-03-06|500|posted|1|imported\n2024-03-01|200|posted|0|imported\n"
       "2024-03-09|75|processing|0|manual\n"},
      {"settled later", "03/08/2024", 1, 2,
       "2024-03-06|500|processing|0|imported\n2024-03-01|200|posted|0|imported\n"
       "2024-03-09|75|processing|0|manual\n2024-03-08|500|posted|1|imported\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AppFixture app;
    auto first = app.write("History_for_Account_Z00000001.csv",
                           std::string(wendle_test::kHistoryHeader) + "03/06/2024," + eft +
                               ",,EFT,Cash,,,,,,500,Processing,\n"
                               "03/01/2024,DIRECT DEPOSIT,,PAY,Cash,,,,,,200,700,03/01/2024\n");
    Json once = app.reply("import_transaction_csvs", {{"csvPaths", {first.string()}}});
    EXPECT_EQ(once["flows_imported"], 2);
    const std::string processing_id =
        portfolio_core::util::fingerprint("Z00000001|2024-03-06|" + eft + "|EFT|500.00");
    const int64_t processing_row =
        scalar(app, "SELECT id FROM cash_flows WHERE source_fingerprint = '" + processing_id + "'");
    app.reply("toggle_cash_flow_performance",
              {{"id", scalar(app, "SELECT id FROM cash_flows WHERE amount = 200")}, {"included", false}});
    // A manual row that happens to carry an imported flow's identifier.
    exec(app,
         "INSERT INTO cash_flows (effective_date, amount, flow_type, status, included_in_performance, source,"
         " source_fingerprint) VALUES ('2024-03-09', 75, 'deposit', 'processing', 0, 'manual', '" +
             portfolio_core::util::fingerprint("Z00000001|2024-03-09|DIRECT DEPOSIT|PAY|75.00") + "')");

    auto later =
        app.write("Accounts_History.csv", std::string(kDownloadHeader) + "03/06/2024,Individual,Z00000001," +
                                              eft + ",,EFT,Cash,,,,,,500," + c.settlement +
                                              "\n"
                                              "03/01/2024,Individual,Z00000001,DIRECT DEPOSIT,,PAY,Cash,,,,,,"
                                              "200,03/01/2024\n"
                                              "03/09/2024,Individual,Z00000001,DIRECT DEPOSIT,,PAY,Cash,,,,,,"
                                              "75,03/09/2024\n");
    Json again = app.reply("import_transaction_csvs", {{"csvPaths", {later.string()}}});
    EXPECT_EQ(again["flows_imported"], c.imported);
    EXPECT_EQ(again["flows_duplicates_skipped"], c.skipped);
    EXPECT_EQ(dump(app,
                   "SELECT effective_date, amount, status, included_in_performance, source FROM cash_flows "
                   "ORDER BY id"),
              c.rows);
    // The upgraded row keeps its id and identifier.
    EXPECT_EQ(scalar(app, "SELECT id FROM cash_flows WHERE source_fingerprint = '" + processing_id + "'"),
              processing_row);
  }
}

// The older multi-account layouts name the account in one "Account" cell,
// its number last. Each account's rows are stored under it: two accounts'
// identical buys are two trades. A cell that holds a name alone is passed
// over. Wires count both ways.
TEST(RealExportsImport, TheOlderLayoutStoresEveryAccount) {
  AppFixture app;
  auto file = app.write(
      "Accounts_History.csv",
      "Run Date,Account,Action,Symbol,Security Description,Security Type,Quantity,Price ($),Commission ($),"
      "Fees ($),Accrued Interest ($),Amount ($),Cash Balance ($),Settlement Date\n"
      "03/01/2021,MY TACTICAL (taxable) X00000001,YOU BOUGHT,AAA,ALPHA FUND,Cash,10,5,,,,-50,950,03/03/2021\n"
      "03/01/2021,Joint WROS Z00000002,YOU BOUGHT,AAA,ALPHA FUND,Cash,10,5,,,,-50,950,03/03/2021\n"
      "03/01/2021,ROTH IRA,YOU BOUGHT,AAA,ALPHA FUND,Cash,10,5,,,,-50,950,03/03/2021\n"
      "03/02/2021,MY TACTICAL (taxable) X00000001,WIRE TRANS FROM BANK WR00000001 "
      "(Cash),,WIRE,Cash,,,,,,12000,"
      "12950,03/02/2021\n"
      "03/04/2021,MY TACTICAL (taxable) X00000001,WIRE TRANS TO BANK WR00000002 (Cash),,WIRE,Cash,,,,,,-2000,"
      "10950,03/04/2021\n");
  const Json args = {{"csvPaths", {file.string()}}};
  Json first = app.reply("import_transaction_csvs", args);
  EXPECT_EQ(first["total_transactions_imported"], 2);
  EXPECT_EQ(first["accounts_processed"], Json({"X00000001", "Z00000002"}));
  EXPECT_EQ(first["flows_imported"], 2);
  EXPECT_EQ(
      dump(app, "SELECT account_id, symbol, description, transaction_type FROM transactions ORDER BY id"),
      "X00000001|AAA|ALPHA FUND|Cash\nZ00000002|AAA|ALPHA FUND|Cash\n");
  EXPECT_EQ(
      dump(app, "SELECT account_id, effective_date, amount, flow_type, status FROM cash_flows ORDER BY id"),
      "X00000001|2021-03-02|12000|deposit|posted\nX00000001|2021-03-04|-2000|withdrawal|posted\n");

  Json second = app.reply("import_transaction_csvs", args);
  EXPECT_EQ(second["total_transactions_imported"], 0);
  EXPECT_EQ(second["duplicates_skipped"], 2);
  EXPECT_EQ(second["flows_duplicates_skipped"], 2);
}

// A file that is not text, or is no account history, fails its import with
// the reader's error before anything is written, where the data already
// stored is kept; the program goes on working.
TEST(RealExportsImport, FilesThatCannotBeImportedStoreNothing) {
  AppFixture app;
  auto positions = app.write("positions.csv", wendle_test::kPositionsCsv);
  auto history = app.write("History_for_Account_Z12345678.csv", wendle_test::kHistoryCsv);
  app.reply("import_fidelity_csvs", {{"csvPaths", {positions.string()}}});
  app.reply("import_transaction_csvs", {{"csvPaths", {history.string()}}});
  const std::string not_text = " is not UTF-8 text; save the file as UTF-8 or download it again";
  const std::string no_history = ": no \"Run Date\" column; this is not an account-history export";

  struct Case {
    const char* command;
    const char* file;
    std::string content;
    std::string error;  // after "core error: csv parse error: " and the path
  };
  const Case cases[] = {
      {"import_fidelity_csvs", "Caf\xC3\xA9.csv",
       std::string(wendle_test::kPositionsCsv) + "Caf\xE9 Fund,BBB,Beta,1,1.00,$1.00,$1.00,,\n",
       ": line 4" + not_text},
      {"import_transaction_csvs", "History_for_Account_Z12345678.csv",
       wendle_test::kHistoryCsv + "03/08/2024,YOU BOUGHT,BBB,Caf\xE9,Cash,1,1,,,,-1,5,03/11/2024\n",
       ": line 6" + not_text},
      {"import_transaction_csvs", "positions.csv", wendle_test::kPositionsCsv, no_history},
      {"import_transaction_csvs", "History_for_Account_Z1.csv", "", no_history},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " " + c.file);
    const auto path = app.write("case" + std::to_string(n++) + "/" + c.file, c.content);
    const int64_t before = scalar(app, "SELECT total_changes()");
    EXPECT_EQ(app.error(c.command, {{"csvPaths", {path.string()}}}),
              "core error: csv parse error: " + path.string() + c.error);
    EXPECT_EQ(scalar(app, "SELECT total_changes()"), before);
    EXPECT_EQ(app.reply("health_check"), true);
  }
  EXPECT_EQ(dump(app, "SELECT account_name, symbol, quantity FROM holdings ORDER BY symbol"),
            "Z12345678|AAA|10\nZ12345678|MMKT**|1000\n");
  EXPECT_EQ(scalar(app, "SELECT COUNT(*) FROM transactions"), 2);
  EXPECT_EQ(scalar(app, "SELECT COUNT(*) FROM cash_flows"), 2);

  // The good files still import, and a history with no rows still answers 0.
  EXPECT_EQ(app.reply("import_fidelity_csvs", {{"csvPaths", {positions.string()}}})["total_value"], 3500.0);
  auto header_only = app.write("History_for_Account_Z2.csv", wendle_test::kHistoryHeader);
  Json none = app.reply("import_transaction_csvs", {{"csvPaths", {header_only.string()}}});
  EXPECT_EQ(none["total_transactions_imported"], 0);
  EXPECT_EQ(none["accounts_processed"], Json({"Z2"}));
}

// Both copies of one positions download chosen together: the second is
// passed over with a warning naming both, so nothing is doubled.
TEST(RealExportsImport, BothCopiesOfOneDownloadAreSummedOnce) {
  AppFixture app;
  auto original = app.write("x.csv", wendle_test::kPositionsCsv);
  auto copy = app.write("x (1).csv", wendle_test::kPositionsCsv);
  testing::internal::CaptureStderr();
  Json reply = app.reply("import_fidelity_csvs", {{"csvPaths", {original.string(), copy.string()}}});
  const std::string warnings = testing::internal::GetCapturedStderr();
  EXPECT_EQ(reply["total_value"], 3500.0);
  EXPECT_EQ(reply["holdings"], 2);
  EXPECT_EQ(dump(app, "SELECT symbol, quantity, current_value FROM holdings ORDER BY symbol"),
            "AAA|10|2500\nMMKT**|1000|1000\n");
  EXPECT_NE(warnings.find("Warning: \"" + copy.string() + "\" holds the same positions as \"" +
                          original.string() + "\"; it is passed over"),
            std::string::npos)
      << warnings;
}

}  // namespace
