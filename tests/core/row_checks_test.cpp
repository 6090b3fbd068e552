// The readers judge each row as a whole: a position's or a trade's figures
// that contradict each other by about 1,000 times fail the file, a row cut
// short by a writer that drops trailing empty cells is still read, a row
// whose cells have moved is refused, and a file that is no positions export
// says so. Files written by the tests.
#include <gtest/gtest.h>

#include <cctype>
#include <cstddef>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "csv_import/activity_parser.h"
#include "csv_import/positions_reader.h"
#include "csv_import/transaction_parser.h"
#include "support/december_exports.h"
#include "support/temp_dir.h"
#include "util/decimal.h"

namespace {

namespace fc = portfolio_core::csv_import::fidelity_csv;
namespace tp = portfolio_core::csv_import::transaction_parser;
namespace ap = portfolio_core::csv_import::activity_parser;
using portfolio_core::error::CoreError;

// The closing sentences of the refusals: a file a spreadsheet saved again,
// a cell added or removed by hand, a column deleted.
const std::string kResaved =
    ". If a spreadsheet opened and saved this file, import the file as it was downloaded.";
const std::string kEdited =
    ". A cell may have been added or removed by hand: import the file as it was downloaded.";
const std::string kDeleted = ". A column may have been deleted: import the file as it was downloaded.";
const std::string kDisagree = " do not agree (about 1,000 times apart)" + kResaved;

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
                kDisagree);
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
      // A near-worthless position disposed of: the commission exceeds the
      // proceeds, so the Amount is negative. From the signed Amount the sell
      // brings -4.94 + 4.95 = 0.01 = 1 x 0.01; |Amount| + charges would be
      // 9.89, 989 times the 0.01.
      {"a sell whose commission exceeds its proceeds", "-1,0.01,4.95,,,-4.94", "trade QFND -1.000; "},
      // A buy costs 250.50 - 0.50 = 250.00 = 10 x 25.00 before its fee.
      {"a buy with a fee", "10,25.00,,0.50,,-250.50", "trade QFND 10.000; "},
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

