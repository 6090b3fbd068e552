// The account-history import end to end: counts, idempotence, the flows'
// status, the demo refusal's place, and the foreign-key switch on every path.
#include <gtest/gtest.h>

#include "backend/csv_fixtures.h"
#include "support/app_fixture.h"
#include "util/clock.h"
#include "util/siphash.h"

namespace {

using portfolio_core::db::Connection;
using portfolio_core::db::Row;
using wendle_finance_lib::write_json;
using wendle_test::AppFixture;
using wendle_test::Json;

// `table` can carry a WHERE clause. A failed count is reported and returned as -1.
int64_t rows(AppFixture& app, const std::string& table) {
  auto n = app.portfolio([&](Connection& c) {
    return c.query_row("SELECT COUNT(*) FROM " + table, [](const Row& r) { return r.get<int64_t>(0); });
  });
  EXPECT_TRUE(n);
  return n ? *n : -1;
}

// Writes one line per row, each value followed by "|". A column that reads as text is used as it
// is, and any other is read as a number and printed with six decimals, so 10 becomes "10.000000".
// SQL NULL is printed as "null".
std::string dump(AppFixture& app, const std::string& sql) {
  auto r = app.portfolio([&](Connection& c) {
    return c.query_all(sql, [](const Row& row) -> portfolio_core::db::DbResult<std::string> {
      std::string line;
      for (int i = 0; i < row.column_count(); ++i) {
        auto v = row.get<std::optional<std::string>>(i);
        if (!v) {
          auto d = row.get<std::optional<double>>(i);
          line += d && *d ? std::to_string(**d) : "null";
        } else {
          line += v->value_or("null");
        }
        line += "|";
      }
      return line;
    });
  });
  EXPECT_TRUE(r) << (r ? "" : r.error().text());
  std::string out;
  if (r)
    for (auto& l : *r) out += l + "\n";
  return out;
}

TEST(HistoryImport, ImportsOnceThenCountsDuplicates) {
  AppFixture app;
  auto file = app.write("History_for_Account_Z12345678.csv", wendle_test::kHistoryCsv);
  Json args = {{"csvPaths", {file.string()}}};

  // The whole reply is compared as text, which fixes its field order, with import_date being
  // today's local date.
  EXPECT_EQ(write_json(app.reply("import_transaction_csvs", args)),
            R"({"total_transactions_imported":2,"duplicates_skipped":0,"accounts_processed":["Z12345678"],)"
            R"("symbols_found":["AAA"],"import_date":")" +
                portfolio_core::util::local_date_today() +
                R"(","flows_imported":2,"flows_duplicates_skipped":0})");
  // Full snapshots of both tables, to show the second import changes nothing.
  const std::string trades = dump(app, "SELECT * FROM transactions ORDER BY id");
  const std::string flows = dump(app, "SELECT * FROM cash_flows ORDER BY id");

  Json second = app.reply("import_transaction_csvs", args);
  EXPECT_EQ(second["total_transactions_imported"], 0);
  EXPECT_EQ(second["duplicates_skipped"], 2);
  EXPECT_EQ(second["flows_imported"], 0);
  EXPECT_EQ(second["flows_duplicates_skipped"], 2);
  EXPECT_EQ(dump(app, "SELECT * FROM transactions ORDER BY id"), trades);
  EXPECT_EQ(dump(app, "SELECT * FROM cash_flows ORDER BY id"), flows);

  // What the rows hold.
  EXPECT_EQ(dump(app,
                 "SELECT order_date, action_type, quantity, account_id, account_name, cash_balance_after "
                 "FROM transactions ORDER BY order_date"),
            "2024-03-01|BUY|10.000000|Z12345678|null|0.000000|\n"
            "2024-03-05|SELL|-4.000000|Z12345678|null|0.000000|\n");
  // Both imported trades have a stored cash_balance_after of 0.
  EXPECT_EQ(rows(app, "transactions WHERE cash_balance_after = 0.0"), 2);
  // The posted deposit counts toward performance (1.000000) and the processing withdrawal does not
  // (0.000000).
  EXPECT_EQ(dump(app,
                 "SELECT effective_date, flow_type, status, included_in_performance, description, source "
                 "FROM cash_flows ORDER BY effective_date"),
            "2024-03-02|deposit|posted|1.000000|ELECTRONIC FUNDS TRANSFER RECEIVED|imported|\n"
            "2024-03-06|withdrawal|processing|0.000000|DIRECT DEBIT UTILITY|imported|\n");

  // Nothing else was written.
  EXPECT_EQ(rows(app, "holdings"), 0);
  EXPECT_EQ(rows(app, "portfolio_snapshots"), 0);
  // Only history rows exist and no holdings, which gives this onboarding state.
  EXPECT_EQ(app.reply("get_onboarding_state")["state"], "licensed_no_data");
  // Foreign keys are on again on the application's connection.
  auto keys_on = app.portfolio([](Connection& c) {
    return c.query_row("PRAGMA foreign_keys", [](const portfolio_core::db::Row& r) { return r.get<int>(0); });
  });
  ASSERT_TRUE(keys_on);
  EXPECT_EQ(*keys_on, 1);
}

