// The positions import end to end on a real database file.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "csv_import/importer.h"
#include "portfolio_test_db.h"

namespace {

using namespace std::chrono;
using portfolio_core::csv_import::importer::import_from_files;
using portfolio_core::csv_import::importer::ImportSummary;

// Columns are found by these names: other tests use other column sets and orders.
const std::string kHeader =
    "Account Name,Symbol,Description,Quantity,Last Price,Current Value,Total Gain/Loss Dollar,"
    "Total Gain/Loss Percent,Cost Basis Total\n";

// Two accounts, a cash line with a money-market category, a separator row and a disclaimer.
const std::string kMarch = "\xEF\xBB\xBF" + kHeader +
                           "Z12345678,MMKT**,HELD IN MONEY MARKET,,,\"$1,234.56\",,,\n"
                           "Z12345678,AAA,Alpha Corp,10,$50.00,$500.00,+$100.00,+25.00%,$400.00\n"
                           "Z12345678,---,,,,,,,\n"
                           "Z87654321,AAA,Alpha Corp,5,$50.00,$250.00,,,$200.00\n"
                           "\"Disclaimer text\"\n";

// Each test gets a fresh database in its own temp dir. file() writes inputs into that dir and
// stamps them, and the stamp's day becomes the import's snapshot date, as 2024-03-05 in the checks
// below.
class PositionsImport : public ::testing::Test {
 protected:
  // Writes a positions file whose modification time is noon UTC of `day`.
  std::string file(const std::string& name, const std::string& content, sys_days day) {
    auto path = db.dir().write(name, content);
    // Noon keeps the stamp twelve hours from either midnight, so its calendar day does not shift
    // for most local time zones.
    std::filesystem::last_write_time(
        path, std::filesystem::file_time_type::clock::from_sys(sys_seconds(day) + seconds(12 * 3600)));
    return path.string();
  }

  ImportSummary import(const std::vector<std::string>& paths) {
    auto r = import_from_files(paths, db.conn());
    EXPECT_TRUE(r) << (r ? "" : r.error().display());
    // On failure the error is recorded and an empty summary returned, so the test runs on and
    // later checks show what went wrong.
    return r ? *r : ImportSummary{};
  }