// Bonds, CDs and T-bills are priced per 100 of face value, so a spreadsheet
// that takes the "." of their price for a thousands separator leaves the
// row 100 x 1,000 = 100,000 times apart. A price rounded to $0.00 beside a
// quantity and a value is a sub-cent price a spreadsheet wrote as shown.
TEST(RowChecks, TheBandAtTheBondFactorAndAPriceOfZero) {
  const std::string positions_header =
      "Account Name,Symbol,Description,Quantity,Last Price,Current Value,Cost Basis Total\n";
  const std::string band = " do not agree (about 100,000 times apart)" + kResaved;
  struct Case {
    const char* name;
    std::string row;
    std::string outcome;
  };
  const Case positions[] = {
      // 10,000 x 98.125 = 981,250.00 = 100 x 9,812.50.
      {"a bond priced in eighths", "Z1,91282CJK8,US TREASURY NOTE,10000,$98.125,\"$9,812.50\",",
       "91282CJK8 10000 $9,812.50"},
      // 10,000 x 98,125 = 981,250,000 = 100,000 x 9,812.50.
      {"the bond re-saved in de_DE", "Z1,91282CJK8,US TREASURY NOTE,10000,$98125,\"$9,812.50\",",
       "refused: line 2: \"10000\" in \"Quantity\", \"$98125\" in \"Last Price\" and \"$9,812.50\" in "
       "\"Current Value\"" +
           band},
      // The band's edges, either way: 89,999 and 110,001 times read, 90,000
      // and 110,000 times are refused.
      {"89,999 times", "Z1,QB,Q B,89999,$1.00,$1.00,", "QB 89999 $1.00"},
      {"90,000 times", "Z1,QB,Q B,90000,$1.00,$1.00,",
       "refused: line 2: \"90000\" in \"Quantity\", \"$1.00\" in \"Last Price\" and \"$1.00\" in \"Current "
       "Value\"" +
           band},
      {"110,000 times", "Z1,QB,Q B,110000,$1.00,$1.00,",
       "refused: line 2: \"110000\" in \"Quantity\", \"$1.00\" in \"Last Price\" and \"$1.00\" in "
       "\"Current Value\"" +
           band},
      {"110,001 times", "Z1,QB,Q B,110001,$1.00,$1.00,", "QB 110001 $1.00"},
      {"1/110,001", "Z1,QB,Q B,1,$1.00,\"$110,001.00\",", "QB 1 $110,001.00"},
      {"1/110,000", "Z1,QB,Q B,1,$1.00,\"$110,000.00\",",
       "refused: line 2: \"1\" in \"Quantity\", \"$1.00\" in \"Last Price\" and \"$110,000.00\" in "
       "\"Current Value\"" +
           band},
      {"1/90,000", "Z1,QB,Q B,1,$1.00,\"$90,000.00\",",
       "refused: line 2: \"1\" in \"Quantity\", \"$1.00\" in \"Last Price\" and \"$90,000.00\" in "
       "\"Current Value\"" +
           band},
      {"1/89,999", "Z1,QB,Q B,1,$1.00,\"$89,999.00\",", "QB 1 $89,999.00"},
      // 2 x 3.50 = 7.00 = 70.00 / 10: a mini option is valued per 10 shares.
      {"a mini option", "Z1,-QAAA261218C50,CALL QAAA DEC 18 2026 $50,2,$3.50,$70.00,",
       "-QAAA261218C50 2 $70.00"},
      // 250,000 x 0.0012 = 300.00, the download's sub-cent price.
      {"a penny stock", "Z1,QPNY,Q PENNY,\"250,000\",$0.0012,$300.00,$250.00", "QPNY 250,000 $300.00"},
      {"the penny stock saved as shown", "Z1,QPNY,Q PENNY,\"250,000\",$0.00,$300.00,$250.00",
       "refused: line 2: \"$0.00\" in \"Last Price\" is 0 beside \"250,000\" in \"Quantity\" and \"$300.00\" "
       "in \"Current Value\"" +
           kResaved},
      // 100 x 0.00 = 0.00: nothing is worth nothing.
      {"a worthless position", "Z1,QDEAD,Q DEFUNCT,100,$0.00,$0.00,$250.00", "QDEAD 100 $0.00"},
      {"a price of --", "Z1,QNA,Q NO PRICE,100,--,$50.00,", "QNA 100 $50.00"},
      {"an empty price", "Z1,QNA,Q NO PRICE,100,,$50.00,", "QNA 100 $50.00"},
      {"a quantity of 0", "Z1,QZ,Q ZERO,0,$0.00,$5.00,", "QZ 0 $5.00"},
  };
  for (const auto& c : positions) {
    SCOPED_TRACE(c.name);
    wendle_test::TempDir dir;
    EXPECT_EQ(positions_of(dir.write("p.csv", positions_header + c.row + "\n").string()), c.outcome);
  }

  const Case trades[] = {
      // 10,000 x 98.125 / 100 = 9,812.50; 5,000 x 99.123 / 100 = 4,956.15.
      {"a bond priced in eighths", "10000,98.125,,,,-9812.50", "trade QFND 10000.000; "},
      {"a T-bill", "5000,99.123,,,,-4956.15", "trade QFND 5000.000; "},
      // 10,000 x 98,125 = 981,250,000 = 100,000 x 9,812.50.
      {"the bond re-saved in de_DE", "10000,98125,,,,-9812.50",
       "refused: line 2: \"10000\" in \"Quantity\", \"98125\" in \"Price ($)\" and \"-9812.50\" in \"Amount "
       "($)\"" +
           band},
      // 5,000 x 99,123 = 495,615,000 = 100,000 x 4,956.15.
      {"the T-bill re-saved in de_DE", "5000,99123,,,,-4956.15",
       "refused: line 2: \"5000\" in \"Quantity\", \"99123\" in \"Price ($)\" and \"-4956.15\" in \"Amount "
       "($)\"" +
           band},
  };
  for (const auto& c : trades) {
    SCOPED_TRACE(c.name);
    wendle_test::TempDir dir;
    const std::string path =
        dir.write("History_for_Account_X1.csv", std::string(wendle_test::kDecemberHistoryHeader) +
                                                    "12/04/2026,YOU BOUGHT,QFND,Q FUND,Cash," + c.row +
                                                    ",500.00,12/07/2026\n")
            .string();
    EXPECT_EQ(history_of(path), c.outcome);
  }
}