TEST(HistoryImport, FilesAccountsAndSymbols) {
  AppFixture app;
  const std::string h = wendle_test::kHistoryHeader;
  auto a1 = app.write("a/History_for_Account_Z2.csv",
                      h + "01/02/2024,YOU BOUGHT,BBB,B,Cash,1,10,,,,-10,,01/03/2024\n"
                          "01/02/2024,YOU BOUGHT,BBB,B,Cash,1,10,,,,-10,,01/03/2024\n");
  auto a2 = app.write("b/History_for_Account_Z2.csv",
                      h + "01/02/2024,YOU BOUGHT,BBB,B,Cash,1,10,,,,-10,,01/03/2024\n"
                          "01/04/2024,YOU BOUGHT,AAA,A,Cash,2,5,,,,-10,,01/05/2024\n");
  auto flows_only =
      app.write("History_for_Account_Y1.csv",
                h + "01/02/2024,ELECTRONIC FUNDS TRANSFER RECEIVED,,EFT,Cash,,,,,,50,,01/02/2024\n");
  // a2 is imported first with BBB and AAA. Both of a1's BBB rows then duplicate a2's row, which
  // gives 2 skipped.
  Json r =
      app.reply("import_transaction_csvs", {{"csvPaths", {a2.string(), flows_only.string(), a1.string()}}});
  EXPECT_EQ(r["total_transactions_imported"], 2);
  EXPECT_EQ(r["duplicates_skipped"], 2);  // the repeat in one file and across files
  // One entry per file, sorted and not merged, so Z2 appears twice. Symbols are sorted and unique.
  EXPECT_EQ(r["accounts_processed"], Json({"Y1", "Z2", "Z2"}));
  EXPECT_EQ(r["symbols_found"], Json({"AAA", "BBB"}));
  EXPECT_EQ(r["flows_imported"], 1);
}

// The brokerage's multi-account download in its current layout (headers
// without " ($)", hyphenated dates, a line of text above the header row):
// every row goes to the account it names, and a second import finds only
// duplicates.
TEST(HistoryImport, MultiAccountDownloadStoresEachRowUnderItsAccount) {
  AppFixture app;
  // The account comes from the Account Number column, not from the file name.
  auto file = app.write(
      "Accounts_History.csv",
      "Brokerage and retirement accounts\n\n"
      "Run Date,Account,Account Number,Action,Symbol,Description,Type,Price,Quantity,Commission,Fees,"
      "Accrued Interest,Amount,Cash Balance,Settlement Date\n"
      "05-05-2025,Brokerage,B2,YOU BOUGHT,AAA,ALPHA,Cash,10,2,,,,-20,980,05-07-2025\n"
      "05-06-2025,Roth IRA,A1,ELECTRONIC FUNDS TRANSFER RECEIVED,,EFT,Cash,,,,,,5000,6000,05-06-2025\n"
      "05-07-2025,Roth IRA,A1,YOU BOUGHT,BBB,BETA,Cash,5,1,,,,-5,5995,05-09-2025\n"
      "05-08-2025,Brokerage,B2,YOU SOLD,AAA,ALPHA,Cash,11,-1,,,,11,991,05-10-2025\n");
  Json args = {{"csvPaths", {file.string()}}};

  Json first = app.reply("import_transaction_csvs", args);
  EXPECT_EQ(first["total_transactions_imported"], 3);
  EXPECT_EQ(first["duplicates_skipped"], 0);
  EXPECT_EQ(first["accounts_processed"], Json({"A1", "B2"}));
  EXPECT_EQ(first["symbols_found"], Json({"AAA", "BBB"}));
  EXPECT_EQ(first["flows_imported"], 1);
  EXPECT_EQ(
      dump(app, "SELECT account_id, order_date, symbol, quantity FROM transactions ORDER BY order_date"),
      "B2|2025-05-05|AAA|2.000000|\n"
      "A1|2025-05-07|BBB|1.000000|\n"
      "B2|2025-05-08|AAA|-1.000000|\n");
  // The flow's fingerprint is built from account, date, action, description and the amount with
  // two decimals, so 5000 becomes "5000.00".
  EXPECT_EQ(
      dump(app, "SELECT account_id, effective_date, source_fingerprint FROM cash_flows"),
      "A1|2025-05-06|" +
          portfolio_core::util::fingerprint("A1|2025-05-06|ELECTRONIC FUNDS TRANSFER RECEIVED|EFT|5000.00") +
          "|\n");
  const std::string trades = dump(app, "SELECT * FROM transactions ORDER BY id");
  const std::string flows = dump(app, "SELECT * FROM cash_flows ORDER BY id");

  // The second run finds all three trades and the one flow already stored.
  Json second = app.reply("import_transaction_csvs", args);
  EXPECT_EQ(second["total_transactions_imported"], 0);
  EXPECT_EQ(second["duplicates_skipped"], 3);
  EXPECT_EQ(second["accounts_processed"], Json({"A1", "B2"}));
  EXPECT_EQ(second["flows_imported"], 0);
  EXPECT_EQ(second["flows_duplicates_skipped"], 1);
  EXPECT_EQ(dump(app, "SELECT * FROM transactions ORDER BY id"), trades);
  EXPECT_EQ(dump(app, "SELECT * FROM cash_flows ORDER BY id"), flows);
}

