// The two imports over exports a spreadsheet saved again: each file reads as
// the brokerage meant it, or is refused before anything is written.
#include <gtest/gtest.h>

#include <string>

#include "sql_seed.h"
#include "support/app_fixture.h"

namespace {

// The closing sentence of a refusal of a cell that does not read.
const std::string kResaved =
    ". If a spreadsheet opened and saved this file, import the file as it was downloaded.";

using wendle_test::AppFixture;
using wendle_test::dump;
using wendle_test::Json;
using wendle_test::scalar;

const char* const kPositionsHeader =
    "Account Name,Symbol,Description,Quantity,Last Price,Current Value,Cost Basis Total\n";

// What the present and the history of the positions are.
std::string positions_state(AppFixture& app) {
  return dump(app,
              "SELECT symbol, account_name, quantity, cost_basis, current_value, last_price FROM holdings "
              "ORDER BY symbol") +
         "|" + dump(app, "SELECT symbol, current_price, number_of_shares FROM market_data ORDER BY symbol") +
         "|" + dump(app, "SELECT snapshot_date, total_value, num_holdings FROM portfolio_snapshots") + "|" +
         dump(app, "SELECT symbol, quantity, total_value FROM holding_history ORDER BY symbol");
}

// One account: QAAA, 1,000 shares at $1.00 worth $1,000.00 (cost $900.00),
// and a cash balance of -$500.00. By hand the account is worth
// 1,000.00 - 500.00 = 500.00.
TEST(ResavedExportsImport, PositionsReadAsWrittenOrAreRefused) {
  AppFixture app;
  auto download = app.write("positions.csv", std::string(kPositionsHeader) +
                                                 "Z1,QAAA,Q ALPHA,1000,$1.00,\"$1,000.00\",$900.00\n"
                                                 "Z1,CORE**,CASH,,,-$500.00,\n");
  Json first = app.reply("import_fidelity_csvs", {{"csvPaths", {download.string()}}});
  EXPECT_EQ(first["total_value"], 500.0);
  const std::string imported = positions_state(app);

  // Saved again with European numbers, "-500,00" once read as -50,000: refused,
  // and the holdings, market data and snapshot stay as they were.
  auto european =
      app.write("positions (European).csv", std::string(kPositionsHeader) +
                                                "Z1,QAAA,Q ALPHA,1000,\"1,00\",\"1.000,00\",\"900,00\"\n"
                                                "Z1,CORE**,CASH,,,\"-500,00\",\n");
  const int64_t before = scalar(app, "SELECT total_changes()");
  EXPECT_EQ(app.error("import_fidelity_csvs", {{"csvPaths", {european.string()}}}),
            "core error: csv parse error: " + european.string() +
                ": line 2: \"1.000,00\" in \"Current Value\" is not a number" + kResaved);
  EXPECT_EQ(scalar(app, "SELECT total_changes()"), before);
  EXPECT_EQ(positions_state(app), imported);

  // Saved again with "1,000" shares and the negative balance in parentheses:
  // the same account, 1,000 x $1.00 + ($500.00) = 500.00.
  auto accounting =
      app.write("positions (accounting).csv", std::string(kPositionsHeader) +
                                                  "Z1,QAAA,Q ALPHA,\"1,000\",$1.00,\"$1,000.00\",$900.00\n"
                                                  "Z1,CORE**,CASH,,,($500.00),\n");
  Json again = app.reply("import_fidelity_csvs", {{"csvPaths", {accounting.string()}}});
  EXPECT_EQ(again["total_value"], 500.0);
  EXPECT_EQ(positions_state(app), imported);
  EXPECT_EQ(dump(app, "SELECT symbol, quantity, current_value FROM holdings ORDER BY symbol"),
            "CORE**|-500|-500\nQAAA|1000|1000\n");
}

const char* const kHistoryHeader =
    "Run Date,Action,Symbol,Description,Type,Quantity,Price ($),Commission ($),Fees ($),Amount ($),"
    "Cash Balance ($),Settlement Date\n";

// A buy, a sell and a dividend of one account. Saved again by a spreadsheet
// that writes every date year/month/day (and in a German locale had already
// turned 8 December into 2026/08/12), no date of the file can be trusted:
// the import is refused, nothing written. Saved with the brokerage's dates
// and a spreadsheet's accounting zeros for the charges, the trades are
// stored with commission and fees 0.
TEST(ResavedExportsImport, HistoryWithDatesThatDoNotReadIsRefused) {
  AppFixture app;
  const auto history = [](const std::string& buy, const std::string& sell, const std::string& dividend,
                          const std::string& zero) {
    return std::string(kHistoryHeader) + buy + ",YOU BOUGHT,QAAA,Q ALPHA,Cash,10,1," + zero + "," + zero +
           ",-10,990," + buy + "\n" + sell + ",YOU SOLD,QAAA,Q ALPHA,Cash,-4,1.5," + zero + "," + zero +
           ",6,996," + sell + "\n" + dividend + ",DIVIDEND RECEIVED,QAAA,Q ALPHA,Cash,0,,,,0.5,996.5," +
           dividend + "\n";
  };
  const struct {
    const char* folder;
    const char* buy;
  } saves[] = {{"us", "2026/12/08"}, {"de", "2026/08/12"}};
  for (const auto& save : saves) {
    SCOPED_TRACE(save.folder);
    const std::string buy = save.buy;
    auto resaved = app.write(std::string(save.folder) + "/History_for_Account_X1.csv",
                             history(buy, "2026/12/09", "2026/12/10", ""));
    const int64_t before = scalar(app, "SELECT total_changes()");
    EXPECT_EQ(app.error("import_transaction_csvs", {{"csvPaths", {resaved.string()}}}),
              "core error: csv parse error: " + resaved.string() + ": line 2: \"" + buy +
                  "\" in \"Run Date\" is not a date" + kResaved);
    EXPECT_EQ(scalar(app, "SELECT total_changes()"), before);
  }
  EXPECT_EQ(scalar(app, "SELECT COUNT(*) FROM transactions"), 0);

  auto zeros =
      app.write("History_for_Account_X1.csv", history("12/08/2026", "12/09/2026", "12/10/2026", "$ -"));
  Json imported = app.reply("import_transaction_csvs", {{"csvPaths", {zeros.string()}}});
  EXPECT_EQ(imported["total_transactions_imported"], 2);
  EXPECT_EQ(dump(app,
                 "SELECT order_date, settlement_date, quantity, price, amount, commission, fees FROM "
                 "transactions ORDER BY order_date"),
            "2026-12-08|2026-12-08|10|1|-10|0|0\n2026-12-09|2026-12-09|-4|1.5|6|0|0\n");
}

}  // namespace