// A writer that drops each line's trailing empty cells leaves lines shorter
// than the header row that end in a cell of their own column: a line that
// names a position is read with those cells empty, in a file that trims. A
// short line whose last cell stands in another's column, or is empty, or
// whose file keeps its empty cells elsewhere, lost a cell inside it, and a
// short line that names nothing and holds figures lost its naming cells:
// both are refused. A line that names none is passed over. A line longer
// than the header row with more than empty cells at its end has moved its
// cells and is refused.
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
      // Figures in a short line that names no position: its naming cells
      // moved, or its value was lost.
      {"a short line without a quantity or a value", "Z7,Individual - TOD,QCCC,Q GAMMA,,$5.00",
       "refused: line 2 holds figures but names no row: \"$5.00\" in \"Last Price\"" + kEdited},
      {"a short separator line with a figure", "Z7,Individual - TOD,---,,1",
       "refused: line 2 holds figures but names no row: \"1\" in \"Quantity\"" + kEdited},
      {"a money-market line that lost its value: its percent moved into the gain's",
       "Z7,Individual - TOD,SPAXX**,HELD IN MONEY MARKET,,,,,,,,13.93%",
       "refused: line 2 holds figures but names no row: \"13.93%\" in \"Total Gain/Loss Percent\"" + kEdited},
      {"a short separator line", "Z7,Individual - TOD,---", ""},
      // Not one of a trimmed line's cells: the last cell in the column
      // before its own, or empty.
      {"a security line that lost its Description",
       "Z7,Individual - TOD,QAAA,20,$150.00,+$1.00,\"$3,000.00\",+$20.00,+0.67%,+$200.00,+7.14%,54.0%,"
       "\"$2,800.00\",$140.00,Cash",
       "refused: line 2 has 15 cells, but the header row has 16, and its last cell \"Cash\" does not belong "
       "in "
       "\"Average Cost Basis\": a cell seems lost inside the line" +
           kEdited},
      {"a line that ends in an empty cell", "Z7,Individual - TOD,QBBB,Q BETA,10,",
       "refused: line 2 has 6 cells, but the header row has 16, and its last cell is empty: a cell seems "
       "lost "
       "inside the line" +
           kEdited},
      // A file whose money-market line keeps its empty cells to the header
      // row's length does not trim: its short lines lost a cell.
      {"a short line in a file that does not trim, after the full line",
       "Z7,Individual - TOD,SPAXX**,HELD IN MONEY MARKET,,,,$775.00,,,,,13.93%,,,\n"
       "Z7,Individual - TOD,Pending Activity,,,,,-$200.00",
       "refused: line 3 has 8 cells, but the header row has 16, and its last cell \"-$200.00\" does not "
       "belong "
       "in \"Current Value\": a cell seems lost inside the line" +
           kEdited},
      {"a short line in a file that does not trim, before the full line",
       "Z7,Individual - TOD,Pending Activity,,,,,-$200.00\n"
       "Z7,Individual - TOD,SPAXX**,HELD IN MONEY MARKET,,,,$775.00,,,,,13.93%,,,",
       "refused: line 2 has 8 cells, but the header row has 16, and its last cell \"-$200.00\" does not "
       "belong "
       "in \"Current Value\": a cell seems lost inside the line" +
           kEdited},
      {"trimmed lines beside full ones that end in a cell",
       "Z7,Individual - TOD,SPAXX**,HELD IN MONEY MARKET,,,,$775.00,,,,,13.93%\n" + full,
       "SPAXX**  $775.00 | QAAA 20 $3,000.00"},
      {"a trimmed line ending in --", "Z7,Individual - TOD,QCCC,Q GAMMA,5,--,,$10.00,,,--", "QCCC 5 $10.00"},
      // Its digits stand in text columns.
      {"an unquoted footer with five commas",
       "Brokerage services are provided by Q Brokerage LLC, Member NYSE, SIPC, 900 Salem Street, Smithfield, "
       "RI",
       ""},
      {"a longer line that names no position", "Z7,Individual - TOD,QDDD,Q DELTA,,,,,,,,,,,,,n/a", ""},
      // "$3,000.00" without its quotes: "$3" in Current Value, and every
      // cell after it one column on.
      {"a money cell that lost its quotes",
       "Z7,Individual - TOD,QAAA,Q ALPHA,20,$150.00,+$1.00,$3,000.00,+$20.00,+0.67%,+$200.00,+7.14%,54.0%,"
       "\"$2,800.00\",$140.00,Cash",
       "refused: line 2 has 17 cells, but the header row has 16, and \"+0.67%\" does not belong in \"Total "
       "Gain/Loss Dollar\": a cell seems added inside the line" +
           kEdited},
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

// A file whose first record names none of the columns a position needs is
// no positions export, and says so, naming a save with ";" or tabs between
// its cells as such; files that name the columns and hold no position leave
// nothing to import, and say so.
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
       "refused: no \"Symbol\" column; its cells are separated by ';': save it as comma-separated, or import "
       "the file as it was downloaded"},
      {"a save with semicolons and quoted headers",
       "\"Account Name\";\"Symbol\";\"Quantity\";\"Current Value\"\n\"Z1\";\"QAAA\";10;\"$50.00\"\n",
       "refused: no \"Symbol\" column; its cells are separated by ';': save it as comma-separated, or import "
       "the file as it was downloaded"},
      {"a save with tabs",
       "Account Name\tSymbol\tDescription\tQuantity\tLast Price\tCurrent Value\nZ1\tQAAA\tQ "
       "ALPHA\t10\t$5.00\t$50.00\n",
       "refused: no \"Symbol\" column; its cells are separated by tabs: save it as comma-separated, or "
       "import "
       "the file as it was downloaded"},
      {"an account history",
       "Run Date,Action,Symbol,Quantity,Price ($),Amount ($),Settlement Date\n"
       "12/04/2026,YOU BOUGHT,QAAA,1,5,-5,12/07/2026\n",
       "refused: no \"Account Name\" column; this is not a positions export"},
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
  // Files that name the columns and hold no position leave nothing to
  // import; the first is named. Only no file at all is "no csv files".
  wendle_test::TempDir dir;
  const std::string header_only = dir.write("h.csv", "Account Name,Symbol,Quantity,Current Value\n").string();
  auto none = fc::read_csv_files({header_only, header_only});
  ASSERT_FALSE(none);
  EXPECT_EQ(refusal(none.error().display(), header_only),
            "refused: this positions export holds no position row; there is nothing to import");
  auto no_paths = fc::read_csv_files({});
  ASSERT_FALSE(no_paths);
  EXPECT_EQ(no_paths.error().kind(), CoreError::Kind::MissingCsvFiles);
}