TEST(HistoryImport, RefusalsInTheirOrder) {
  AppFixture app;
  auto file = app.write("History_for_Account_Z12345678.csv", wendle_test::kHistoryCsv);
  auto badly_named = app.write("History_for_Account_Z-1.csv", wendle_test::kHistoryCsv);
  struct Case {
    Json args;
    std::string error;
  };
  // The empty list is refused first, then the badly formed file name, and only then the demo
  // source. So the demo refusal comes after the argument checks.
  const Case cases[] = {
      {{{"csvPaths", Json::array()}, {"source", "Demo"}}, "No CSV files selected"},
      {{{"csvPaths", {badly_named.string()}}, {"source", "Demo"}},
       "core error: i/o error: Filename 'History_for_Account_Z-1' does not match expected pattern "
       "'History_for_Account_<id>.csv'"},
      {{{"csvPaths", {file.string()}}, {"source", "Demo"}}, "demo portfolio is read-only"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(write_json(c.args));
    EXPECT_EQ(app.error("import_transaction_csvs", c.args), c.error);
  }
  EXPECT_EQ(rows(app, "transactions"), 0);
}

// A trade insert that fails part-way: the trades before it stay, no flow is
// written, the error is answered and foreign keys are on again.
TEST(HistoryImport, FailedTradeInsertKeepsEarlierRowsAndForeignKeys) {
  AppFixture app;
  // The trigger aborts any insert of symbol BBB, which stops the import at the second trade.
  ASSERT_TRUE(app.portfolio([](Connection& c) {
    return c.execute_batch(
        "CREATE TRIGGER refuse_bbb BEFORE INSERT ON transactions WHEN NEW.symbol = 'BBB' "
        "BEGIN SELECT RAISE(ABORT, 'no BBB here'); END;");
  }));
  const std::string h = wendle_test::kHistoryHeader;
  auto file = app.write("History_for_Account_Z1.csv",
                        h + "01/02/2024,YOU BOUGHT,AAA,A,Cash,1,10,,,,-10,,01/03/2024\n"
                            "01/03/2024,YOU BOUGHT,BBB,B,Cash,1,10,,,,-10,,01/04/2024\n"
                            "01/04/2024,YOU BOUGHT,CCC,C,Cash,1,10,,,,-10,,01/05/2024\n"
                            "01/05/2024,ELECTRONIC FUNDS TRANSFER RECEIVED,,EFT,Cash,,,,,,50,,01/05/2024\n");
  // AAA is kept and CCC is never reached. The flow, which comes after the trades, is not written.
  EXPECT_EQ(app.error("import_transaction_csvs", {{"csvPaths", {file.string()}}}),
            "database error: no BBB here");
  EXPECT_EQ(dump(app, "SELECT symbol FROM transactions"), "AAA|\n");
  EXPECT_EQ(rows(app, "cash_flows"), 0);
  auto fk = app.portfolio([](Connection& c) {
    return c.query_row("PRAGMA foreign_keys", [](const Row& r) { return r.get<int64_t>(0); });
  });
  ASSERT_TRUE(fk);
  EXPECT_EQ(*fk, 1);
  // No transaction is left open after the failure.
  EXPECT_FALSE(app.portfolio([](Connection& c) { return c.in_transaction(); }));

  // Without the obstacle, a repeat stores exactly what is missing.
  ASSERT_TRUE(app.portfolio([](Connection& c) { return c.execute_batch("DROP TRIGGER refuse_bbb"); }));
  // Once the trigger is gone, AAA counts as a duplicate and BBB and CCC are imported, along with
  // the flow.
  Json r = app.reply("import_transaction_csvs", {{"csvPaths", {file.string()}}});
  EXPECT_EQ(r["total_transactions_imported"], 2);
  EXPECT_EQ(r["duplicates_skipped"], 1);
  EXPECT_EQ(r["flows_imported"], 1);
}

}  // namespace
