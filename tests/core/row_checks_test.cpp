// The readers judge each row as a whole: a position's or a trade's figures
// that contradict each other by about 1,000 times fail the file, a row cut
// short by a writer that drops trailing empty cells is still read, a row
// whose cells have moved is refused, and a file that is no positions export
// says so. Files written by the tests.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "csv_import/activity_parser.h"
#include "csv_import/positions_reader.h"
#include "csv_import/transaction_parser.h"
#include "support/temp_dir.h"
#include "util/decimal.h"

namespace {

namespace fc = portfolio_core::csv_import::fidelity_csv;
namespace tp = portfolio_core::csv_import::transaction_parser;
namespace ap = portfolio_core::csv_import::activity_parser;
using portfolio_core::error::CoreError;

constexpr const char* kDisagree = " do not agree (about 1,000 times apart)";

// A reader's error about `path` as the tables write it: "refused" and what
// follows the path, or the whole text when it names another file.
std::string refusal(const std::string& error, const std::string& path) {
  const std::string prefix = "csv parse error: " + path;
  return error.rfind(prefix, 0) == 0 ? "refused" + error.substr(prefix.size()) : error;
}

// The rows a positions file gives, "symbol quantity value" each, or its
// refusal.
std::string positions_of(const std::string& path) {
  auto rows = fc::read_csv_file(path);
  if (!rows) return refusal(rows.error().display(), path);
  std::string out;
  for (const auto& r : *rows)
    out += (out.empty() ? "" : " | ") + r.symbol + " " + r.quantity + " " + r.current_value;
  return out;
}

// What both history readers make of a file: its trades and flows, or its
// refusal, which both must give alike.
std::string history_of(const std::string& path) {
  auto trades = tp::read_transaction_csv_files({path});
  auto flows = ap::parse_activity_csv_files({path});
  if (!trades || !flows) {
    const std::string error = trades ? "" : trades.error().display();
    EXPECT_EQ(flows ? "" : flows.error().display(), error);
    return refusal(error, path);
  }
  std::string out;
  for (const auto& [account, list] : *trades) {
    for (const auto& t : list)
      out += "trade " + t.symbol + " " + portfolio_core::util::format_fixed(t.quantity, 3) + "; ";
  }
  for (const auto& f : *flows)
    out += "flow " + f.date + " " + portfolio_core::util::format_fixed(f.amount, 2) + " " + f.status + "; ";
  return out;
}

TEST(RowChecks, APositionsQuantityPriceAndValueAgree) {
  const std::string header =
      "Account Name,Symbol,Description,Quantity,Last Price,Current Value,Cost Basis Total\n";
  struct Case {
    const char* name;
    std::string row;
    std::string outcome;  // the row read, or "refused: line 2: " and the three cells
  };
  const Case cases[] = {
      // 12.345 x 80.00 = 987.60.
      {"the download's fund quantity", "Z1,QFND,Q FUND,12.345,$80.00,$987.60,$950.00", "QFND 12.345 $987.60"},
      // 12,345 x 80.00 = 987,600.00 = 1,000 x 987.60.
      {"LibreOffice de_DE: the quantity's point taken for a separator",
       "Z1,QFND,Q FUND,12345,$80.00,$987.60,$950.00",
       "refused: line 2: \"12345\" in \"Quantity\", \"$80.00\" in \"Last Price\" and \"$987.60\" in "
       "\"Current "
       "Value\""},
      {"Gnumeric de_DE: the quantity written with a comma", "Z1,QFND,Q FUND,\"12,345\",$80.00,$987.60,",
       "refused: line 2: \"12,345\" in \"Quantity\", \"$80.00\" in \"Last Price\" and \"$987.60\" in "
       "\"Current "
       "Value\""},
      // 1 x 1.25 = 1.25 = 1,250.00 / 1,000.
      {"a European 1.000 read as one", "Z1,QAAA,Q ALPHA,1.000,$1.25,\"$1,250.00\",",
       "refused: line 2: \"1.000\" in \"Quantity\", \"$1.25\" in \"Last Price\" and \"$1,250.00\" in "
       "\"Current "
       "Value\""},
      // 2 x 3.50 = 7.00 = 700.00 / 100: an option is valued per 100 shares.
      {"an option", "Z1,-QAAA261218C50,CALL QAAA DEC 18 2026 $50,2,$3.50,$700.00,$600.00",
       "-QAAA261218C50 2 $700.00"},
      // 10,000 x 98.75 = 987,500.00 = 100 x 9,875.00: a bond is priced per 100 of face value.
      {"a bond", "Z1,91282CJK8,US TREASURY NOTE,\"10,000\",$98.75,\"$9,875.00\",\"$9,900.00\"",
       "91282CJK8 10,000 $9,875.00"},
      // 100 x 0.00 = 0: nothing to set against the value.
      {"a worthless position", "Z1,QDEAD,Q DEFUNCT,100,$0.00,$0.00,$250.00", "QDEAD 100 $0.00"},
      // 5 x 2.00 = 10.00 against a value of 0: not compared.
      {"a value of nothing", "Z1,QZRO,Q ZERO,5,$2.00,$0.00,", "QZRO 5 $0.00"},
      {"a money-market line without a price", "Z1,SPAXX**,HELD IN MONEY MARKET,,,\"$1,000.00\",",
       "SPAXX** "
       " $1,000.00"},
      // The band: 899 x 1.00 against 1.00 is the file's figures as written,
      // 900 and 1,100 times are refused, 1,101 read; the same the other way.
      {"899 times", "Z1,QB,Q B,899,$1.00,$1.00,", "QB 899 $1.00"},
      {"900 times", "Z1,QB,Q B,900,$1.00,$1.00,",
       "refused: line 2: \"900\" in \"Quantity\", \"$1.00\" in \"Last Price\" and \"$1.00\" in \"Current "
       "Value\""},
      {"1,100 times", "Z1,QB,Q B,1100,$1.00,$1.00,",
       "refused: line 2: \"1100\" in \"Quantity\", \"$1.00\" in \"Last Price\" and \"$1.00\" in \"Current "
       "Value\""},
      {"1,101 times", "Z1,QB,Q B,1101,$1.00,$1.00,", "QB 1101 $1.00"},
      {"1/900", "Z1,QB,Q B,1,$1.00,$900.00,",
       "refused: line 2: \"1\" in \"Quantity\", \"$1.00\" in \"Last Price\" and \"$900.00\" in \"Current "
       "Value\""},
      {"1/1,101", "Z1,QB,Q B,1,$1.00,\"$1,101.00\",", "QB 1 $1,101.00"},
      // -10 x 1.00 = -10.00 against -10,000.00: magnitudes compared.
      {"a short position", "Z1,QS,Q SHORT,-10,$1.00,\"-$10,000.00\",",
       "refused: line 2: \"-10\" in \"Quantity\", \"$1.00\" in \"Last Price\" and \"-$10,000.00\" in "
       "\"Current "
       "Value\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    wendle_test::TempDir dir;
    const std::string path = dir.write("p.csv", header + c.row + "\n").string();
    const bool refused = c.outcome.rfind("refused", 0) == 0;
    EXPECT_EQ(positions_of(path), refused ? c.outcome + kDisagree : c.outcome);
    // A refused row fails the whole call, whatever the other files hold.
    if (refused) {
      const std::string good = dir.write("good.csv", header + "Z2,QC,Q C,1,$1.00,$1.00,\n").string();
      auto both = fc::read_csv_files({good, path});
      ASSERT_FALSE(both);
      EXPECT_EQ(both.error().kind(), CoreError::Kind::Csv);
    }
  }
  // The column names are the file's own.
  wendle_test::TempDir dir;
  const std::string path =
      dir.write(
             "p.csv",
             "Account name,Symbol,Quantity,Last price ($),Current value ($)\nZ1,QFND,12345,$80.00,$987.60\n")
          .string();
  EXPECT_EQ(positions_of(path),
            "refused: line 2: \"12345\" in \"Quantity\", \"$80.00\" in \"Last price ($)\" and "
            "\"$987.60\" in \"Current value ($)\"" +
                std::string(kDisagree));
}

TEST(RowChecks, ATradesQuantityPriceAndAmountAgree) {
  const std::string header =
      "Run Date,Action,Symbol,Description,Type,Quantity,Price ($),Commission ($),Fees ($),Accrued Interest "
      "($),"
      "Amount ($),Cash Balance ($),Settlement Date\n";
  struct Case {
    const char* name;
    std::string cells;  // Quantity,Price,Commission,Fees,Accrued Interest,Amount
    std::string outcome;
  };
  const Case cases[] = {
      // 12.345 x 80.00 = 987.60, the gross of a buy of -987.60 without charges.
      {"the download's fund quantity", "12.345,80.00,,,,-987.60", "trade QFND 12.345; "},
      // 12,345 x 80.00 = 987,600.00 = 1,000 x 987.60.
      {"LibreOffice de_DE: the quantity's point taken for a separator", "12345,80.00,,,,-987.60",
       "refused: line 2: \"12345\" in \"Quantity\", \"80.00\" in \"Price ($)\" and \"-987.60\" in \"Amount "
       "($)\""},
      // 1 x 1.25 = 1.25 = 1,250.00 / 1,000.
      {"a European 1.000 read as one", "1.000,1.25,,,,\"-1,250.00\"",
       "refused: line 2: \"1.000\" in \"Quantity\", \"1.25\" in \"Price ($)\" and \"-1,250.00\" in \"Amount "
       "($)\""},
      // A sell's gross is |Amount| + charges: 0.01 + 9.99 = 10.00 = 1 x 10.00.
      {"a sell of 1 at 10.00 with 9.99 commission", "-1,10.00,9.99,,,0.01", "trade QFND -1.000; "},
      // Without the charges: 1 x 10.00 = 10.00 = 1,000 x 0.01.
      {"a sell of 1 at 10.00 that nets 0.01 without charges", "-1,10.00,,,,0.01",
       "refused: line 2: \"-1\" in \"Quantity\", \"10.00\" in \"Price ($)\" and \"0.01\" in \"Amount ($)\""},
      // 0.01 + 4.99 + 5.00 = 10.00 = 1 x 10.00: fees count as commission does.
      {"a sell with commission and fees", "-1,10.00,4.99,5.00,,0.01", "trade QFND -1.000; "},
      // 10.01 + 9.99 = 20.00 = 2 x 10.00; the charges taken off would leave
      // 0.02, 1,000 times less.
      {"a sell of 2 at 10.00 with 9.99 commission", "-2,10.00,9.99,,,10.01", "trade QFND -2.000; "},
      // A buy's gross is |Amount| - charges: 10.01 - 9.99 = 0.02 = 1 x 0.02;
      // the charges added would give 20.00, 1,000 times more.
      {"a buy of 1 at 0.02 with 9.99 commission", "1,0.02,9.99,,,-10.01", "trade QFND 1.000; "},
      // 2 x 3.50 = 7.00 = 700.00 / 100.
      {"an option", "2,3.50,,,,-700.00", "trade QFND 2.000; "},
      // 10,000 x 98.75 = 987,500.00 = 100 x 9,875.00.
      {"a bond", "10000,98.75,,,,\"-9,875.00\"", "trade QFND 10000.000; "},
      // 1 x 5,000.00 against an empty Amount, which states nothing (the
      // commission alone would be 1,010 times less).
      {"an empty amount", "1,5000,4.95,,,", "trade QFND 1.000; "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    wendle_test::TempDir dir;
    const std::string path =
        dir.write("History_for_Account_X1.csv",
                  header + "12/04/2026,YOU BOUGHT,QFND,Q FUND,Cash," + c.cells + ",500.00,12/07/2026\n")
            .string();
    const bool refused = c.outcome.rfind("refused", 0) == 0;
    EXPECT_EQ(history_of(path), refused ? c.outcome + kDisagree : c.outcome);
  }
}

// A writer that drops each line's trailing empty cells leaves lines shorter
// than the header row: a line that names a position is read with those
// cells empty, a line that names none is passed over. A line longer than
// the header row with more than empty cells at its end has moved its cells
// and is refused.
TEST(RowChecks, PositionsLinesOfAnotherLength) {
  const std::string header =
      "Account Number,Account Name,Symbol,Description,Quantity,Last Price,Last Price Change,Current Value,"
      "Today's Gain/Loss Dollar,Today's Gain/Loss Percent,Total Gain/Loss Dollar,Total Gain/Loss Percent,"
      "Percent Of Account,Cost Basis Total,Average Cost Basis,Type\n";
  const std::string full =
      "Z7,Individual - TOD,QAAA,Q ALPHA,20,$150.00,+$1.00,\"$3,000.00\",+$20.00,+0.67%,+$200.00,+7.14%,54.0%,"
      "\"$2,800.00\",$140.00,Cash";
  struct Case {
    const char* name;
    std::string line;
    std::string outcome;
  };
  const Case cases[] = {
      {"the pending-activity line, 8 of 16 cells", "Z7,Individual - TOD,Pending Activity,,,,,-$200.00",
       "Pending Activity  -$200.00"},
      {"a money-market line cut after its value",
       "Z7,Individual - TOD,SPAXX**,HELD IN MONEY MARKET,,,,$775.00", "SPAXX**  $775.00"},
      {"a security line cut after its quantity", "Z7,Individual - TOD,QBBB,Q BETA,10", "QBBB 10 "},
      {"a full line", full, "QAAA 20 $3,000.00"},
      {"a trailing comma", full + ",", "QAAA 20 $3,000.00"},
      {"empty cells beyond the header row's", full + ",, ,", "QAAA 20 $3,000.00"},
      {"a disclaimer",
       "\"The data and information in this spreadsheet is provided to you solely for your use\"", ""},
      {"the download's date", "\"Date downloaded Dec-12-2026 12:01 p.m ET\"", ""},
      {"a disclaimer that lost its quotes",
       "Brokerage services are provided by Q Brokerage LLC, Member NYSE, SIPC (12-2026)", ""},
      {"a short line without a quantity or a value", "Z7,Individual - TOD,QCCC,Q GAMMA,,$5.00", ""},
      {"a short separator line", "Z7,Individual - TOD,---,,1", ""},
      {"a longer line that names no position", "Z7,Individual - TOD,QDDD,Q DELTA,,,,,,,,,,,,,n/a", ""},
      // "$3,000.00" without its quotes: "$3" in Current Value, and every
      // cell after it one column on.
      {"a money cell that lost its quotes",
       "Z7,Individual - TOD,QAAA,Q ALPHA,20,$150.00,+$1.00,$3,000.00,+$20.00,+0.67%,+$200.00,+7.14%,54.0%,"
       "\"$2,800.00\",$140.00,Cash",
       "refused: line 2 has 17 cells, but the header row has 16"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    wendle_test::TempDir dir;
    const std::string path = dir.write("p.csv", header + c.line + "\n").string();
    testing::internal::CaptureStderr();
    EXPECT_EQ(positions_of(path), c.outcome);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  }
}

// A file whose first record names no "Symbol" column is no positions
// export, and says so; a file that names the columns and holds no position
// is no error of its own, and with nothing else chosen there is nothing to
// import.
TEST(RowChecks, AFileThatIsNoPositionsExportSaysSo) {
  const std::string no_symbol = ": no \"Symbol\" column; this is not a positions export";
  struct Case {
    const char* name;
    std::string content;
    std::string outcome;
  };
  const Case cases[] = {
      {"a save with semicolons",
       "Account Name;Symbol;Description;Quantity;Last Price;Current Value\nZ1;QAAA;Q ALPHA;10;$5.00;$50.00\n",
       "refused" + no_symbol},
      {"a save with tabs",
       "Account Name\tSymbol\tDescription\tQuantity\tLast Price\tCurrent Value\nZ1\tQAAA\tQ "
       "ALPHA\t10\t$5.00\t$50.00\n",
       "refused" + no_symbol},
      {"an account history",
       "Run Date,Action,Symbol,Quantity,Price ($),Amount ($),Settlement Date\n"
       "12/04/2026,YOU BOUGHT,QAAA,1,5,-5,12/07/2026\n",
       ""},
      {"an empty file", "", "refused" + no_symbol},
      {"text above the header row",
       "Individual - TOD Z1\nAccount Name,Symbol,Quantity,Current Value\nZ1,QAAA,1,$5\n",
       "refused" + no_symbol},
      {"the header row alone", "Account Name,Symbol,Quantity,Current Value\n", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    wendle_test::TempDir dir;
    const std::string path = dir.write("p.csv", c.content).string();
    EXPECT_EQ(positions_of(path), c.outcome);
  }
  // Chosen alone, files that name the columns and hold no position leave
  // nothing to import.
  wendle_test::TempDir dir;
  const std::string header_only = dir.write("h.csv", "Account Name,Symbol,Quantity,Current Value\n").string();
  auto none = fc::read_csv_files({header_only, header_only});
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().kind(), CoreError::Kind::MissingCsvFiles);
}

// The same for the history readers, where the Run Date tells a row: a line
// cut short is read with its missing cells empty, a line that lost its
// quotes is refused, and lines without a date are passed over, whatever
// their length.
TEST(RowChecks, HistoryLinesOfAnotherLength) {
  const std::string header =
      "Run Date,Action,Symbol,Description,Type,Quantity,Price ($),Commission ($),Fees ($),Accrued Interest "
      "($),"
      "Amount ($),Cash Balance ($),Settlement Date\n";
  const std::string buy =
      "12/04/2026,YOU BOUGHT Q FUND (QFND) (Cash),QFND,Q FUND,Cash,12.345,80.00,,,,-987.60,546.96,"
      "12/07/2026";
  struct Case {
    const char* name;
    std::string lines;
    std::string outcome;
  };
  const Case cases[] = {
      {"a deposit without its empty Settlement Date",
       "12/02/2026,ELECTRONIC FUNDS TRANSFER RECEIVED (Cash),,EFT RECEIVED,Cash,,,,,,334.56,1534.56",
       "flow 2026-12-02 334.56 posted; "},
      {"a deposit without its balance either", "12/03/2026,DIRECT DEPOSIT PAYROLL,,PAYROLL,Cash,,,,,,500.00",
       "flow 2026-12-03 500.00 processing; "},
      {"a full trade line", buy, "trade QFND 12.345; "},
      {"a trailing comma on every line",
       buy +
           ",\n12/02/2026,ELECTRONIC FUNDS TRANSFER RECEIVED (Cash),,EFT RECEIVED,Cash,,,,,,334.56,1534.56,,",
       "trade QFND 12.345; flow 2026-12-02 334.56 posted; "},
      {"a line with a date and nothing else", "12/05/2026", ""},
      {"the download's date", "\"Date downloaded 12/12/2026 12:01 pm\"", ""},
      {"a disclaimer that lost its quotes",
       "Brokerage services are provided by Q Brokerage LLC, Member NYSE, SIPC, 900 Salem Street, Smithfield, "
       "RI, 02917, (800) 555-0100, 12/12/2026, 1, 2, 3, 4, 5, 6",
       ""},
      // "-1,234.56" without its quotes: "-1" in Amount, "234.56" in Cash
      // Balance, the balance in Settlement Date and the date beyond.
      {"an amount that lost its quotes",
       "12/04/2026,YOU BOUGHT Q ALPHA (QAAA) (Cash),QAAA,Q "
       "ALPHA,Cash,8.2304,150.00,,,,-1,234.56,300.00,12/07/2026",
       "refused: line 2 has 14 cells, but the header row has 13"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    wendle_test::TempDir dir;
    const std::string path = dir.write("History_for_Account_X1.csv", header + c.lines + "\n").string();
    EXPECT_EQ(history_of(path), c.outcome);
  }
}

}  // namespace