// Every column a reader needs, in each layout the readers accept: the file
// reads as it stands, and without any one of them (a user tidying the
// sheet) it is refused by name, rather than read with the column empty.
// "Cash Balance" may be missing.
TEST(RowChecks, EveryRequiredColumnIsThere) {
  struct Layout {
    const char* name;
    const char* file;
    std::string header;
    std::string row;
    std::string outcome;  // of the file as it stands
  };
  const std::vector<std::string> positions_columns{"Account Name", "Symbol", "Quantity", "Current Value"};
  const std::vector<std::string> history_columns{"Action",    "Symbol",     "Quantity",
                                                 "Price ($)", "Amount ($)", "Settlement Date"};
  const Layout positions[] = {
      {"positions with account numbers", "p.csv",
       "Account Number,Account Name,Symbol,Description,Quantity,Last Price,Last Price Change,Current Value,"
       "Today's Gain/Loss Dollar,Today's Gain/Loss Percent,Total Gain/Loss Dollar,Total Gain/Loss Percent,"
       "Percent Of Account,Cost Basis Total,Average Cost Basis,Type",
       "Z7,Individual - TOD,QAAA,Q "
       "ALPHA,20,$150.00,+$1.00,\"$3,000.00\",+$20.00,+0.67%,+$200.00,+7.14%,54.0%,"
       "\"$2,800.00\",$140.00,Cash",
       "QAAA 20 $3,000.00"},
      {"positions without account numbers", "p.csv",
       "Account Name,Symbol,Description,Quantity,Last Price,Current Value,Cost Basis Total,"
       "Total Gain/Loss Dollar,Total Gain/Loss Percent",
       "Z1,AAA,Alpha,10,250.00,\"$2,500.00\",\"$2,000.00\",+$500.00,+25.00%", "AAA 10 $2,500.00"},
      {"positions in sentence case, with ($)", "p.csv",
       "Account number,Account name,Symbol,Description,Quantity,Last price ($),Current value ($),"
       "Cost basis total ($)",
       "Z1,Individual,AAA,Alpha,10,$250.00,\"$2,500.00\",\"$2,000.00\"", "AAA 10 $2,500.00"},
  };
  const Layout histories[] = {
      {"per account", "History_for_Account_X1.csv",
       std::string(wendle_test::kDecemberHistoryHeader, 0,
                   std::strlen(wendle_test::kDecemberHistoryHeader) - 1),
       "12/04/2026,YOU BOUGHT,AAA,ALPHA,Cash,10,5,,,,-50,950,12/07/2026", "trade AAA 10.000; "},
      {"per account without ($), with exchange columns", "History_for_Account_X1.csv",
       "Run Date,Action,Symbol,Description,Type,Exchange Quantity,Exchange Currency,Quantity,Currency,Price,"
       "Exchange Rate,Commission,Fees,Accrued Interest,Amount,Cash Balance,Settlement Date",
       "12/04/2026,YOU BOUGHT,AAA,ALPHA,Cash,0,,10,USD,5,0,,,,-50,950,12/07/2026", "trade AAA 10.000; "},
      {"per account, 2023", "History_for_Account_X1.csv",
       "Run Date,Action,Symbol,Security Description,Security Type,Quantity,Price ($),Commission ($),"
       "Fees ($),Accrued Interest ($),Amount ($),Settlement Date",
       "12/04/2026,YOU BOUGHT,AAA,ALPHA,Cash,10,5,,,,-50,12/07/2026", "trade AAA 10.000; "},
      {"the multi-account download", "Accounts_History.csv",
       "Run Date,Account,Account Number,Action,Symbol,Description,Type,Price,Quantity,Commission,Fees,"
       "Accrued Interest,Amount,Settlement Date",
       "12/04/2026,Brokerage,B2,YOU BOUGHT,AAA,ALPHA,Cash,5,10,,,,-50,12/07/2026", "trade AAA 10.000; "},
      {"the older multi-account layout", "History-2021.csv",
       "Run Date,Account,Action,Symbol,Security Description,Security Type,Quantity,Price ($),Commission ($),"
       "Fees ($),Accrued Interest ($),Amount ($),Cash Balance ($),Settlement Date",
       "12/04/2026,MY TACTICAL (taxable) X00000001,YOU BOUGHT,AAA,ALPHA,Cash,10,5,,,,-50,950,12/07/2026",
       "trade AAA 10.000; "},
      {"the older multi-account layout, 2023", "History-2023.csv",
       "Run Date,Account,Action,Symbol,Security Description,Security Type,Quantity,Price,Amount,"
       "Settlement Date",
       "12/04/2026,INDIVIDUAL Z00000009,YOU BOUGHT,AAA,ALPHA,Cash,10,5,-50,12/07/2026", "trade AAA 10.000; "},
  };
  // The layout without the column whose header, "($)" and letter case
  // aside, is `column`; empty when the layout has none.
  const auto without = [](const Layout& layout, std::string column) {
    const auto folded = [](std::string h) {
      if (h.size() > 4 && h.substr(h.size() - 4) == " ($)") h.resize(h.size() - 4);
      for (char& c : h) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      return h;
    };
    std::vector<std::string> header = wendle_test::cells_of(layout.header);
    std::vector<std::string> row = wendle_test::cells_of(layout.row);
    for (std::size_t i = 0; i < header.size(); ++i) {
      if (folded(header[i]) != folded(column)) continue;
      header.erase(header.begin() + static_cast<std::ptrdiff_t>(i));
      row.erase(row.begin() + static_cast<std::ptrdiff_t>(i));
      return wendle_test::line_of(header) + "\n" + wendle_test::line_of(row) + "\n";
    }
    return std::string();
  };
  const auto check = [&](const Layout& layout, const std::vector<std::string>& required, auto read,
                         const std::string& export_name) {
    SCOPED_TRACE(layout.name);
    wendle_test::TempDir dir;
    EXPECT_EQ(read(dir.write(layout.file, layout.header + "\n" + layout.row + "\n").string()),
              layout.outcome);
    for (const std::string& column : required) {
      SCOPED_TRACE(column);
      const std::string content = without(layout, column);
      ASSERT_FALSE(content.empty());
      EXPECT_EQ(read(dir.write(layout.file, content).string()),
                "refused: no \"" + column + "\" column; this " + export_name + " cannot be read" + kDeleted);
    }
    // The balance is no column a row needs.
    const std::string no_balance = without(layout, "Cash Balance");
    if (!no_balance.empty()) {
      EXPECT_EQ(read(dir.write(layout.file, no_balance).string()), layout.outcome);
    }
  };
  for (const Layout& layout : positions) check(layout, positions_columns, positions_of, "positions export");
  for (const Layout& layout : histories) check(layout, history_columns, history_of, "account-history export");

  // Each missing column is named.
  wendle_test::TempDir dir;
  EXPECT_EQ(positions_of(dir.write("p.csv", "Account Name,Symbol,Description\nZ1,AAA,Alpha\n").string()),
            "refused: no \"Quantity\" or \"Current Value\" column; this positions export cannot be read" +
                kDeleted);
  EXPECT_EQ(history_of(dir.write("History_for_Account_X1.csv",
                                 "Run Date,Description,Price,Amount,Settlement Date\n"
                                 "12/04/2026,ALPHA,5,-50,12/07/2026\n")
                           .string()),
            "refused: no \"Action\", \"Symbol\" or \"Quantity\" column; this account-history export cannot "
            "be read" +
                kDeleted);
  // A history saved with ";" or tabs between its cells, text above its
  // header row or not.
  EXPECT_EQ(history_of(dir.write("History_for_Account_X1.csv",
                                 "Individual - TOD X1\nRun Date;Action;Symbol;Quantity;Price ($);Amount ($);"
                                 "Settlement Date\n12/04/2026;YOU BOUGHT;AAA;10;5;-50;12/07/2026\n")
                           .string()),
            "refused: no \"Run Date\" column; its cells are separated by ';': save it as comma-separated, or "
            "import the file as it was downloaded");
  EXPECT_EQ(
      history_of(dir.write("History_for_Account_X1.csv",
                           "Run Date\tAction\tSymbol\tQuantity\tPrice ($)\tAmount ($)\tSettlement Date\n")
                     .string()),
      "refused: no \"Run Date\" column; its cells are separated by tabs: save it as comma-separated, or "
      "import the file as it was downloaded");
}