  wendle_test::PortfolioTestDb db;
};

TEST_F(PositionsImport, FirstImportWritesEverything) {
  // Seeding MMKT** with a Money Market category first shows that the import keeps an existing
  // category while taking the description from the file.
  db.exec("INSERT INTO symbols (symbol, description, category) VALUES ('MMKT**', 'MM', 'Money Market')");
  // This gives two symbols and three holdings, since the --- separator and the disclaimer line are
  // not positions and the byte-order mark before the header is skipped. The total is 1234.56 + 500
  // + 250 = 1984.56.
  ImportSummary s = import({file("p.csv", kMarch, 2024y / 3 / 5)});
  EXPECT_EQ(s.symbols, 2);
  EXPECT_EQ(s.holdings, 3);
  EXPECT_DOUBLE_EQ(s.total_value, 1984.56);

  struct Check {
    const char* sql;
    const char* expected;
  };
  // Worked values: Z87654321 gave no gain, so it is 250 − 200 = 50, and 50 / 200 = 25%. The
  // money-market line has no quantity or price, so its value serves as the quantity at price 1.0.
  // AAA sums to 15 shares and 150 gain on 600 cost, and the snapshot splits 750 in the market from
  // 1234.56 of money market across two symbols.
  const Check checks[] = {
      {"SELECT COUNT(*) FROM holdings", "3"},
      {"SELECT total_gain_loss_dollars || '/' || total_gain_loss_percent FROM holdings "
       "WHERE symbol = 'AAA' AND account_name = 'Z87654321'",
       "50.0/25.0"},
      {"SELECT quantity || '/' || last_price || '/' || coalesce(cost_basis, 'NULL') FROM holdings "
       "WHERE symbol = 'MMKT**'",
       "1234.56/1.0/NULL"},
      {"SELECT number_of_shares || '/' || current_price FROM market_data WHERE symbol = 'AAA'", "15.0/50.0"},
      {"SELECT number_of_shares || '/' || current_price FROM market_data WHERE symbol = 'MMKT**'",
       "1234.56/1.0"},
      {"SELECT description || '/' || category FROM symbols WHERE symbol = 'MMKT**'",
       "HELD IN MONEY MARKET/Money Market"},
      {"SELECT snapshot_date || '/' || total_value || '/' || in_market_value || '/' || ballast_value || '/' "
       "|| "
       "num_holdings FROM portfolio_snapshots",
       "2024-03-05/1984.56/750.0/1234.56/2"},
      {"SELECT account_positions || '/' || quantity || '/' || gain_loss_dollar || '/' || cost_basis || '/' "
       "|| "
       "gain_loss_percent || '/' || current_price FROM holding_history WHERE symbol = 'AAA'",
       "2/15.0/150.0/600.0/25.0/50.0"},
      {"SELECT coalesce(cost_basis, 'NULL') || '/' || is_cost_basis_approximate || '/' || category "
       "FROM holding_history WHERE symbol = 'MMKT**'",
       "NULL/0/Money Market"},
      {"SELECT value FROM import_metadata WHERE key = 'last_holdings_import_date'", "2024-03-05"},
  };
  for (const auto& c : checks) EXPECT_EQ(db.text(c.sql), c.expected) << c.sql;
}

// An import replaces the present (holdings, prices, last-import date) only when its file date is
// not older than the last import's.
TEST_F(PositionsImport, OnlyANewerOrSameDateImportReplacesThePresent) {
  import({file("march.csv", kMarch, 2024y / 3 / 5)});
  // The import never writes this yield, so it shows whether a later import keeps columns it does
  // not carry.
  db.exec("UPDATE market_data SET trailing_yield = 2.0 WHERE symbol = 'AAA'");

  // An older export: history and descriptions change, the present does not.
  ImportSummary old =
      import({file("feb.csv", kHeader + "Z12345678,AAA,Alpha Corp NEW,1,$40.00,$40.00,,,\n", 2024y / 2 / 1)});
  // The older file still reaches history: its own snapshot is written and the symbol description
  // updated. Holdings, market prices and the last-import date stay with March.
  EXPECT_EQ(old.holdings, 1);
  EXPECT_DOUBLE_EQ(old.total_value, 40.0);
  EXPECT_EQ(db.count("holdings"), 3);
  EXPECT_EQ(db.text("SELECT current_price FROM market_data WHERE symbol = 'AAA'"), "50.0");
  EXPECT_EQ(db.text("SELECT value FROM import_metadata"), "2024-03-05");
  EXPECT_EQ(db.text("SELECT total_value FROM portfolio_snapshots WHERE snapshot_date = '2024-02-01'"),
            "40.0");
  EXPECT_EQ(db.text("SELECT description FROM symbols WHERE symbol = 'AAA'"), "Alpha Corp NEW");

  // The same date again, one account only: the snapshot of the day is rebuilt
  // and holdings of the other account go; other market columns stay. The
  // later file beside it dates nothing.
  ImportSummary same =
      import({file("again.csv",
                   kHeader + "Z87654321,AAA,Alpha Corp,7,,$280.00,,,\n" + "Z87654321,BBB,Beta,1,$9,$9,,,\n",
                   2024y / 3 / 5),
              file("later.csv", kHeader, 2024y / 4 / 1)});
  // The day's holdings are replaced wholesale, so Z12345678's rows go. The blank Last Price leaves
  // AAA's current_price NULL while trailing_yield survives, and the day's one snapshot is rebuilt
  // as 280 + 9 = 289. The header-only April file neither fails the import nor moves the
  // last-import date.
  EXPECT_EQ(same.symbols, 2);
  EXPECT_EQ(db.text("SELECT group_concat(symbol || '@' || account_name) FROM holdings"),
            "AAA@Z87654321,BBB@Z87654321");
  EXPECT_EQ(db.text("SELECT coalesce(current_price, 'NULL') || '/' || trailing_yield FROM market_data "
                    "WHERE symbol = 'AAA'"),
            "NULL/2.0");
  EXPECT_EQ(db.text("SELECT COUNT(*) || '/' || max(total_value) FROM portfolio_snapshots "
                    "WHERE snapshot_date = '2024-03-05'"),
            "1/289.0");
  EXPECT_EQ(db.text("SELECT COUNT(*) FROM portfolio_snapshots"), "2");
  EXPECT_EQ(db.text("SELECT value FROM import_metadata"), "2024-03-05");
}

TEST_F(PositionsImport, SumsRowsOfOneHoldingAndDerivesGains) {
  // Worked for AAA in Z1: quantity 2 + 3 = 5, value 20 + 30 = 50, cost 30 (the second row has
  // none), and price 10, since -- reads as missing. The gain is 50 − 30 = 20. Holdings recompute
  // the percent as 20 / 30 = 66.67, while the history row keeps 5, the first percent given.
  const std::string rows = kHeader +
                           "Z1,AAA,Alpha,2,--,$20,,--,$30\n"             // loss derived from value and cost
                           "Z1,AAA,Alpha,3,$10.00,$30,,+5%,\n"           // first percent present wins
                           "Z1,CCC,Gamma,1,$1,$1,,,$0\n"                 // zero cost: no percent
                           "Z2,DDD,Delta,\"1,234\",$2,$4,+$1,+2%,$3\n";  // a thousands separator reads
  import({file("p.csv", rows, 2024y / 5 / 1)});
  const struct {
    const char* sql;
    const char* expected;
  } checks[] = {
      {"SELECT quantity || '/' || current_value || '/' || cost_basis || '/' || last_price || '/' || "
       "total_gain_loss_dollars || '/' || total_gain_loss_percent FROM holdings WHERE symbol = 'AAA'",
       "5.0/50.0/30.0/10.0/20.0/66.6666666666667"},
      {"SELECT coalesce(total_gain_loss_percent, 'NULL') FROM holdings WHERE symbol = 'CCC'", "NULL"},
      {"SELECT quantity FROM holdings WHERE symbol = 'DDD'", "1234.0"},
      {"SELECT gain_loss_percent || '/' || gain_loss_dollar FROM holding_history WHERE symbol = 'AAA'",
       "5.0/20.0"},
  };
  for (const auto& c : checks) EXPECT_EQ(db.text(c.sql), c.expected) << c.sql;
}

TEST_F(PositionsImport, SymbolInSeveralAccountsGetsOnePercentFromItsTotals) {
  // Per-account percents 25 and 10; the snapshot's is total gain over total cost.
  const std::string rows = kHeader +
                           "Z1,AAA,Alpha,1,$50,$125,+$25,+25%,$100\n"
                           "Z2,AAA,Alpha,1,$51,$330,+$30,+10%,$300\n"
                           "Z3,BBB,Beta,1,$5,$5,+$5,+100%,\n"
                           "Z4,BBB,Beta,1,$5,$5,+$5,+100%,\n";
  import({file("p.csv", rows, 2024y / 5 / 1)});
  // AAA's percent is total gain over total cost, (25 + 30) / (100 + 300) = 13.75, not either
  // account's own. Its price is the first row's 50, not the second's 51.
  EXPECT_EQ(
      db.text("SELECT gain_loss_percent || '/' || current_price FROM holding_history WHERE symbol = 'AAA'"),
      "13.75/50.0");
  // BBB's cost is blank in both rows, so its cost is NULL and its percent 0.0 rather than the
  // file's 100.
  EXPECT_EQ(db.text("SELECT gain_loss_percent || '/' || coalesce(cost_basis, 'NULL') FROM holding_history "
                    "WHERE symbol = 'BBB'"),
            "0.0/NULL");
}

TEST_F(PositionsImport, FailuresLeaveTheDatabaseAsItWas) {
  const std::string path = file("p.csv", kMarch, 2024y / 3 / 5);
  import({path});
  // Snapshot ids and totals, plus history and holding ids, capture the state each failed import
  // must leave untouched.
  const std::string before =
      db.text("SELECT group_concat(snapshot_id || ':' || total_value) FROM portfolio_snapshots") +
      db.text("SELECT group_concat(id) FROM holding_history") +
      db.text("SELECT group_concat(id) FROM holdings");

  struct Case {
    const char* name;
    const char* setup;
    const char* teardown;
  };
  // Each setup makes one table refuse inserts through a trigger. The second also empties
  // market_data, to show that the import's rollback keeps that earlier delete rather than
  // restoring the rows.
  const Case cases[] = {
      {"snapshot rows refused",
       "CREATE TRIGGER refuse BEFORE INSERT ON holding_history BEGIN SELECT RAISE(ABORT, 'refused'); END",
       "DROP TRIGGER refuse"},
      {"market data refused",
       "CREATE TRIGGER refuse BEFORE INSERT ON market_data BEGIN SELECT RAISE(ABORT, 'refused'); END; "
       "DELETE FROM market_data",
       "DROP TRIGGER refuse"},
  };
  for (const auto& c : cases) {
    db.exec(c.setup);
    const std::string setup_state = db.text("SELECT COUNT(*) FROM market_data");
    auto r = import_from_files({path}, db.conn());
    ASSERT_FALSE(r) << c.name;
    EXPECT_EQ(r.error().display(), "database error: refused") << c.name;
    // The failed import must not leave a transaction open on the connection.
    EXPECT_FALSE(db.conn().in_transaction());
    EXPECT_EQ(db.text("SELECT group_concat(snapshot_id || ':' || total_value) FROM portfolio_snapshots") +
                  db.text("SELECT group_concat(id) FROM holding_history") +
                  db.text("SELECT group_concat(id) FROM holdings"),
              before)
        << c.name;
    EXPECT_EQ(db.text("SELECT COUNT(*) FROM market_data"), setup_state) << c.name;
    db.exec(c.teardown);
  }

  // A money cell beyond a double holds a digit and no usable value: refused
  // whole, before anything is written.
  const std::string huge = file("huge.csv", kHeader + "Z1,AAA,Alpha,1,,1e400,,,\n", 2024y / 3 / 5);
  auto refused = import_from_files({huge}, db.conn());
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().display(),
            "csv parse error: " + huge +
                ": line 2: \"1e400\" in \"Current Value\" is not a number. If a spreadsheet opened and saved "
                "this file, import the file as it was downloaded.");
  EXPECT_EQ(db.text("SELECT group_concat(snapshot_id || ':' || total_value) FROM portfolio_snapshots") +
                db.text("SELECT group_concat(id) FROM holding_history") +
                db.text("SELECT group_concat(id) FROM holdings"),
            before);
}

