// The account-history readers: file names, dates, number cells, trades and
// cash flows, on small exports written by the tests.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "csv_import/activity_parser.h"
#include "csv_import/transaction_parser.h"
#include "support/temp_dir.h"
#include "util/decimal.h"
#include "util/siphash.h"

namespace {

namespace tp = portfolio_core::csv_import::transaction_parser;
namespace ap = portfolio_core::csv_import::activity_parser;
using portfolio_core::error::CoreError;

// The closing sentences of a refusal of a cell that does not read, and of
// figures in a line that names no row.
const std::string kResaved =
    ". If a spreadsheet opened and saved this file, import the file as it was downloaded.";
// Both closings begin with a period because each expected refusal appends one straight after the
// quoted cell and its column. The result reads, for example, "...in \"Amount\" is not a number. If
// a spreadsheet opened..." for a cell that does not read, and "...names no row: \"10\" in
// \"Amount\". A cell may have been..." for a line that names no row.
const std::string kEdited =
    ". A cell may have been added or removed by hand: import the file as it was downloaded.";

// Thirteen columns in the per-account layout, with Price ahead of Quantity, unlike other headers
// in these tests, which put Quantity first. Several tests change it by inserting just before its
// last character, the newline, so that an added column stays on the header line.
const char* const kHeader =
    "Run Date,Action,Symbol,Description,Type,Price ($),Quantity,Commission ($),Fees ($),"
    "Accrued Interest ($),Amount ($),Cash Balance ($),Settlement Date\n";

// The account id comes from the last path segment with its extension dropped:
// History_for_Account_<id>, optionally followed by a space and a parenthesised run of digits for a
// browser's second download. A name with no prefix that is a bare id is read whole, and a ".txt"
// extension is accepted as well as ".csv".
TEST(HistoryFile, AccountIdFromFileName) {
  struct Case {
    const char* path;
    // Each case either names the id the file name must yield or, with nullptr, expects a refusal.
    const char* id;  // nullptr: refused
  };
  // A suffix only passes with a space before "(" and one or more digits inside. A missing space,
  // letters, empty parentheses, two suffixes, an empty id or a hyphen in the id are all refused.
  const Case cases[] = {
      {"/x/History_for_Account_X0001.csv", "X0001"},
      {"History_for_Account_X0001 (1).csv", "X0001"},
      {"History_for_Account_X0001 (12).csv", "X0001"},
      {"History_for_Account_X0001.txt", "X0001"},
      {"Z12345678.csv", "Z12345678"},
      {"History_for_Account_X0001(1).csv", nullptr},
      {"History_for_Account_X0001 (a).csv", nullptr},
      {"History_for_Account_X0001 ().csv", nullptr},
      {"History_for_Account_X0001 (1) (2).csv", nullptr},
      {"History_for_Account_.csv", nullptr},
      {"History_for_Account_X-1.csv", nullptr},
  };
  for (const auto& c : cases) {
    // The result is an expected-style value: it converts to true on success, dereferences to the
    // id, and carries error() otherwise.
    auto id = tp::extract_account_id(c.path);
    if (c.id) {
      // The error's display text is streamed on failure, so a wrongly refused name shows why.
      ASSERT_TRUE(id) << c.path << ": " << id.error().display();
      EXPECT_EQ(*id, c.id) << c.path;
    } else {
      // Every refused name here is reported as an Io error, not a parse error.
      ASSERT_FALSE(id) << c.path;
      EXPECT_EQ(id.error().kind(), CoreError::Kind::Io);
    }
  }
  // The message quotes the name without its extension but keeps the unspaced suffix as written.
  // This shows the pattern is matched against the whole stem.
  EXPECT_EQ(tp::extract_account_id("History_for_Account_X0001(1).csv").error().display(),
            "i/o error: Filename 'History_for_Account_X0001(1)' does not match expected pattern "
            "'History_for_Account_<id>.csv'");
  // A path that ends in a separator has no file name at all. It gets the generic message rather
  // than the pattern message.
  EXPECT_EQ(tp::extract_account_id("/tmp/").error().display(), "i/o error: Invalid filename format");
  // A byte that is not valid UTF-8 in the name also gets the generic message. No pattern is tried
  // on it.
  EXPECT_EQ(tp::extract_account_id("a/\xFF.csv").error().display(), "i/o error: Invalid filename format");
}

// The date reader returns YYYY-MM-DD with zero-padded month and day. It accepts month/day/year
// with slashes and a two- or four-digit year, year-month-day with hyphens exactly as written, and
// month-day-year with hyphens only when the year has four digits. Outer spaces are trimmed, and a
// leading plus is accepted on the month.
TEST(HistoryFile, BrokerageDates) {
  struct Case {
    const char* in;
    // When ok is false this holds the text that follows "i/o error: " in the refusal.
    const char* out;  // or the error text
    bool ok;
  };
  // The format is checked first, then the month, then the day, so "13/45/2024" reports the month.
  // A month that does not read as a number, "x" or "-0", reports "Invalid month", not the format.
  // Worked example: "1/5/2024" gives month 1 and day 5, so "2024-01-05"; "007/5/2024" reads month
  // 7. The day must exist in that month and year: 02/29 passes in 2028 and fails in 2027.
  const Case cases[] = {
      {" 01/05/2024 ", "2024-01-05", true},
      {"1/5/2024", "2024-01-05", true},
      {"+1/5/2024", "2024-01-05", true},
      {"13/45/2024", "Invalid month", false},
      {"01/05/24", "2024-01-05", true},
      {"007/5/2024", "2024-07-05", true},
      {"1/5/ 2024", "Invalid date format", false},
      {"4294967295/1/2024", "Invalid month", false},
      {"2024-01-05", "2024-01-05", true},
      {"1/5", "Invalid date format", false},
      {"1/5/2024/1", "Invalid date format", false},
      {"", "Invalid date format", false},
      {"x/5/2024", "Invalid month", false},
      {"-0/5/2024", "Invalid month", false},
      {"4294967296/1/2024", "Invalid month", false},
      {"1/-5/2024", "Invalid day", false},
      {"1//2024", "Invalid day", false},
      {"1/ 5/2024", "Invalid day", false},
      // Hyphens, when the text holds no "/" and the year is four digits.
      {" 05-05-2025 ", "2025-05-05", true},
      {"5-6-2025", "2025-05-06", true},
      {"+5-6-2025", "2025-05-06", true},
      {"13-45-2025", "Invalid month", false},
      {"05-05-25", "Invalid date format", false},
      {"05-05-2025-1", "Invalid date format", false},
      {"05-2025", "Invalid date format", false},
      {"05-05-20a5", "Invalid date format", false},
      {"-5-5-2025", "Invalid date format", false},
      {"x-5-2025", "Invalid month", false},
      {"5--2025", "Invalid day", false},
      {"1/5-2024", "Invalid date format", false},
      {"1/5/2024-01", "Invalid date format", false},
      // As a spreadsheet saves the file again: month/day/yy is 20yy, and
      // year-month-day reads as it stands.
      {"2/15/28", "2028-02-15", true},
      {"02/15/28", "2028-02-15", true},
      {"2028-02-15", "2028-02-15", true},
      {"2/15/028", "Invalid date format", false},
      {"2028-2-15", "Invalid date format", false},
      {"2028-02-15T00:00", "Invalid date format", false},
      // A date must name a calendar day.
      {"02/29/2028", "2028-02-29", true},
      {"12/31/1999", "1999-12-31", true},
      {"02/29/2027", "Invalid day", false},
      {"2/30/28", "Invalid day", false},
      {"04/31/2027", "Invalid day", false},
      {"1/0/2027", "Invalid day", false},
      {"13/01/2027", "Invalid month", false},
      {"0/1/2027", "Invalid month", false},
      {"2027-02-29", "Invalid day", false},
      {"2027-13-01", "Invalid month", false},
      {"02-29-2027", "Invalid day", false},
  };
  for (const auto& c : cases) {
    // Errors come back as Io errors; the loop compares their whole display text.
    auto got = tp::parse_fidelity_date(c.in);
    if (c.ok) {
      ASSERT_TRUE(got) << c.in;
      EXPECT_EQ(*got, c.out) << c.in;
    } else {
      ASSERT_FALSE(got) << c.in;
      // The prefix is added here so each case lists only the reason.
      EXPECT_EQ(got.error().display(), std::string("i/o error: ") + c.out) << c.in;
    }
  }
}

// A number cell reads as a plain decimal with an optional sign, a fraction or an exponent,
// optional thousands commas, an optional "$", and parentheses for a negative. Only the state
// CellState::Value counts as read; any other state is treated as no number.
TEST(HistoryFile, NumberCells) {
  struct Case {
    const char* cell;
    bool ok;
    double value;
  };
  // Worked examples: "(5)" reads -5, "$2,000.00" reads 2000 and "$-200.00" reads -200. Commas must
  // form groups of three after a first group of one to three digits, so "1,2345" and ",123" fail,
  // and they may not be combined with an exponent. A sign before "$" and another after it, or a
  // sign alongside parentheses, is refused. Non-finite and overflowing values such as "nan",
  // "-inf" and "1e400" are refused, and so are hex and an empty cell.
  const Case cases[] = {
      {"10", true, 10},
      {"-10.5", true, -10.5},
      {"+.5", true, 0.5},
      {"5.", true, 5},
      {"1e3", true, 1000},
      {"1E-2", true, 0.01},
      {"1,234.56", true, 1234.56},
      {"$12.00", true, 12},
      {"(5)", true, -5},
      {"1 2", false, 0},
      {"1e", false, 0},
      {".", false, 0},
      {"0x10", false, 0},
      {"nan", false, 0},
      {"-inf", false, 0},
      {"Infinity", false, 0},
      {"1e400", false, 0},
      {"", false, 0},
      // As a spreadsheet saves the file again.
      {"-$12.00", true, -12},
      {"+$5", true, 5},
      {"$2,000.00", true, 2000},
      {"1,234,567", true, 1234567},
      {"(40.00)", true, -40},
      {"($40.00)", true, -40},
      {"$.5", true, 0.5},
      {"--", false, 0},
      {"$-5", true, -5},
      {"$-200.00", true, -200},
      {"-$-5", false, 0},
      {"($-5)", false, 0},
      {"$", false, 0},
      {"(-5)", false, 0},
      {"-(5)", false, 0},
      {"(5", false, 0},
      {"1,2", false, 0},
      {"1,23", false, 0},
      {"1,2345", false, 0},
      {",123", false, 0},
      {"1,,000", false, 0},
      {"1.234,56", false, 0},
      {"1,000e3", false, 0},
      {"1,000.5,0", false, 0},
      {"($nan)", false, 0},
  };
  for (const auto& c : cases) {
    const auto got = portfolio_core::csv_import::read_number_cell(c.cell);
    // Only Value against not-Value is checked. The cases do not tell the other states apart.
    ASSERT_EQ(got.state == portfolio_core::csv_import::CellState::Value, c.ok) << c.cell;
    if (c.ok) {
      // The value is compared only when the cell read. For refused cells the value field is left
      // unchecked.
      EXPECT_DOUBLE_EQ(got.value, c.value) << c.cell;
    }
  }
}

TEST(TransactionParser, RowsBecomeTradesOrAreSkipped) {
  wendle_test::TempDir dir;
  // The export begins with a UTF-8 byte-order mark and a blank line before the header, and both
  // are passed over. Six rows are kept. Each later row is skipped for one reason: a zero quantity
  // however written, a quantity or price of nan, inf, "--" or empty, an empty or "--" settlement
  // date, an amount of "--" or nan, or a blank symbol. The closing free-text line has no figures,
  // so it is skipped without error.
  const std::string text =
      std::string("\xEF\xBB\xBF") + "\n" + kHeader +
      // kept: buy, sell, empty optional amounts
      "01/02/2024,YOU BOUGHT,aaa,Alpha Fund,Cash,10.5,10,,,,-105,1000,01/04/2024\n"
      "01/03/2024,YOU SOLD, brk.b ,Berkshire,Margin,400,-10.5,1.5,0.25,,4200,5000,1/5/2024\n"
      "01/03/2024,DIVIDEND,CCC,Gamma,Cash,2,3,,,,,,01/05/2024\n"
      "\n"
      // kept: a spreadsheet's amounts and dates
      "01/03/2024,X,DDD,,Cash,1,1,,,,\"1,234.56\",,01/05/2024\n"
      "01/03/2024,X,DDD,,Cash,1,2,,,,$12.00,,01/05/2024\n"
      "2024-01-03,X,DDD,,Cash,1,3,,,,1,,01/05/2024\n"
      // skipped, one reason each
      "01/03/2024,X,DDD,,Cash,1,0,,,,1,,01/05/2024\n"
      "01/03/2024,X,DDD,,Cash,1,-0,,,,1,,01/05/2024\n"
      "01/03/2024,X,DDD,,Cash,1,0.000,,,,1,,01/05/2024\n"
      "01/03/2024,X,DDD,,Cash,1,nan,,,,1,,01/05/2024\n"
      "01/03/2024,X,DDD,,Cash,1,inf,,,,1,,01/05/2024\n"
      "01/03/2024,X,DDD,,Cash,,1,,,,1,,01/05/2024\n"
      "01/03/2024,X,DDD,,Cash,nan,1,,,,1,,01/05/2024\n"
      "01/03/2024,X,DDD,,Cash,1,1,,,,1,,\n"
      "01/03/2024,X,DDD,,Cash,1,1,,,,1,,--\n"
      "01/03/2024,X,DDD,,Cash,--,1,,,,1,,01/05/2024\n"
      "01/03/2024,X,DDD,,Cash,1,--,,,,1,,01/05/2024\n"
      "01/03/2024,X,DDD,,Cash,1,1,,,,--,,01/05/2024\n"
      "01/03/2024,X,DDD,,Cash,1,1,,,,nan,,01/05/2024\n"
      "01/03/2024,X,   ,,Cash,1,1,,,,1,,01/05/2024\n"
      "Free text at the end of the export\n";
  // The same text is written under a copy name so both files can be checked to read alike under
  // one account id.
  const auto first = dir.write("History_for_Account_X0001.csv", text);
  const auto copy = dir.write("History_for_Account_X0001 (1).csv", text);
  // A file that holds only the header yields an entry with no trades, not an error.
  const auto empty = dir.write("History_for_Account_Y0002.csv", kHeader);

  // The result keeps the order of the paths given. Two files of one account stay two separate
  // entries; they are not merged.
  auto result = tp::read_transaction_csv_files({first.string(), empty.string(), copy.string()});
  ASSERT_TRUE(result) << result.error().display();
  ASSERT_EQ(result->size(), 3u);
  EXPECT_EQ((*result)[0].first, "X0001");
  EXPECT_EQ((*result)[1].first, "Y0002");
  EXPECT_TRUE((*result)[1].second.empty());
  EXPECT_EQ((*result)[2].first, "X0001");
  // The copy reads the same six trades as the first file.
  EXPECT_EQ((*result)[2].second.size(), 6u);

  const auto& trades = (*result)[0].second;
  ASSERT_EQ(trades.size(), 6u);
  const auto& buy = trades[0];
  EXPECT_EQ(buy.order_date, "2024-01-02");
  EXPECT_EQ(buy.settlement_date, "2024-01-04");
  // The symbol cell is upper-cased; the second row also shows that surrounding spaces are trimmed
  // before this.
  EXPECT_EQ(buy.symbol, "AAA");
  EXPECT_EQ(buy.description, "Alpha Fund");
  // "YOU BOUGHT" becomes the action type "BUY", and "YOU SOLD" becomes "SELL" below.
  EXPECT_EQ(buy.action_type, "BUY");
  EXPECT_EQ(buy.transaction_type, "Cash");
  EXPECT_EQ(buy.account_id, "X0001");
  EXPECT_EQ(buy.quantity, 10);
  EXPECT_EQ(buy.price, 10.5);
  EXPECT_EQ(buy.amount, -105);
  // Empty commission and fee cells read as 0 rather than skipping the row.
  EXPECT_EQ(buy.commission, 0);
  EXPECT_EQ(buy.fees, 0);
  const auto& sell = trades[1];
  EXPECT_EQ(sell.symbol, "BRK.B");
  EXPECT_EQ(sell.action_type, "SELL");
  // The sign of a sale's quantity is kept as written, here -10.5.
  EXPECT_EQ(sell.quantity, -10.5);
  EXPECT_EQ(sell.commission, 1.5);
  EXPECT_EQ(sell.fees, 0.25);
  EXPECT_EQ(sell.amount, 4200);
  EXPECT_EQ(trades[2].amount, 0);  // an empty amount reads as 0; the action plays no part
  // The quoted cell "1,234.56" has its thousands comma read; the "$12.00" cell comes next.
  EXPECT_EQ(trades[3].amount, 1234.56);
  EXPECT_EQ(trades[4].amount, 12);
  // An ISO run date passes through the date reader unchanged.
  EXPECT_EQ(trades[5].order_date, "2024-01-03");
}

TEST(TransactionParser, FileLevelRules) {
  wendle_test::TempDir dir;
  // One complete buy row, appended after each header variant below.
  const std::string row = "01/02/2024,BUY,AAA,,Cash,1,1,,,,-1,,01/04/2024\n";
  // A known header twice: no row of that file can be bound.
  std::string doubled = kHeader;
  // Adding ",Symbol" before the newline gives the header a second Symbol column. Such a file is
  // not refused; it yields no trades.
  doubled.insert(doubled.size() - 1, ",Symbol");
  const auto dup = dir.write("History_for_Account_D1.csv",
                             doubled + "01/02/2024,BUY,AAA,,Cash,1,1,,,,-1,,01/04/2024,BBB\n");
  // A title line above the header row must not hide the header.
  const auto above =
      dir.write("History_for_Account_F1.csv", std::string("Account activity\n") + kHeader + row);
  const auto good = dir.write("History_for_Account_G1.csv", std::string(kHeader) + row);

  // The file opens with the two bytes of a little-endian UTF-16 byte-order mark.
  const auto binary = dir.write("History_for_Account_B1.csv", std::string("\xFF\xFE,x\n") + row);

  auto result = tp::read_transaction_csv_files({dup.string(), above.string()});
  ASSERT_TRUE(result) << result.error().display();
  ASSERT_EQ(result->size(), 2u);
  // The file with the duplicate column yields its entry with an empty trade list.
  EXPECT_TRUE((*result)[0].second.empty());
  EXPECT_EQ((*result)[1].second.size(), 1u);  // the line above the header row is passed over
  // A file that begins with a UTF-16 byte-order mark fails the call.
  auto headless = tp::read_transaction_csv_files({dup.string(), binary.string()});
  ASSERT_FALSE(headless);
  EXPECT_EQ(headless.error().display(),
            "csv parse error: " + binary.string() +
                ": the file is UTF-16 text; save the file as UTF-8 or download it again");

  // An empty list of paths succeeds with an empty result.
  EXPECT_TRUE(tp::read_transaction_csv_files({})->empty());

  // A bad name or a missing file anywhere in the list fails the whole call.
  const auto bad_name = dir.write("History_for_Account_X-1.csv", std::string(kHeader) + row);
  // The bad name sits between two good files, yet the whole call fails with the name refusal.
  auto refused = tp::read_transaction_csv_files({good.string(), bad_name.string(), good.string()});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().display(),
            "i/o error: Filename 'History_for_Account_X-1' does not match expected pattern "
            "'History_for_Account_<id>.csv'");
  // A missing file fails the activity reader with the operating system's own message and error
  // number, passed through the Io error.
  auto missing = ap::parse_activity_csv_files({good.string(), (dir / "History_for_Account_M1.csv").string()});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().display(), "i/o error: No such file or directory (os error 2)");
}