// The same for the history readers, where the Run Date tells a row: a line
// cut short is read with its missing cells empty when it is trimmed, one
// that lost a cell inside it or lost its quotes is refused, and lines
// without a date are passed over unless they hold figures.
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
      {"a trimmed line still processing",
       "12/03/2026,DIRECT DEPOSIT PAYROLL,,PAYROLL,Cash,,,,,,500.00,Processing",
       "flow 2026-12-03 500.00 processing; "},
      {"a trimmed line with no balance shown",
       "12/03/2026,DIRECT DEPOSIT PAYROLL,,PAYROLL,Cash,,,,,,500.00,--", "flow 2026-12-03 500.00 posted; "},
      // Not one of a trimmed line's cells: the Settlement Date in the
      // balance column, or an empty last cell.
      {"a trade line that lost its empty Commission",
       "12/04/2026,YOU BOUGHT Q FUND (QFND) (Cash),QFND,Q FUND,Cash,12.345,80.00,,,-987.60,546.96,12/07/2026",
       "refused: line 2 has 12 cells, but the header row has 13, and its last cell \"12/07/2026\" does not "
       "belong in \"Cash Balance ($)\": a cell seems lost inside the line" +
           kEdited},
      {"a deposit that lost an empty cell and kept its empty Settlement Date",
       "12/02/2026,ELECTRONIC FUNDS TRANSFER RECEIVED (Cash),,EFT RECEIVED,Cash,,,,,334.56,1534.56,",
       "refused: line 2 has 12 cells, but the header row has 13, and its last cell is empty: a cell seems "
       "lost "
       "inside the line" +
           kEdited},
      {"a deposit that lost its Run Date",
       "ELECTRONIC FUNDS TRANSFER RECEIVED (Cash),,EFT RECEIVED,Cash,,,,,,334.56,1534.56,",
       "refused: line 2 holds figures but names no row: \"334.56\" in \"Accrued Interest ($)\"" + kEdited},
      // A deposit line that keeps its empty Settlement Date shows a writer
      // that does not trim: a short line of its file lost a cell.
      {"a short line in a file that does not trim",
       "12/02/2026,ELECTRONIC FUNDS TRANSFER RECEIVED (Cash),,EFT RECEIVED,Cash,,,,,,334.56,1534.56,\n"
       "12/03/2026,DIRECT DEPOSIT PAYROLL,,PAYROLL,Cash,,,,,,500.00,2034.56",
       "refused: line 3 has 12 cells, but the header row has 13, and its last cell \"2034.56\" does not "
       "belong "
       "in \"Cash Balance ($)\": a cell seems lost inside the line" +
           kEdited},
      // Its digits stand in text columns.
      {"an unquoted footer with five commas",
       "Brokerage services are provided by Q Brokerage LLC, Member NYSE, SIPC, 900 Salem Street, Smithfield, "
       "RI",
       ""},
      {"a line with a date and nothing else", "12/05/2026", ""},
      {"the download's date", "\"Date downloaded 12/12/2026 12:01 pm\"", ""},
      // Longer than the header row, it names no row but holds figures where
      // a row's money stands.
      {"a disclaimer that lost its quotes",
       "Brokerage services are provided by Q Brokerage LLC, Member NYSE, SIPC, 900 Salem Street, Smithfield, "
       "RI, 02917, (800) 555-0100, 12/12/2026, 1, 2, 3, 4, 5, 6",
       "refused: line 2 holds figures but names no row: \"02917\" in \"Price ($)\"" + kEdited},
      // "-1,234.56" without its quotes: "-1" in Amount, "234.56" in Cash
      // Balance, the balance in Settlement Date and the date beyond.
      {"an amount that lost its quotes",
       "12/04/2026,YOU BOUGHT Q ALPHA (QAAA) (Cash),QAAA,Q "
       "ALPHA,Cash,8.2304,150.00,,,,-1,234.56,300.00,12/07/2026",
       "refused: line 2 has 14 cells, but the header row has 13, and \"300.00\" does not belong in "
       "\"Settlement Date\": a cell seems added inside the line" +
           kEdited},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    wendle_test::TempDir dir;
    const std::string path = dir.write("History_for_Account_X1.csv", header + c.lines + "\n").string();
    EXPECT_EQ(history_of(path), c.outcome);
  }
}