TEST_F(PositionsImport, ReaderFailuresWriteNothing) {
  // A missing file, a header-only file and an empty path list each fail while reading. The counts
  // at the end show that no symbol or snapshot was written.
  auto missing = import_from_files({(db.dir() / "nope.csv").string()}, db.conn());
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind(), portfolio_core::error::CoreError::Kind::Io);
  const std::string header_only = file("h.csv", kHeader, 2024y / 3 / 5);
  auto empty = import_from_files({header_only}, db.conn());
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error().display(), "csv parse error: " + header_only +
                                         ": this positions export holds no position row; there is nothing to "
                                         "import");
  auto none = import_from_files({}, db.conn());
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().display(), "no csv files found in directory");
  EXPECT_EQ(db.count("symbols") + db.count("portfolio_snapshots"), 0);
}

// The same download chosen twice is summed once: a file whose accepted rows
// equal, in any order, those of an earlier chosen file (account, symbol,
// quantity, current value) is passed over with a warning naming both. Two
// other files that both hold rows of one account fail the import before
// anything is written.
TEST_F(PositionsImport, TheSameDownloadChosenTwiceIsSummedOnce) {
  const std::string original = file("x.csv", kMarch, 2024y / 3 / 5);
  const std::string copy = file("x (1).csv", kMarch, 2024y / 3 / 5);
  const std::string later_download =
      file("later.csv", kMarch + "\n\"Date downloaded Mar-05-2024 10:00 a.m ET\"\n", 2024y / 3 / 5);
  // The same positions in another view of the account: other columns, no cost basis.
  const std::string dividend_view =
      file("dividends.csv",
           "Account Name,Symbol,Description,Quantity,Last Price,Current Value,Dividend Yield,Ex-Date\n"
           "Z12345678,MMKT**,HELD IN MONEY MARKET,,,\"$1,234.56\",4.9%,\n"
           "Z12345678,AAA,Alpha Corp,10,$50.00,$500.00,1.2%,03/01/2024\n"
           "Z87654321,AAA,Alpha Corp,5,$50.00,$250.00,1.2%,03/01/2024\n",
           2024y / 3 / 5);
  // The same download sorted by symbol, and downloaded again once a price moved.
  const std::string resorted =
      file("sorted.csv",
           kHeader +
               "Z12345678,AAA,Alpha Corp,10,$50.00,$500.00,+$100.00,+25.00%,$400.00\n"
               "Z87654321,AAA,Alpha Corp,5,$50.00,$250.00,,,$200.00\n"
               "Z12345678,MMKT**,HELD IN MONEY MARKET,,,\"$1,234.56\",,,\n",
           2024y / 3 / 5);
  const std::string repriced =
      file("repriced.csv",
           kHeader +
               "Z12345678,MMKT**,HELD IN MONEY MARKET,,,\"$1,234.56\",,,\n"
               "Z12345678,AAA,Alpha Corp,10,$51.00,$510.00,+$110.00,+27.50%,$400.00\n"
               "Z87654321,AAA,Alpha Corp,5,$51.00,$255.00,,,$200.00\n",
           2024y / 3 / 5);
  const std::string other_quantity = file("more.csv",
                                          kHeader +
                                              "Z12345678,MMKT**,HELD IN MONEY MARKET,,,\"$1,234.56\",,,\n"
                                              "Z12345678,AAA,Alpha Corp,11,$50.00,$550.00,,,$400.00\n"
                                              "Z87654321,AAA,Alpha Corp,5,$50.00,$250.00,,,$200.00\n",
                                          2024y / 3 / 5);
  const std::string other_account =
      file("other.csv", kHeader + "Z55555555,AAA,Alpha Corp,1,$50.00,$50.00,,,$40.00\n", 2024y / 3 / 5);
  // The conflict message names the earlier file, then the later one, then the account as the later
  // file names it.
  const auto both_hold = [](const std::string& earlier, const std::string& later,
                            const std::string& account) {
    return "csv parse error: \"" + earlier + "\" and \"" + later + "\" both hold the account \"" + account +
           "\"; choose one download per account";
  };
  struct Case {
    const char* name;
    std::vector<std::string> paths;
    double total;
    const char* aaa_shares;           // market_data's summed AAA quantity
    std::vector<std::string> passed;  // "later|earlier" per warning, in order
    std::string error;                // the import's error; nothing is written
  };
  // A copy, the same path twice, a later download with a trailing date line, the dividend view
  // with other columns and a re-sorted copy all share (account, symbol, quantity, value) with an
  // earlier file and are passed over. Another account adds 50, giving 2034.56 and 16 shares. A
  // changed price or quantity gives the conflict error instead, and with three files the first
  // clash found is the one reported.
  const Case cases[] = {
      {"a copy", {original, copy}, 1984.56, "15.0", {copy + "|" + original}, ""},
      {"one path twice", {copy, copy}, 1984.56, "15.0", {copy + "|" + copy}, ""},
      {"another download of the same positions",
       {original, later_download},
       1984.56,
       "15.0",
       {later_download + "|" + original},
       ""},
      {"the dividend view beside the positions view",
       {dividend_view, original},
       1984.56,
       "15.0",
       {original + "|" + dividend_view},
       ""},
      {"a re-sorted copy", {original, resorted}, 1984.56, "15.0", {resorted + "|" + original}, ""},
      {"another account sums", {original, other_account}, 2034.56, "16.0", {}, ""},
      {"a re-priced copy", {original, repriced}, 0, "", {}, both_hold(original, repriced, "Z12345678")},
      {"other quantities",
       {original, other_quantity},
       0,
       "",
       {},
       both_hold(original, other_quantity, "Z12345678")},
      {"a copy after another file",
       {other_quantity, original, copy},
       0,
       "",
       {},
       both_hold(other_quantity, original, "Z12345678")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Earlier cases in this loop have already imported, so error cases clear every table first.
    // Zero counts afterwards then prove the failed import wrote nothing.
    if (!c.error.empty()) {
      db.exec(
          "DELETE FROM holding_history; DELETE FROM portfolio_snapshots; DELETE FROM holdings; "
          "DELETE FROM market_data; DELETE FROM symbols; DELETE FROM import_metadata");
      auto failed = import_from_files(c.paths, db.conn());
      ASSERT_FALSE(failed);
      EXPECT_EQ(failed.error().display(), c.error);
      EXPECT_EQ(db.count("symbols") + db.count("holdings") + db.count("portfolio_snapshots"), 0);
      continue;
    }
    // The passed-over warnings go to standard error, which is captured and compared in full and in
    // order.
    testing::internal::CaptureStderr();
    ImportSummary s = import(c.paths);
    const std::string warnings = testing::internal::GetCapturedStderr();
    EXPECT_DOUBLE_EQ(s.total_value, c.total);
    EXPECT_EQ(db.text("SELECT number_of_shares FROM market_data WHERE symbol = 'AAA'"), c.aaa_shares);
    std::string expected;
    for (const std::string& pair : c.passed) {
      // Each expected pair is later|earlier, split at the bar.
      const std::size_t bar = pair.find('|');
      expected += "Warning: \"" + pair.substr(0, bar) + "\" holds the same positions as \"" +
                  pair.substr(bar + 1) + "\"; it is passed over\n";
    }
    EXPECT_EQ(warnings, expected);
  }
}

// Accounts are told apart by "Account Number" when both files have that
// column, otherwise by "Account Name": two accounts of one name then fail.
TEST_F(PositionsImport, AccountsAreToldApartByNumberWhereBothFilesHaveIt) {
  const std::string numbered_header =
      "Account Number,Account Name,Symbol,Description,Quantity,Current Value\n";
  const std::string first =
      file("a.csv", numbered_header + "Z11111111,Individual,AAA,Alpha,10,$500.00\n", 2024y / 3 / 5);
  const std::string second =
      file("b.csv", numbered_header + "Z22222222,Individual,AAA,Alpha,4,$200.00\n", 2024y / 3 / 5);
  const std::string same_number =
      file("c.csv", numbered_header + "Z11111111,Renamed,AAA,Alpha,11,$550.00\n", 2024y / 3 / 5);
  const std::string unnumbered =
      file("d.csv", "Account Name,Symbol,Description,Quantity,Current Value\nIndividual,BBB,Beta,1,$5.00\n",
           2024y / 3 / 5);

  // Both files name the account Individual but give different numbers, so they count as two
  // accounts. Their values sum to 700, while holdings, keyed by name, merge AAA into one row.
  ImportSummary s = import({first, second});
  EXPECT_DOUBLE_EQ(s.total_value, 700.0);  // 500 + 200: one name, two accounts
  EXPECT_EQ(s.holdings, 1);                // holdings are kept by name, as ever

  // Same number under another name: the conflict names the account Renamed, as the later file
  // calls it.
  auto renamed = import_from_files({first, same_number}, db.conn());
  ASSERT_FALSE(renamed);
  EXPECT_EQ(renamed.error().display(),
            "csv parse error: \"" + first + "\" and \"" + same_number +
                "\" both hold the account \"Renamed\"; choose one download per account");
  // The unnumbered file lacks the number column, so the pair is compared by name, and both are
  // Individual.
  auto by_name = import_from_files({first, unnumbered}, db.conn());
  ASSERT_FALSE(by_name);
  EXPECT_EQ(by_name.error().display(),
            "csv parse error: \"" + first + "\" and \"" + unnumbered +
                "\" both hold the account \"Individual\"; choose one download per account");
}

// Every file is read before anything is written: a failing later file, or a
// record that is not text in any file, leaves the database untouched.
TEST_F(PositionsImport, AFailingFileWritesNothing) {
  const std::string good = file("good.csv", kMarch, 2024y / 3 / 5);
  const std::string bad =
      file("bad.csv", kMarch + "Z12345678,BAD\xFF,Broken,1,$1.00,$1.00,,,\n", 2024y / 3 / 5);
  struct Case {
    std::vector<std::string> paths;
    std::string error;
  };
  const Case cases[] = {
      {{good, (db.dir() / "nope.csv").string()}, "i/o error: No such file or directory (os error 2)"},
      {{good, bad},
       "csv parse error: " + bad + ": line 7 is not UTF-8 text; save the file as UTF-8 or download it again"},
      {{bad},
       "csv parse error: " + bad + ": line 7 is not UTF-8 text; save the file as UTF-8 or download it again"},
  };
  // Every case fails even when the good file comes first, and the counts show that the good file's
  // rows were not written either.
  for (const auto& c : cases) {
    auto failed = import_from_files(c.paths, db.conn());
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().display(), c.error);
    EXPECT_EQ(db.count("symbols") + db.count("holdings") + db.count("portfolio_snapshots"), 0);
  }

  // The good file alone imports.
  ImportSummary s = import({good});
  EXPECT_EQ(s.holdings, 3);
}

}  // namespace