// The layouts the brokerage's history exports come in: the same trade and
// cash flow, read alike from each.
TEST(HistoryReaders, ReadEveryExportLayout) {
  // Action, Symbol, Description and Type cells. The trailing comma leads into the figures each row
  // supplies next.
  const std::string trade = "YOU BOUGHT,AAA,ALPHA,Cash,";
  // A flow row's leading cells with an empty symbol. Its description, EFT, is also the text the
  // fingerprint check below expects.
  const std::string flow = "ELECTRONIC FUNDS TRANSFER RECEIVED,,EFT,Cash,";
  // Two rows for kHeader: a buy at price 10 of quantity 2 for -20 with a balance of 980, and a
  // flow of 5000 with a balance of 6000, which therefore counts as posted.
  const std::string old_rows = "05/05/2025," + trade + "10,2,,,,-20,980,05/07/2025\n05/06/2025," + flow +
                               ",,,,,5000,6000,05/06/2025\n";
  const char* const kOneAccount = "History_for_Account_X1.csv";
  // The expected summaries in the formats documented on the Case fields. Every layout below must
  // reduce to these.
  const std::string one_trade = "X1: AAA 2025-05-05 2 10 -20";
  const std::string one_flow = "X1 2025-05-06 5000";

  std::string sentence_case = kHeader;
  // Each word's first occurrence after a space is lowered by shifting its ASCII capital, giving
  // "Run date", "Accrued interest" and "Cash balance". "Settlement Date" stays as it is because
  // find stops at the first match.
  for (const char* word : {"Date", "Interest", "Balance"}) {
    const std::size_t at = sentence_case.find(std::string(" ") + word);
    sentence_case[at + 1] = static_cast<char>(sentence_case[at + 1] - 'A' + 'a');
  }
  std::string both_prices = kHeader;
  // A plain "Price" column is appended; rows give it 99. The expected price of 10 shows the "Price
  // ($)" column is the one bound.
  both_prices.insert(both_prices.size() - 1, ",Price");
  std::string folded_twice = kHeader;
  // "Amount ($)" becomes "Amount", and a lower-case "amount" is appended. The two are equal once
  // case is folded, so they count as a duplicate: the file yields an empty trade list and no
  // flows.
  folded_twice.replace(folded_twice.find("Amount ($)"), 10, "Amount");
  folded_twice.insert(folded_twice.size() - 1, ",amount");
  std::string hyphens = old_rows;
  // Every slash, settlement dates included, becomes a hyphen; the four-digit years keep them
  // readable.
  for (char& c : hyphens) c = c == '/' ? '-' : c;

  struct Case {
    const char* name;
    const char* file;
    std::string content;
    // Spaces separate fields within a trade, ", " separates trades of one account, and " | "
    // separates accounts. An account with no trades appears as "ACCOUNT:" alone.
    std::string trades;  // "ACCOUNT: SYMBOL date quantity price amount, ..." per pair, " | " between pairs
    std::string flows;   // "ACCOUNT date amount" per flow, ", " between flows
  };
  // The exchange layout binds Quantity (2), not Exchange Quantity (0). In the multi-account
  // download each row's Account Number, trimmed, is its account. Rows with an empty or hyphenated
  // number are dropped, trades and flows alike, and accounts appear in the order first seen, B2
  // then A1. A download with a header and no rows yields no entries at all, so its trade summary
  // is empty.
  const Case cases[] = {
      {"old headers", kOneAccount, kHeader + old_rows, one_trade, one_flow},
      {"headers without ($), with the exchange columns", kOneAccount,
       "Run Date,Action,Symbol,Description,Type,Exchange Quantity,Exchange Currency,Quantity,Currency,Price,"
       "Exchange Rate,Commission,Fees,Accrued Interest,Amount,Cash Balance,Settlement Date\n"
       "05/05/2025," +
           trade +
           "0,,2,USD,10,0,,,,-20,980,05/07/2025\n"
           "05/06/2025," +
           flow + "0,,0,USD,,0,,,,5000,6000,05/06/2025\n",
       one_trade, one_flow},
      {"sentence-case headers", kOneAccount, sentence_case + old_rows, one_trade, one_flow},
      {"both forms of one header: the exact one is read", kOneAccount,
       both_prices + "05/05/2025," + trade + "10,2,,,,-20,980,05/07/2025,99\n05/06/2025," + flow +
           ",,,,,5000,6000,05/06/2025,99\n",
       one_trade, one_flow},
      {"two headers alike once folded: a duplicate", kOneAccount,
       folded_twice + "05/05/2025," + trade + "10,2,,,,-20,980,05/07/2025,-20\n05/06/2025," + flow +
           ",,,,,5000,6000,05/06/2025,5000\n",
       "X1:", ""},
      {"multi-account download: each row names its account, the file name is not checked",
       "Accounts_History-2026.csv",
       "Run Date,Account,Account Number,Action,Symbol,Description,Type,Price,Quantity,Commission,Fees,"
       "Accrued Interest,Amount,Cash Balance,Settlement Date\n"
       "05/05/2025,Brokerage, B2 ," +
           trade +
           "10,2,,,,-20,980,05/07/2025\n"
           "05/06/2025,Roth IRA,A1," +
           flow +
           ",,,,,5000,6000,05/06/2025\n"
           "05/07/2025,Roth IRA,A1,YOU BOUGHT,BBB,BETA,Cash,5,1,,,,-5,5995,05/09/2025\n"
           "05/08/2025,Brokerage,B2,YOU SOLD,AAA,ALPHA,Cash,11,-1,,,,11,991,05/10/2025\n"
           "05/08/2025,Other,,YOU BOUGHT,CCC,GAMMA,Cash,1,1,,,,-1,,05/10/2025\n"
           "05/08/2025,Other,X-1,YOU BOUGHT,DDD,DELTA,Cash,1,1,,,,-1,,05/10/2025\n"
           "05/09/2025,Other,,ELECTRONIC FUNDS TRANSFER RECEIVED,,EFT,Cash,,,,,,7,13,05/09/2025\n",
       "B2: AAA 2025-05-05 2 10 -20, AAA 2025-05-08 -1 11 11 | A1: BBB 2025-05-07 1 5 -5",
       "A1 2025-05-06 5000"},
      {"multi-account download without rows", "Accounts_History.csv",
       "Run Date,Account,Account Number,Action,Symbol,Quantity,Price,Amount,Settlement Date\n", "", ""},
      {"hyphenated dates", kOneAccount, kHeader + hyphens, one_trade, one_flow},
      {"text and blank lines above the header row", kOneAccount,
       "Individual - TOD,X1\n\n\"Brokerage account\"\n\n" + std::string(kHeader) + old_rows, one_trade,
       one_flow},
  };
  const auto number = [](double v) {
    // Default stream formatting prints -20 as "-20" and 10 as "10", matching the expected strings.
    std::ostringstream out;
    out << v;
    return out.str();
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    wendle_test::TempDir dir;
    const std::string path = dir.write(c.file, c.content).string();

    auto pairs = tp::read_transaction_csv_files({path});
    ASSERT_TRUE(pairs) << pairs.error().display();
    std::string trades;
    for (const auto& [account, list] : *pairs) {
      trades += (trades.empty() ? "" : " | ") + account + ":";
      for (std::size_t i = 0; i < list.size(); ++i) {
        const auto& t = list[i];
        // Every trade carries the account of the entry it is grouped under.
        EXPECT_EQ(t.account_id, account);
        // Separators follow the Case format: a space before the first trade of an account, then ",
        // " before each later one.
        trades += std::string(i ? ", " : " ") + t.symbol + " " + t.order_date + " " + number(t.quantity) +
                  " " + number(t.price) + " " + number(t.amount);
      }
    }
    EXPECT_EQ(trades, c.trades);

    // The cash-flow reader reads the same file on its own and returns a flat list, not one grouped
    // by account.
    auto flows = ap::parse_activity_csv_files({path});
    ASSERT_TRUE(flows) << flows.error().display();
    std::string got;
    for (const auto& f : *flows) {
      got += (got.empty() ? "" : ", ") + f.account_id + " " + f.date + " " + number(f.amount);
      // The row's own account is the fingerprint's account part.
      EXPECT_EQ(f.id,
                portfolio_core::util::fingerprint(f.account_id + "|" + f.date + "|" + f.action + "|EFT|" +
                                                  portfolio_core::util::format_fixed(f.amount, 2)));
    }
    EXPECT_EQ(got, c.flows);
  }
}