// A trimmed line reads in every layout: the multi-account download, and a
// file whose header row ends in a comma, which names no column.
TEST(RowChecks, TrimmedLinesInOtherLayouts) {
  wendle_test::TempDir dir;
  // No balance column: the flow is posted, dated by its Run Date.
  EXPECT_EQ(
      history_of(dir.write("Accounts_History.csv",
                           "Run Date,Account,Account Number,Action,Symbol,Description,Type,Price,Quantity,"
                           "Commission,Fees,Accrued Interest,Amount,Settlement Date\n"
                           "12/03/2026,Roth IRA,A1,ELECTRONIC FUNDS TRANSFER RECEIVED,,EFT,Cash,,,,,,500.00\n"
                           "12/04/2026,Roth IRA,A1,YOU BOUGHT,AAA,ALPHA,Cash,5,10,,,,-50,12/07/2026\n")
                     .string()),
      "trade AAA 10.000; flow 2026-12-03 500.00 posted; ");

  const std::string positions_header =
      std::string(wendle_test::kDecemberPositions, 0, wendle_test::kDecemberPositions.find('\n')) + ",\n";
  const std::string cash = "Z7,Individual - TOD,SPAXX**,HELD IN MONEY MARKET,,,,$775.00,,,,,13.93%,,,";
  const std::string pending = "Z7,Individual - TOD,Pending Activity,,,,,-$200.00,,,,,,,,";
  // Every line ends in the header row's trailing comma, or none does.
  EXPECT_EQ(positions_of(dir.write("p.csv", positions_header + cash + ",\n" + pending + ",\n").string()),
            "SPAXX**  $775.00 | Pending Activity  -$200.00");
  EXPECT_EQ(positions_of(dir.write("p.csv", positions_header + cash + "\n" + pending + "\n").string()),
            "SPAXX**  $775.00 | Pending Activity  -$200.00");
  EXPECT_EQ(
      positions_of(
          dir.write("p.csv", wendle_test::trimmed(positions_header + cash + "\n" + pending + "\n")).string()),
      "SPAXX**  $775.00 | Pending Activity  -$200.00");
  // The header row's comma kept, every line trimmed.
  EXPECT_EQ(
      positions_of(
          dir.write("p.csv", positions_header + wendle_test::trimmed(cash + "\n" + pending + "\n")).string()),
      "SPAXX**  $775.00 | Pending Activity  -$200.00");
  EXPECT_EQ(history_of(dir.write("History_for_Account_X1.csv",
                                 std::string(wendle_test::kDecemberHistoryHeader, 0,
                                             std::string(wendle_test::kDecemberHistoryHeader).size() - 1) +
                                     ",\n12/02/2026,ELECTRONIC FUNDS TRANSFER RECEIVED (Cash),,EFT "
                                     "RECEIVED,Cash,,,,,,334.56,1534.56\n")
                           .string()),
            "flow 2026-12-02 334.56 posted; ");
}