// What both history readers made of one file: "trades: ACCOUNT SYMBOL
// description type quantity, ... | flows: ACCOUNT date amount status
// direction, ...", or "error: <display text>".
std::string read_both(const std::string& path) {
  // Same formatting as the lambda in the layout test, so numbers print as the cases write them.
  const auto number = [](double v) {
    std::ostringstream out;
    out << v;
    return out.str();
  };
  std::string out = "trades:";
  auto pairs = tp::read_transaction_csv_files({path});
  // When the transaction reader fails its error is returned and the activity reader is never
  // called. A file both refuse therefore shows the transaction reader's message.
  if (!pairs) return "error: " + pairs.error().display();
  for (const auto& [account, list] : *pairs)
    for (const auto& t : list)
      out += " " + account + " " + t.symbol + " " + t.description + " " + t.transaction_type + " " +
             number(t.quantity) + ",";
  out += " | flows:";
  auto flows = ap::parse_activity_csv_files({path});
  if (!flows) return "error: " + flows.error().display();
  for (const auto& f : *flows)
    out += " " + f.account_id + " " + f.date + " " + number(f.amount) + " " + f.status + " " +
           std::to_string(f.direction) + ",";
  return out;
}

// The layouts of the brokerage's multi-account downloads and its wire
// phrases: today's download has no "Cash Balance" column, so its flows are
// posted; the older layouts name the account in one "Account" cell, its
// number last; wires are written "WIRE TRANS FROM/TO BANK".
TEST(HistoryReaders, MultiAccountLayoutsAndWires) {
  // A deposit phrase followed by "(Cash)", the way these layouts write actions.
  const std::string eft = "ELECTRONIC FUNDS TRANSFER RECEIVED (Cash)";
  // The per-account layout with Quantity ahead of Price ($), used for the wire case.
  const std::string per_account_header =
      "Run Date,Action,Symbol,Description,Type,Quantity,Price ($),Commission ($),Fees ($),Accrued Interest "
      "($),"
      "Amount ($),Cash Balance ($),Settlement Date\n";
  struct Case {
    const char* name;
    const char* file;
    std::string content;
    std::string outcome;
  };
  // With no Cash Balance column every flow is posted, dated by its settlement date or, when that
  // is empty, its run date. With the column present, an empty balance means processing, dated by
  // the run date 05/05 although a settlement date is given, while a balance means posted, dated by
  // settlement. A negative amount gives direction 1.
  const Case cases[] = {
      {"today's download without Cash Balance: every flow posted, dated by settlement or run date",
       "Accounts_History.csv",
       "Run Date,Account,Account Number,Action,Symbol,Description,Type,Price,Quantity,Commission,Fees,"
       "Accrued Interest,Amount,Settlement Date\n"
       "05/05/2025,Brokerage,B2," +
           eft +
           ",,EFT,Cash,,,,,,15000,05/07/2025\n"
           "05/06/2025,Brokerage,B2,DIRECT DEBIT UTILITY (Cash),,DEBIT,Cash,,,,,,-100,\n"
           "05/07/2025,Roth IRA,A1,YOU BOUGHT,AAA,ALPHA,Cash,10,2,,,,-20,05/08/2025\n",
       "trades: A1 AAA ALPHA Cash 2, | flows: B2 2025-05-07 15000 posted 0, B2 2025-05-06 -100 posted 1,"},
      {"the same download with Cash Balance keeps the balance rule", "Accounts_History.csv",
       "Run Date,Account,Account Number,Action,Symbol,Description,Type,Price,Quantity,Commission,Fees,"
       "Accrued Interest,Amount,Cash Balance,Settlement Date\n"
       "05/05/2025,Brokerage,B2," +
           eft +
           ",,EFT,Cash,,,,,,15000,,05/07/2025\n"
           "05/06/2025,Brokerage,B2," +
           eft + ",,EFT,Cash,,,,,,300,15300,05/08/2025\n",
       "trades: | flows: B2 2025-05-05 15000 processing 0, B2 2025-05-08 300 posted 0,"},
      {"the older layout: name and number in one Account cell, Security Description and Type",
       "History-2021.csv",
       "Run Date,Account,Action,Symbol,Security Description,Security Type,Quantity,Price ($),"
       "Commission ($),Fees ($),Accrued Interest ($),Amount ($),Cash Balance ($),Settlement Date\n"
       "03/01/2021,MY TACTICAL (taxable) X00000001,YOU BOUGHT,AAA,ALPHA "
       "FUND,Cash,10,5,,,,-50,950,03/03/2021\n"
       "03/01/2021,Joint WROS Z00000002,YOU BOUGHT,AAA,ALPHA FUND,Cash,10,5,,,,-50,950,03/03/2021\n"
       "03/01/2021,Y00000003,YOU BOUGHT,BBB,BETA,Margin,1,5,,,,-5,945,03/03/2021\n"
       "03/01/2021,ROTH IRA,YOU BOUGHT,CCC,GAMMA,Cash,1,5,,,,-5,945,03/03/2021\n"
       "03/01/2021,Individual - TOD,YOU BOUGHT,CCC,GAMMA,Cash,1,5,,,,-5,945,03/03/2021\n"
       "03/01/2021,Brokerage X-1,YOU BOUGHT,CCC,GAMMA,Cash,1,5,,,,-5,945,03/03/2021\n"
       "03/02/2021,MY TACTICAL (taxable) X00000001," +
           eft + ",,EFT,Cash,,,,,,500,1450,03/02/2021\n",
       "trades: X00000001 AAA ALPHA FUND Cash 10, Z00000002 AAA ALPHA FUND Cash 10, Y00000003 BBB BETA "
       "Margin "
       "1, | flows: X00000001 2021-03-02 500 posted 0,"},
      {"the older layout without Cash Balance", "Accounts_History.csv",
       "Run Date,Account,Action,Symbol,Security Description,Security Type,Quantity,Price,Amount,"
       "Settlement Date\n"
       "03/02/2023,INDIVIDUAL Z00000009," +
           eft + ",,EFT,Cash,,,700,\n",
       "trades: | flows: Z00000009 2023-03-02 700 posted 0,"},
      {"a file of one account reads Security Description where Description is missing",
       "History_for_Account_X1.csv",
       "Run Date,Action,Symbol,Security Description,Type,Quantity,Price ($),Amount ($),Cash Balance ($),"
       "Settlement Date\n"
       "03/01/2021,YOU BOUGHT,AAA,ALPHA FUND,Cash,10,5,-50,950,03/03/2021\n",
       "trades: X1 AAA ALPHA FUND Cash 10, | flows:"},
      {"wires both ways; contributions and transfers are no flows", "History_for_Account_X1.csv",
       per_account_header +
           "04/01/2025,WIRE TRANS FROM BANK WR00000001 (Cash),,WIRE,Cash,,,,,,12000,12000,04/01/2025\n"
           "04/02/2025,WIRE TRANS TO BANK WR00000002 (Cash),,WIRE,Cash,,,,,,-2000,10000,04/02/2025\n"
           "04/03/2025,CONTRIBUTION CURRENT YEAR (Cash),,CONTR,Cash,,,,,,500,10500,04/03/2025\n"
           "04/04/2025,TRANSFERRED FROM VS X00000002 (Cash),,XFER,Cash,,,,,,900,11400,04/04/2025\n",
       "trades: | flows: X1 2025-04-01 12000 posted 0, X1 2025-04-02 -2000 posted 1,"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    wendle_test::TempDir dir;
    // Each case gets a fresh directory, so files never mix between cases.
    EXPECT_EQ(read_both(dir.write(c.file, c.content).string()), c.outcome);
  }
}

// A history file none of whose records names "Run Date" is no account
// history, and a record from the header row on that is not UTF-8 text, or
// holds a NUL byte, fails the file: a history read without some of its rows
// would be a wrong history. Lines above the header row are passed over,
// whatever they hold.
TEST(HistoryReaders, UnreadableTextAndFilesThatAreNoHistory) {
  // Built from a count and a char, because a NUL in a string literal would end a C-string
  // constructor.
  const std::string nul(1, '\0');
  // A buy row with a balance of 99.
  const std::string row = "01/02/2024,YOU BOUGHT,AAA,ALPHA,Cash,1,1,,,,-1,99,01/04/2024\n";
  // A posted deposit whose description holds a two-byte UTF-8 character. It must read, showing
  // that valid multibyte text passes.
  const std::string flow = "01/03/2024,DIRECT DEPOSIT,,Caf\xC3\xA9,Cash,,,,,,5,104,01/03/2024\n";
  // The row and flow read as one trade and one posted flow, dated by its settlement date.
  const std::string read = "trades: X1 AAA ALPHA Cash 1, | flows: X1 2024-01-03 5 posted 0,";
  // {path} and %d are filled in by the loop below. Lines are counted from the file's first line,
  // including any above the header row.
  const std::string not_text =
      "error: csv parse error: {path}: line %d is not UTF-8 text; save the file as UTF-8 or "
      "download it again";
  const std::string nul_byte = "error: csv parse error: {path}: line %d holds a NUL byte";
  const std::string no_history =
      "error: csv parse error: {path}: no \"Run Date\" column; this is not an account-history export";
  // A positions export has no Run Date column; its name pattern matters only in the last case.
  const std::string positions =
      "Account Name,Symbol,Description,Quantity,Last Price,Current Value\nZ1,AAA,Alpha,10,$5.00,$50.00\n";
  struct Case {
    const char* name;
    const char* file;
    std::string content;
    // {path} is replaced by the file's path and %d by line; line is ignored when the outcome has
    // no %d.
    std::string outcome;  // {path}: the file's path; %d: the line
    int line;
  };
  const Case cases[] = {
      {"a Windows-1252 record", "History_for_Account_X1.csv",
       kHeader + row + "01/03/2024,DIRECT DEPOSIT,,Caf\xE9,Cash,,,,,,5,104,01/03/2024\n", not_text, 3},
      {"a NUL byte in a record", "History_for_Account_X1.csv",
       kHeader + row.substr(0, 20) + nul + row.substr(20), nul_byte, 2},
      {"a header row that is not text, below a line", "History_for_Account_X1.csv",
       "Brokerage\n" + std::string(kHeader).insert(9, "\x81") + row, not_text, 2},
      {"text below the table", "History_for_Account_X1.csv", kHeader + row + "\n\"Brokerage \xA9 2024\"\n",
       not_text, 4},
      {"a record of another length", "History_for_Account_X1.csv", kHeader + row + "\xFF,x\n", not_text, 3},
      {"the multi-account download: its name is not checked", "Accounts-History.csv",
       "Run Date,Account,Account Number,Action,Symbol,Quantity,Price,Amount,Settlement Date\n"
       "05/05/2025,Caf\xE9,B2,DIRECT DEPOSIT,,,,5,\n",
       not_text, 2},
      {"a bad name is reported first", "History_for_Account_X-1.csv", std::string(kHeader) + "\xFF\n",
       "error: i/o error: Filename 'History_for_Account_X-1' does not match expected pattern "
       "'History_for_Account_<id>.csv'",
       0},
      {"lines above the header row are passed over", "History_for_Account_X1.csv",
       "Caf\xE9 account" + nul + "\n\n" + kHeader + row + flow, read, 0},
      {"a byte-order mark before the header row, after text above it", "History_for_Account_X1.csv",
       "\xEF\xBB\xBFIndividual - TOD X1\n\xEF\xBB\xBF" + std::string(kHeader) + row + flow, read, 0},
      {"UTF-8 with a byte-order mark", "History_for_Account_X1.csv",
       "\xEF\xBB\xBF" + std::string(kHeader) + row + flow, read, 0},
      {"a header row without rows", "History_for_Account_X1.csv", kHeader, "trades: | flows:", 0},
      {"no header row at all", "History_for_Account_X1.csv", "Brokerage account\n" + row, no_history, 0},
      {"no \"Run Date\" column", "History_for_Account_X1.csv",
       std::string(kHeader).replace(0, 8, "Trade Date") + row, no_history, 0},
      {"an empty file", "History_for_Account_X1.csv", "", no_history, 0},
      {"a positions export", "positions.csv", positions, no_history, 0},
      {"a positions export under its own name: the name is reported first",
       "Portfolio_Positions_Mar-05-2024.csv", positions,
       "error: i/o error: Filename 'Portfolio_Positions_Mar-05-2024' does not match expected pattern "
       "'History_for_Account_<id>.csv'",
       0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    wendle_test::TempDir dir;
    const std::string path = dir.write(c.file, c.content).string();
    std::string expected = c.outcome;
    // Only the first {path} is replaced; each template holds at most one.
    if (const std::size_t at = expected.find("{path}"); at != std::string::npos)
      expected.replace(at, 6, path);
    if (const std::size_t at = expected.find("%d"); at != std::string::npos)
      expected.replace(at, 2, std::to_string(c.line));
    EXPECT_EQ(read_both(path), expected);
  }
}

// Pins the fingerprint's output, sixteen lowercase hex digits, for fixed inputs, so any change to
// the hashing shows up here. It covers the empty string, inputs on both sides of an eight-byte
// boundary, a multibyte character, and keys shaped as the readers'
// account|date|action|description|amount and as a "manual|" key.
TEST(SipHash, FingerprintVectors) {
  struct Case {
    const char* text;
    const char* id;
  };
  const Case cases[] = {
      {"abc", "ef09e0f4895a251d"},
      {"", "30406ea523c53def"},
      {"abcdefg", "2295ef44bd078ae9"},
      {"abcdefgh", "5cd7657fa7f96c16"},
      {"\xC3\xA9", "d6e909f7d92e03b3"},
      {"X0001|2024-01-16|ELECTRONIC FUNDS TRANSFER RECEIVED|Transfer|5000.00", "33a659790ad138cd"},
      {"X0001|2024-02-01|ELECTRONIC FUNDS TRANSFER PAID|To bank|-250.00", "a9c12a488e58dfaf"},
      {"manual|2024-03-01|deposit|1500.00|", "1c276d777317c673"},
      {"manual|2024-03-01|withdrawal|-250.00|rent", "0db9aa01e4bfaa45"},
  };
  // The text is streamed on failure so the mismatched input is named.
  for (const auto& c : cases) EXPECT_EQ(portfolio_core::util::fingerprint(c.text), c.id) << c.text;
}

TEST(ActivityParser, CashFlowsDirectionStatusDateAndId) {
  wendle_test::TempDir dir;
  // Rows 0 to 6 are kept, in file order. A balance that reads as a number, or "--", makes a flow
  // posted; an empty balance or "Processing" in any case makes it processing. A posted flow is
  // dated by its settlement date, or by its run date when that reads "--"; a processing flow by
  // its run date. The skipped rows carry a symbol, a phrase that is no flow, an empty, nan or "--"
  // amount, or a nan balance.
  const std::string text =
      std::string(kHeader) +
      // 0: posted, dated by settlement
      "01/15/2024,ELECTRONIC FUNDS TRANSFER RECEIVED,,Transfer,,,,,,,5000,12000,01/16/2024\n"
      // 1: lower-case phrase, processing (empty balance) dated by run date
      "01/20/2024,direct deposit payroll,,Pay,,,,,,,0.125,,01/22/2024\n"
      // 2: both phrases: the out-phrase wins; the positive amount is kept
      "02/01/2024,CHECK PAID CHECK RECEIVED,,Check,,,,,,,2.675,Processing,\n"
      // 3: posted without a settlement date shown falls back to the run date
      "02/01/2024,ELECTRONIC FUNDS TRANSFER PAID,,To bank,,,,,,,-250,100,--\n"
      // 4: PROCESSING balance, scientific amount
      "02/02/2024,WIRE RECEIVED,,Wire,,,,,,,1e3,PROCESSING,02/05/2024\n"
      // 5, 6: amounts with "$" and with ","
      "02/03/2024,DIRECT DEPOSIT,,,,,,,,,$100.00,1,02/03/2024\n"
      "02/03/2024,DIRECT DEPOSIT,,,,,,,,,\"1,000.00\",1,02/03/2024\n"
      // skipped: a symbol, no phrase, amount empty / nan / --, nan balance
      "02/03/2024,DIRECT DEPOSIT,AAA,,,,,,,,10,1,02/03/2024\n"
      "02/03/2024,DIVIDEND RECEIVED,,,,,,,,,10,1,02/03/2024\n"
      "02/03/2024,DIRECT DEPOSIT,,,,,,,,,,1,02/03/2024\n"
      "02/03/2024,DIRECT DEPOSIT,,,,,,,,,nan,1,02/03/2024\n"
      "02/03/2024,DIRECT DEPOSIT,,,,,,,,,--,1,02/03/2024\n"
      "02/03/2024,DIRECT DEPOSIT,,,,,,,,,10,nan,02/03/2024\n";
  const auto path = dir.write("History_for_Account_X0001.csv", text);
  // A second copy of the export, under a copy name, so the ids of repeated rows can be compared.
  const auto again = dir.write("History_for_Account_X0001 (2).csv", text);

  auto flows = ap::parse_activity_csv_files({path.string(), again.string()});
  ASSERT_TRUE(flows) << flows.error().display();
  // Seven flows from each file, returned file by file, which is why the copy's flows start at
  // index 7.
  ASSERT_EQ(flows->size(), 14u);

  struct Expect {
    const char* date;
    const char* status;
    const char* action;
    double amount;
    int direction;
    // The fingerprint input is built by hand from the same parts as the reader's id.
    const char* key;  // the fingerprinted text
  };
  // The key's amount has two places: 0.125 gives "0.12" and 2.675 gives "2.67" in these
  // expectations, while the stored amount keeps full precision. Row 2 holds both a paid and a
  // received phrase; the paid phrase sets direction 1 but the positive amount is not negated. An
  // empty description leaves "||" in the key.
  const Expect expected[] = {
      {"2024-01-16", "posted", "ELECTRONIC FUNDS TRANSFER RECEIVED", 5000, 0,
       "X0001|2024-01-16|ELECTRONIC FUNDS TRANSFER RECEIVED|Transfer|5000.00"},
      {"2024-01-20", "processing", "direct deposit payroll", 0.125, 0,
       "X0001|2024-01-20|direct deposit payroll|Pay|0.12"},
      {"2024-02-01", "processing", "CHECK PAID CHECK RECEIVED", 2.675, 1,
       "X0001|2024-02-01|CHECK PAID CHECK RECEIVED|Check|2.67"},
      {"2024-02-01", "posted", "ELECTRONIC FUNDS TRANSFER PAID", -250, 1,
       "X0001|2024-02-01|ELECTRONIC FUNDS TRANSFER PAID|To bank|-250.00"},
      {"2024-02-02", "processing", "WIRE RECEIVED", 1000, 0, "X0001|2024-02-02|WIRE RECEIVED|Wire|1000.00"},
      {"2024-02-03", "posted", "DIRECT DEPOSIT", 100, 0, "X0001|2024-02-03|DIRECT DEPOSIT||100.00"},
      {"2024-02-03", "posted", "DIRECT DEPOSIT", 1000, 0, "X0001|2024-02-03|DIRECT DEPOSIT||1000.00"},
  };
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    const auto& f = (*flows)[i];
    const auto& e = expected[i];
    EXPECT_EQ(f.date, e.date) << i;
    EXPECT_EQ(f.status, e.status) << i;
    // posted is a flag kept consistent with the status text.
    EXPECT_EQ(f.posted, f.status == "posted") << i;
    EXPECT_EQ(f.action, e.action) << i;
    EXPECT_EQ(f.account_id, "X0001") << i;
    EXPECT_EQ(f.amount, e.amount) << i;
    EXPECT_EQ(f.direction, e.direction) << i;
    EXPECT_EQ(f.id, portfolio_core::util::fingerprint(e.key)) << i;
    // The second export of the same account repeats the same identifiers.
    EXPECT_EQ((*flows)[i + 7].id, f.id) << i;
  }
  // Ties the reader's first id to the pinned vector in the SipHash test.
  EXPECT_EQ((*flows)[0].id, "33a659790ad138cd");
}

// Files as users really have them: the 2023 per-account layout (Security
// Description and Security Type, no Cash Balance), a balance of "--", a
// history re-saved by a spreadsheet, and the actions of money spent or
// paid in.
TEST(HistoryReaders, LayoutsBalancesSpreadsheetsAndPhrases) {
  // The per-account header with Cash Balance, so status can come from a balance.
  const std::string balance_header =
      "Run Date,Action,Symbol,Description,Type,Quantity,Price ($),Commission ($),Fees ($),"
      "Accrued Interest ($),Amount ($),Cash Balance ($),Settlement Date\n";
  // Its rows end in their balance, trimmed.
  const std::string flow_header =
      "Run Date,Action,Symbol,Description,Amount ($),Cash Balance ($),Quantity,Price ($),Settlement Date\n";
  // A UTF-8 no-break space, placed inside actions to test whitespace folding.
  const std::string nbsp = "\xC2\xA0";
  struct Case {
    const char* name;
    std::string content;
    std::string outcome;
  };
  // The 2023 layout has no Cash Balance, so its flow is posted. A balance of "--" is posted and
  // dated by settlement; an empty or "Processing" balance stays processing, dated by the run date.
  // Spreadsheet cells read: "1,000" as quantity 1000, "($2,000.00)" as -2000 and "(40.00)" as -40.
  // A two-digit year is read as 20yy and an ISO settlement date as written.
  const Case cases[] = {
      {"the 2023 per-account layout reads its description and type",
       "Run Date,Action,Symbol,Security Description,Security Type,Quantity,Price ($),Commission ($),"
       "Fees ($),Accrued Interest ($),Amount ($),Settlement Date\n"
       "02/10/2028,YOU BOUGHT,AAA,ALPHA FUND,Margin,4,25,,,,-100,02/12/2028\n"
       "02/15/2028,ELECTRONIC FUNDS TRANSFER RECEIVED (Cash),,EFT DEPOSIT,Cash,,,,,,1000,02/15/2028\n",
       "trades: X1 AAA ALPHA FUND Margin 4, | flows: X1 2028-02-15 1000 posted 0,"},
      {"a balance of -- is posted, dated by settlement; empty and Processing stay processing",
       balance_header + "02/14/2028,DIRECT DEPOSIT,,PAY,Cash,,,,,,700,--,02/15/2028\n" +
           "02/14/2028,DIRECT DEPOSIT,,PAY,Cash,,,,,,800,,02/15/2028\n" +
           "02/14/2028,DIRECT DEPOSIT,,PAY,Cash,,,,,,900,Processing,02/15/2028\n",
       "trades: | flows: X1 2028-02-15 700 posted 0, X1 2028-02-14 800 processing 0, X1 2028-02-14 900 "
       "processing 0,"},
      {"a spreadsheet's dates and amounts",
       balance_header + "2/15/28,YOU BOUGHT,AAA,ALPHA,Cash,\"1,000\",$2.00,,,,"
                        "\"($2,000.00)\",\"$5,000.00\",2028-02-17\n"
                        "2/15/28,DIRECT DEPOSIT,,PAY,Cash,,,,,,\"$2,000.00\",\"$7,000.00\","
                        "2/16/28\n"
                        "2028-02-20,DIRECT DEPOSIT,,PAY,Cash,,,,,,\"2,000.00\",,\n"
                        "02/21/2028,DEBIT CARD PURCHASE GROCER,,CARD,Cash,,,,,,(40.00),"
                        "\"6,960.00\",02/21/2028\n",
       "trades: X1 AAA ALPHA Cash 1000, | flows: X1 2028-02-16 2000 posted 0, X1 2028-02-20 2000 processing "
       "0, X1 2028-02-21 -40 posted 1,"},
      {"money spent or paid out is a withdrawal, matched as whole words",
       flow_header + "03/01/2028,DEBIT CARD PURCHASE GROCER 4321,,,-40,1\n" +
           "03/02/2028,CASH ADVANCE ATM,,,-200,1\n" + "03/03/2028,Early Dist Normal (Cash),,,-900,1\n" +
           "03/04/2028,EARLY DISTRIBUTION,,,-5,1\n" + "03/05/2028,PREPAID CASH ADVANCES,,,-6,1\n",
       "trades: | flows: X1 2028-03-01 -40 posted 1, X1 2028-03-02 -200 posted 1, X1 2028-03-03 -900 posted "
       "1,"},
      {"employer money and rollovers are deposits; the participant's own contributions are not",
       flow_header + "03/01/2028,CO CONTR CURRENT YR EMPLOYER (Cash),,,300,1\n" +
           "03/02/2028,CONTRIBUTION VS X9 EMPLOYER CONTR 2028,,,250,1\n" +
           "03/03/2028,ROLLOVER CASH DIRECT ROLLOVER,,,5000,1\n" +
           "03/04/2028,CONTRIBUTION CURRENT YEAR (Cash),,,100,1\n" + "03/05/2028,PARTIC CONTR,,,100,1\n" +
           "03/06/2028,DISCO CONTRACT REFUND,,,7,1\n" + "03/07/2028,TRANSFERRED FROM VS X2,,,900,1\n",
       "trades: | flows: X1 2028-03-01 300 posted 0, X1 2028-03-02 250 posted 0, X1 2028-03-03 5000 posted "
       "0,"},
      {"runs of white space, no-break spaces among them, read as one space",
       flow_header + "03/01/2028,WIRE  TRANS FROM BANK WR1 (Cash),,,12000,1\n" + "03/02/2028,WIRE" + nbsp +
           "TRANS TO" + nbsp + nbsp + " BANK,,,-2000,1\n" + "03/03/2028,DEBIT\tCARD PURCHASE,,,-3,1\n",
       "trades: | flows: X1 2028-03-01 12000 posted 0, X1 2028-03-02 -2000 posted 1, X1 2028-03-03 -3 posted "
       "1,"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    wendle_test::TempDir dir;
    // Every case uses the same one-account name, so every account is X1.
    EXPECT_EQ(read_both(dir.write("History_for_Account_X1.csv", c.content).string()), c.outcome);
  }

  // The action is stored as written; only its matching reads runs of space as one.
  wendle_test::TempDir dir;
  // The amount 5 and the balance 1 give one posted flow dated by its run date.
  auto flows = ap::parse_activity_csv_files(
      {dir.write("History_for_Account_X1.csv", flow_header + "03/01/2028,WIRE  TRANS FROM BANK,,W,5,1\n")
           .string()});
  ASSERT_TRUE(flows) << flows.error().display();
  ASSERT_EQ(flows->size(), 1u);
  // The double space is kept in the stored action even though matching treated it as one space.
  EXPECT_EQ((*flows)[0].action, "WIRE  TRANS FROM BANK");
  // The id is built from the action as stored, so spacing changes the id.
  EXPECT_EQ((*flows)[0].id, portfolio_core::util::fingerprint("X1|2028-03-01|WIRE  TRANS FROM BANK|W|5.00"));
  // A second id is built with the description left empty, giving "||" in its key.
  EXPECT_EQ((*flows)[0].id_without_description,
            portfolio_core::util::fingerprint("X1|2028-03-01|WIRE  TRANS FROM BANK||5.00"));
}

// A row that a reader would store but for a Run Date, Quantity, Price or
// Amount cell that holds text and does not read fails both readers, naming
// the line, the cell and the column as the file names it; so does a trade's
// or a flow's Settlement Date that does not read. A row whose Run Date is
// empty, "--" or no date and that holds figures names no row, and fails
// them too. Empty cells, "--", nan and inf, and rows without figures that
// are passed over whatever such a cell holds, read as before.
TEST(HistoryReaders, CellsThatDoNotReadFailTheImport) {
  // A header without "($)", so refusals quote the plain column names.
  const std::string header =
      "Run Date,Action,Symbol,Description,Type,Quantity,Price,Amount,Cash Balance,Settlement Date\n";
  const std::string good = "01/02/2028,YOU BOUGHT,AAA,ALPHA,Cash,1,5,-5,95,01/04/2028\n";
  // Every cell refusal names the path and the line, then the quoted cell and its column.
  const std::string error = "error: csv parse error: {path}: line 3: ";
  struct Case {
    const char* name;
    std::string row;
    std::string outcome;  // {path}: the file's path
  };
  // The run date is named before other cells ("the first of two"), and a settlement date is named
  // before a quantity or amount. A posted flow whose settlement date reads but whose run date does
  // not is reported as figures on a line that names no row, quoting its first figure, the amount.
  // With a "--" run date and nan and "--" figures, the first figure found is the Cash Balance 90.
  // nan and "--" figures, and rows that are neither trade nor flow, pass as skipped rows.
  const Case cases[] = {
      {"a trade's run date", "pending,YOU BOUGHT,BBB,BETA,Cash,1,5,-5,90,01/04/2028\n",
       error + "\"pending\" in \"Run Date\" is not a date" + kResaved},
      {"a trade's impossible run date", "02/29/2027,YOU BOUGHT,BBB,BETA,Cash,1,5,-5,90,03/02/2027\n",
       error + "\"02/29/2027\" in \"Run Date\" is not a date" + kResaved},
      {"a trade's quantity", "01/03/2028,YOU BOUGHT,BBB,BETA,Cash,ten,5,-5,90,01/05/2028\n",
       error + "\"ten\" in \"Quantity\" is not a number" + kResaved},
      {"a trade's price", "01/03/2028,YOU BOUGHT,BBB,BETA,Cash,1,n/a,-5,90,01/05/2028\n",
       error + "\"n/a\" in \"Price\" is not a number" + kResaved},
      {"a trade's amount in another notation",
       "01/03/2028,YOU BOUGHT,BBB,BETA,Cash,1,5,\"-5,00\",90,01/05/2028\n",
       error + "\"-5,00\" in \"Amount\" is not a number" + kResaved},
      {"the first of two", "13/01/2027,YOU BOUGHT,BBB,BETA,Cash,1,x,-5,90,01/05/2028\n",
       error + "\"13/01/2027\" in \"Run Date\" is not a date" + kResaved},
      {"a flow's amount", "01/03/2028,DIRECT DEPOSIT,,PAY,Cash,,,\"$1.000,00\",90,01/03/2028\n",
       error + "\"$1.000,00\" in \"Amount\" is not a number" + kResaved},
      {"a processing flow's run date", "soon,DIRECT DEPOSIT,,PAY,Cash,,,10,,01/03/2028\n",
       error + "\"soon\" in \"Run Date\" is not a date" + kResaved},
      {"a posted flow's run date, where the settlement date does not convert",
       "soon,DIRECT DEPOSIT,,PAY,Cash,,,10,100,later\n",
       error + "\"soon\" in \"Run Date\" is not a date" + kResaved},
      {"a posted flow's settlement date", "01/03/2028,DIRECT DEPOSIT,,PAY,Cash,,,10,100,later\n",
       error + "\"later\" in \"Settlement Date\" is not a date" + kResaved},
      {"a processing flow's settlement date, named before its amount",
       "01/03/2028,DIRECT DEPOSIT,,PAY,Cash,,,x,,soon\n",
       error + "\"soon\" in \"Settlement Date\" is not a date" + kResaved},
      {"a flow whose run date does not read, whatever its settlement date",
       "soon,DIRECT DEPOSIT,,PAY,Cash,,,10,100,01/03/2028\n",
       "error: csv parse error: {path}: line 3 holds figures but names no row: \"10\" in \"Amount\"" +
           kEdited},
      {"a flow without a run date", ",DIRECT DEPOSIT,,PAY,Cash,,,10,,01/03/2028\n",
       "error: csv parse error: {path}: line 3 holds figures but names no row: \"10\" in \"Amount\"" +
           kEdited},
      {"a trade's unconvertible settlement date, named before its quantity",
       "01/03/2028,YOU BOUGHT,BBB,BETA,Cash,ten,5,-5,90,02/30/2028\n",
       error + "\"02/30/2028\" in \"Settlement Date\" is not a date" + kResaved},
      {"a trade's -- and nan", "01/03/2028,YOU BOUGHT,BBB,BETA,Cash,nan,--,--,90,01/05/2028\n",
       "trades: X1 AAA ALPHA Cash 1, | flows:"},
      {"a run date of -- beside a balance", "--,YOU BOUGHT,BBB,BETA,Cash,nan,--,--,90,01/05/2028\n",
       "error: csv parse error: {path}: line 3 holds figures but names no row: \"90\" in \"Cash Balance\"" +
           kEdited},
      {"a row that is neither", "soon,DIVIDEND RECEIVED,,PAY,Cash,,,x,,later\n",
       "trades: X1 AAA ALPHA Cash 1, | flows:"},
      {"a flow's inf amount", "soon,DIRECT DEPOSIT,,PAY,Cash,,,inf,,01/03/2028\n",
       "trades: X1 AAA ALPHA Cash 1, | flows:"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    wendle_test::TempDir dir;
    const std::string path = dir.write("History_for_Account_X1.csv", header + good + c.row).string();
    std::string expected = c.outcome;
    if (const std::size_t at = expected.find("{path}"); at != std::string::npos)
      expected.replace(at, 6, path);
    EXPECT_EQ(read_both(path), expected);
    // The cash-flow reader, read alone, says the same.
    if (expected.rfind("error: ", 0) == 0) {
      auto flows = ap::parse_activity_csv_files({path});
      ASSERT_FALSE(flows);
      EXPECT_EQ("error: " + flows.error().display(), expected);
    }
  }

  // A commission that does not read fails the import too.
  const std::string commission_header =
      "Run Date,Action,Symbol,Description,Type,Quantity,Price,Commission,Amount,Settlement Date\n";
  wendle_test::TempDir dir;
  const std::string path =
      dir.write("History_for_Account_X1.csv",
                commission_header + "01/03/2028,YOU BOUGHT,BBB,BETA,Cash,1,5,x,-5,01/05/2028\n")
          .string();
  EXPECT_EQ(read_both(path), "error: csv parse error: " + path +
                                 ": line 2: \"x\" in \"Commission\" is not a number" + kResaved);
}

// A trade row is stored as written or refuses the import: a date that does
// not read refuses it whatever else the row holds, and a commission or fee
// reads as a number or as a dash alone (0), or refuses it.
TEST(HistoryReaders, TradeRowsKeepTheirRowsOrRefuse) {
  const std::string header =
      "Run Date,Action,Symbol,Description,Type,Quantity,Price ($),Commission ($),Fees ($),Amount ($),"
      "Cash Balance ($),Settlement Date\n";
  const std::string refused = "error: csv parse error: {path}: line 2: ";
  // A buy of 4 at 25.00 for 100.00 plus its charges, run on 12/08/2026 and
  // settled on 12/10/2026, with one cell (or two) changed.
  const auto buy = [](const std::string& run, const std::string& commission, const std::string& fees,
                      const std::string& settled, const std::string& quantity = "4") {
    // The fixed cells are price 25, amount -100 and balance 900. Quantity defaults to 4 so the
    // cases can change one or two cells.
    return run + ",YOU BOUGHT,BBB,BETA,Cash," + quantity + ",25," + commission + "," + fees + ",-100,900," +
           settled + "\n";
  };
  // A UTF-8 no-break space, used with other spacing in an accounting zero.
  const std::string nbsp = "\xC2\xA0";
  struct Case {
    const char* name;
    std::string row;
    // "none" means the file read but kept no trade; a refusal is the full expected error text.
    std::string outcome;  // "<order> <settlement> <commission> <fees>", "none", or the refusal
  };
  // A lone "-", "--" or "$ -", with any spacing, no-break spaces included, reads as a charge of 0.
  // A minus sign that is not a hyphen, nan or text refuses the import. Dates with dots, a letter,
  // hyphens with a two-digit year, or year/month/day with slashes refuse the import, even on a row
  // of quantity 0, which would otherwise be skipped. An empty or "--" settlement date drops the
  // row before its bad commission "x" is looked at.
  const Case cases[] = {
      {"charges written as numbers", buy("12/08/2026", "$0.50", "0.25", "12/10/2026"),
       "2026-12-08 2026-12-10 0.5 0.25"},
      {"empty charges", buy("12/08/2026", "", "", "12/10/2026"), "2026-12-08 2026-12-10 0 0"},
      {"a dash and a spreadsheet's accounting zero", buy("12/08/2026", "-", "$ -", "12/10/2026"),
       "2026-12-08 2026-12-10 0 0"},
      {"-- and $ - in other spacing", buy("12/08/2026", "--", "$" + nbsp + " -  ", "12/10/2026"),
       "2026-12-08 2026-12-10 0 0"},
      {"a commission with a minus sign that is not a hyphen",
       buy("12/08/2026",
           "\xE2\x88\x92"
           "0.50",
           "", "12/10/2026"),
       refused +
           "\"\xE2\x88\x92"
           "0.50\" in \"Commission ($)\" is not a number" +
           kResaved},
      {"fees of nan", buy("12/08/2026", "", "nan", "12/10/2026"),
       refused + "\"nan\" in \"Fees ($)\" is not a number" + kResaved},
      {"fees written as text", buy("12/08/2026", "", "n/a", "12/10/2026"),
       refused + "\"n/a\" in \"Fees ($)\" is not a number" + kResaved},
      {"a settlement date with dots", buy("12/08/2026", "", "", "10.12.2026"),
       refused + "\"10.12.2026\" in \"Settlement Date\" is not a date" + kResaved},
      {"a settlement date with a letter O", buy("12/08/2026", "", "", "2026-12-1O"),
       refused + "\"2026-12-1O\" in \"Settlement Date\" is not a date" + kResaved},
      {"a run date with dots", buy("09.12.2026", "", "", "12/10/2026"),
       refused + "\"09.12.2026\" in \"Run Date\" is not a date" + kResaved},
      {"a run date with dots, whatever the settlement date", buy("09.12.2026", "", "", "10.12.2026"),
       refused + "\"09.12.2026\" in \"Run Date\" is not a date" + kResaved},
      {"a run date with dots and no settlement date", buy("09.12.2026", "", "", ""),
       refused + "\"09.12.2026\" in \"Run Date\" is not a date" + kResaved},
      {"two-digit years with hyphens", buy("12-14-26", "", "", "12-16-26"),
       refused + "\"12-14-26\" in \"Run Date\" is not a date" + kResaved},
      {"year/month/day", buy("2026/12/08", "", "", "2026/12/10"),
       refused + "\"2026/12/08\" in \"Run Date\" is not a date" + kResaved},
      {"a row of quantity 0 with a date that does not read", buy("2026/12/08", "", "", "2026/12/10", "0"),
       refused + "\"2026/12/08\" in \"Run Date\" is not a date" + kResaved},
      {"no settlement date: no trade", buy("12/08/2026", "x", "", ""), "none"},
      {"a settlement date of --: no trade", buy("12/08/2026", "x", "", "--"), "none"},
      {"a run date of --: figures in a line that names no row", buy("--", "", "", "12/10/2026"),
       "error: csv parse error: {path}: line 2 holds figures but names no row: \"4\" in \"Quantity\"" +
           kEdited},
      {"no quantity and a run date that does not read: figures in a line that names no row",
       buy("2026/12/08", "", "", "2026/12/10", ""),
       "error: csv parse error: {path}: line 2 holds figures but names no row: \"25\" in \"Price ($)\"" +
           kEdited},
      {"no quantity: no trade", buy("12/08/2026", "", "", "12/10/2026", ""), "none"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    wendle_test::TempDir dir;
    const std::string path = dir.write("History_for_Account_X1.csv", header + c.row).string();
    std::string expected = c.outcome;
    if (const std::size_t at = expected.find("{path}"); at != std::string::npos)
      expected.replace(at, 6, path);
    // Read through the transaction reader directly, so the trade's dates and charges can be shown,
    // not only its summary.
    auto pairs = tp::read_transaction_csv_files({path});
    std::string got;
    if (!pairs) {
      got = "error: " + pairs.error().display();
    } else if (pairs->size() != 1 || (*pairs)[0].second.size() > 1) {
      got = "more than one trade";
    } else if ((*pairs)[0].second.empty()) {
      got = "none";
    } else {
      const auto& t = (*pairs)[0].second[0];
      std::ostringstream out;
      // Default stream output prints 0.5 as "0.5" and 0 as "0", matching the expected text.
      out << t.order_date << " " << t.settlement_date << " " << t.commission << " " << t.fees;
      got = out.str();
    }
    EXPECT_EQ(got, expected);
    // The cash-flow reader reads the same rows and refuses alike.
    auto flows = ap::parse_activity_csv_files({path});
    // The activity reader must refuse with the same text whenever the transaction reader does, and
    // read the file without error otherwise, even where it finds no flow.
    EXPECT_EQ(flows ? std::string("read") : "error: " + flows.error().display(),
              expected.rfind("error: ", 0) == 0 ? expected : "read");
  }
}

// A history saved as UTF-16 is refused before a row is read.
TEST(HistoryReaders, Utf16FilesAreRefused) {
  wendle_test::TempDir dir;
  // Both byte orders of the UTF-16 byte-order mark are refused alike.
  for (const std::string& bom : {std::string("\xFF\xFE"), std::string("\xFE\xFF")}) {
    const std::string path =
        dir.write("History_for_Account_X1.csv", bom + std::string("R\0u\0n\0", 6) + kHeader).string();
    // The refusal names the path and arrives before any row is read, so no trade or flow is
    // returned.
    EXPECT_EQ(read_both(path), "error: csv parse error: " + path +
                                   ": the file is UTF-16 text; save the file as UTF-8 or download it again");
  }
}

}  // namespace