// Left open: in a file that trims, a cell lost inside a line that moves a
// money cell into the money column before its own leaves a line that reads
// as trimmed. The deposit of 334.56 (balance 1,534.56) that lost one of its
// empty cells puts 334.56 in "Accrued Interest ($)" and its balance in
// "Amount ($)", a money cell in a money column, and nothing in the file
// tells it from a deposit of 1,534.56 still processing.
TEST(RowChecks, ATrimmedLineWhoseMoneyLandsInTheMoneyColumnBeforeItsOwnReads) {
  wendle_test::TempDir dir;
  const std::string path =
      dir.write("History_for_Account_X1.csv", std::string(wendle_test::kDecemberHistoryHeader) +
                                                  "12/02/2026,ELECTRONIC FUNDS TRANSFER RECEIVED (Cash),,EFT "
                                                  "RECEIVED,Cash,,,,,334.56,1534.56\n")
          .string();
  EXPECT_EQ(history_of(path), "flow 2026-12-02 1534.56 processing; ");
}

}  // namespace

namespace {

// Every layout the readers accept, as the brokerage writes it, once a writer
// that drops each line's trailing empty cells saved it, and once one that
// ends each line with a comma did (the header row too, or only the lines
// after it): each reads as the download does. By hand: the positions are
// QAAA 20 x 150.00 = 3,000.00, the money market 775.00 and pending activity
// of -200.00; each history a buy of 10 x 5.00 = 50.00 and a deposit of
// 500.00 dated by its run date, its Settlement Date empty (posted, or still
// processing where the balance says so).
TEST(RowChecks, EveryLayoutReadsAsDownloadedTrimmedOrWithTrailingCommas) {
  struct Layout {
    const char* name;
    const char* file;
    std::string content;
    std::size_t header_line;  // the header row's line, from 0
    std::string outcome;
  };
  const std::string positions_rows = "QAAA 20 $3,000.00 | SPAXX**  $775.00 | Pending Activity  -$200.00";
  const std::string footer = "\n\"Date downloaded Dec-12-2026 12:01 p.m ET\"\n";
  const std::string history_rows = "trade AAA 10.000; flow 2026-12-03 500.00 posted; ";
  const Layout layouts[] = {
      {"positions with account numbers", "p.csv",
       std::string(wendle_test::kDecemberPositions, 0, wendle_test::kDecemberPositions.find('\n') + 1) +
           "Z7,Individual - TOD,QAAA,Q ALPHA,20,$150.00,+$1.00,\"$3,000.00\",+$20.00,+0.67%,+$200.00,+7.14%,"
           "54.0%,\"$2,800.00\",$140.00,Cash\n"
           "Z7,Individual - TOD,SPAXX**,HELD IN MONEY MARKET,,,,$775.00,,,,,13.93%,,,\n"
           "Z7,Individual - TOD,Pending Activity,,,,,-$200.00,,,,,,,,\n" +
           footer,
       0, positions_rows},
      {"positions without account numbers", "p.csv",
       "Account Name,Symbol,Description,Quantity,Last Price,Current Value,Cost Basis Total,"
       "Total Gain/Loss Dollar,Total Gain/Loss Percent\n"
       "Z7,QAAA,Q ALPHA,20,150.00,\"$3,000.00\",\"$2,800.00\",+$200.00,+7.14%\n"
       "Z7,SPAXX**,HELD IN MONEY MARKET,,,$775.00,,,\n"
       "Z7,Pending Activity,,,,-$200.00,,,\n",
       0, positions_rows},
      {"positions in sentence case, with ($)", "p.csv",
       "Account number,Account name,Symbol,Description,Quantity,Last price ($),Current value ($),"
       "Cost basis total ($),Type\n"
       "Z7,Individual,QAAA,Q ALPHA,20,$150.00,\"$3,000.00\",\"$2,800.00\",Cash\n"
       "Z7,Individual,SPAXX**,HELD IN MONEY MARKET,,,$775.00,,\n"
       "Z7,Individual,Pending Activity,,,,-$200.00,,\n",
       0, positions_rows},
      {"per account", "History_for_Account_X1.csv",
       std::string(wendle_test::kDecemberHistoryHeader) +
           "12/04/2026,YOU BOUGHT ALPHA (AAA) (Cash),AAA,ALPHA,Cash,10,5.00,,,,-50.00,450.00,12/07/2026\n"
           "12/03/2026,DIRECT DEPOSIT PAYROLL (Cash),,PAYROLL,Cash,,,,,,500.00,500.00,\n"
           "\n\"Date downloaded 12/12/2026 12:01 pm\"\n",
       0, history_rows},
      {"per account without ($), hyphenated dates, text above the header row", "History_for_Account_X1.csv",
       "Individual - TOD X1\n\n"
       "Run Date,Action,Symbol,Description,Type,Quantity,Price,Commission,Fees,Accrued Interest,Amount,"
       "Cash Balance,Settlement Date\n"
       "12-04-2026,YOU BOUGHT ALPHA (AAA) (Cash),AAA,ALPHA,Cash,10,5.00,,,,-50.00,450.00,12-07-2026\n"
       "12-03-2026,DIRECT DEPOSIT PAYROLL (Cash),,PAYROLL,Cash,,,,,,500.00,Processing,\n",
       2, "trade AAA 10.000; flow 2026-12-03 500.00 processing; "},
      {"per account, 2023", "History_for_Account_X1.csv",
       "Run Date,Action,Symbol,Security Description,Security Type,Quantity,Price ($),Commission ($),"
       "Fees ($),Accrued Interest ($),Amount ($),Settlement Date\n"
       "12/04/2026,YOU BOUGHT ALPHA (AAA) (Cash),AAA,ALPHA,Cash,10,5.00,,,,-50.00,12/07/2026\n"
       "12/03/2026,DIRECT DEPOSIT PAYROLL (Cash),,PAYROLL,Cash,,,,,,500.00,\n",
       0, history_rows},
      {"the multi-account download", "Accounts_History.csv",
       "Run Date,Account,Account Number,Action,Symbol,Description,Type,Price,Quantity,Commission,Fees,"
       "Accrued Interest,Amount,Settlement Date\n"
       "12/04/2026,Roth IRA,A1,YOU BOUGHT ALPHA (AAA) (Cash),AAA,ALPHA,Cash,5.00,10,,,,-50.00,12/07/2026\n"
       "12/03/2026,Roth IRA,A1,DIRECT DEPOSIT PAYROLL (Cash),,PAYROLL,Cash,,,,,,500.00,\n",
       0, history_rows},
      {"the older multi-account layout", "Accounts_History.csv",
       "Run Date,Account,Action,Symbol,Security Description,Security Type,Quantity,Price ($),Commission ($),"
       "Fees ($),Accrued Interest ($),Amount ($),Cash Balance ($),Settlement Date\n"
       "12/04/2026,MY TACTICAL (taxable) X00000001,YOU BOUGHT ALPHA (AAA) (Cash),AAA,ALPHA,Cash,10,5.00,,,,"
       "-50.00,450.00,12/07/2026\n"
       "12/03/2026,MY TACTICAL (taxable) X00000001,DIRECT DEPOSIT PAYROLL (Cash),,PAYROLL,Cash,,,,,,500.00,"
       "500.00,\n",
       0, history_rows},
  };
  for (const Layout& layout : layouts) {
    SCOPED_TRACE(layout.name);
    const bool positions = std::string(layout.file) == "p.csv";
    const std::pair<const char*, std::string> variants[] = {
        {"as downloaded", layout.content},
        {"trimmed", wendle_test::trimmed(layout.content)},
        {"a comma after every line", wendle_test::with_trailing_commas(layout.content)},
        {"a comma after every line below the header row",
         wendle_test::with_trailing_commas(layout.content, layout.header_line + 1)},
    };
    for (const auto& [variant, content] : variants) {
      SCOPED_TRACE(variant);
      wendle_test::TempDir dir;
      const std::string path = dir.write(layout.file, content).string();
      EXPECT_EQ(positions ? positions_of(path) : history_of(path), layout.outcome);
    }
  }
}

}  // namespace
