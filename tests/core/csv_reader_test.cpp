/*
 * Drives CsvReader and the text helpers through table-driven cases, most of them via read_all,
 * which drains a reader into its header row, its accepted records and the text of each refused
 * record. The same input is run under the Positions, History and Lookup profiles to show where
 * they differ on trimming, record length and bad bytes. Column lookup is checked both by exact
 * header text (column) and by folded text (matching_column, find_header_row). File cases go
 * through CsvReader::open against a temporary directory, checking error kinds and display text.
 */
#include "csv_import/csv_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "util/text.h"

namespace {

using portfolio_core::csv_import::Column;
using portfolio_core::csv_import::CsvProfile;
using portfolio_core::csv_import::CsvReader;
using portfolio_core::csv_import::CsvRecord;
using Rows = std::vector<std::vector<std::string>>;

// Reads everything: the records returned, and "!" + error text for refused ones.
struct ReadAll {
  std::vector<std::string> headers;
  Rows rows;
  // Holds the text of each record that next() refused; reading goes on past a refusal, so later
  // good records still reach rows.
  std::vector<std::string> errors;
};

// Uses EXPECT rather than ASSERT, so a reader that cannot be built fails the test and returns
// empty headers, rows and errors, against which the case's own comparisons then also fail.
ReadAll read_all(const std::string& text, CsvProfile profile) {
  ReadAll out;
  auto reader = CsvReader::from_text(text, profile);
  EXPECT_TRUE(reader) << reader.error().display();
  if (!reader) return out;
  out.headers = reader->headers();
  CsvRecord record;
  // The cap of 100 calls only matters if next() never reports the end; every input here has far
  // fewer records.
  for (int guard = 0; guard < 100; ++guard) {
    auto next = reader->next(record);
    // An error refuses just that record: its text is kept and the loop asks for the next one.
    if (!next) {
      out.errors.push_back(next.error().text());
      continue;
    }
    // A successful false means the input is used up; only a successful true leaves a fresh record
    // in record.
    if (!*next) break;
    out.rows.push_back(record.fields);
  }
  return out;
}

TEST(CsvReader, TokenizesQuotingLineBreaksAndBom) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::string> headers;
    Rows rows;
  };
  // All cases use Lookup, the strictest profile below, and stay valid UTF-8 with matching field
  // counts, so no errors are allowed. For example "a,b\r\n1,2\r3,4" shows that CRLF and a lone CR
  // each end a record, and "\"x\"yz" shows that text after a closing quote is appended to the
  // field. Empty input gives no header row rather than an error.
  const Case cases[] = {
      {"plain", "a,b\n1,2\n", {"a", "b"}, {{"1", "2"}}},
      {"crlf and lone cr", "a,b\r\n1,2\r3,4", {"a", "b"}, {{"1", "2"}, {"3", "4"}}},
      {"bom skipped",
       "\xEF\xBB\xBF"
       "a,b\n1,2\n",
       {"a", "b"},
       {{"1", "2"}}},
      {"bom only at start", "a,b\n\xEF\xBB\xBFx,2\n", {"a", "b"}, {{"\xEF\xBB\xBFx", "2"}}},
      {"quoted separators and newline", "a,b\n\"1,5\",\"x\ny\"\n", {"a", "b"}, {{"1,5", "x\ny"}}},
      {"doubled quote", "a\n\"say \"\"hi\"\"\"\n", {"a"}, {{"say \"hi\""}}},
      {"text after closing quote kept", "a,b\n\"x\"yz,2\n", {"a", "b"}, {{"xyz", "2"}}},
      {"quote inside unquoted field", "a,b\nx\"y,2\n", {"a", "b"}, {{"x\"y", "2"}}},
      {"eof inside quotes ends field", "a,b\n1,\"open", {"a", "b"}, {{"1", "open"}}},
      {"empty lines skipped", "\n\na,b\n\n1,2\n\r\n3,4\n\n", {"a", "b"}, {{"1", "2"}, {"3", "4"}}},
      {"empty fields", "a,b,c\n,,\n", {"a", "b", "c"}, {{"", "", ""}}},
      {"empty input", "", {}, {}},
  };
  for (const auto& c : cases) {
    const auto got = read_all(c.text, CsvProfile::Lookup);
    EXPECT_EQ(got.headers, c.headers) << c.name;
    EXPECT_EQ(got.rows, c.rows) << c.name;
    EXPECT_TRUE(got.errors.empty()) << c.name;
  }
}

TEST(CsvReader, ProfilesTrimAndTreatLengthsAndBadBytesDifferently) {
  // Header " a ", a short row, a long row, a row with invalid UTF-8, a good row.
  const std::string text =
      " a ,b\n"
      "\xC2\xA0x ,\" y\"\n"
      "only\n"
      "1,2,3\n"
      "\xFF,2\n"
      "p,q\n";
  struct Case {
    CsvProfile profile;
    std::vector<std::string> headers;
    Rows rows;
    std::size_t errors;
  };
  // Positions and History trim header and cells and accept the short and the long record.
  // Positions refuses the record that is not valid UTF-8 with an error, while History drops it
  // without one. Lookup keeps every cell as written, spaces included, and refuses the short, long
  // and invalid records, giving three errors.
  const Case cases[] = {
      {CsvProfile::Positions, {"a", "b"}, {{"x", "y"}, {"only"}, {"1", "2", "3"}, {"p", "q"}}, 1},
      {CsvProfile::History, {"a", "b"}, {{"x", "y"}, {"only"}, {"1", "2", "3"}, {"p", "q"}}, 0},
      {CsvProfile::Lookup, {" a ", "b"}, {{"\xC2\xA0x ", " y"}, {"p", "q"}}, 3},
  };
  for (const auto& c : cases) {
    const auto got = read_all(text, c.profile);
    EXPECT_EQ(got.headers, c.headers) << static_cast<int>(c.profile);
    EXPECT_EQ(got.rows, c.rows) << static_cast<int>(c.profile);
    EXPECT_EQ(got.errors.size(), c.errors) << static_cast<int>(c.profile);
  }
  // The refusals name the record and its line.
  const auto strict = read_all(text, CsvProfile::Lookup);
  ASSERT_EQ(strict.errors.size(), 3u);
  EXPECT_EQ(strict.errors[0], "record 2 (line 3) has 1 fields, but the header row has 2");
  // The record that is not valid UTF-8 keeps its number 4 although records 2 and 3 were refused;
  // errors[1], for the long record, is not checked here.
  EXPECT_EQ(strict.errors[2], "invalid UTF-8 in record 4 (line 5)");
}

TEST(CsvReader, FindsColumnsByExactHeader) {
  // Positions trims headers before column() compares them exactly, so " Symbol " becomes a second
  // "Symbol" and makes it Duplicate, while "symbol" differs in case and stays unique at index 2.
  auto reader = CsvReader::from_text("Symbol, Symbol ,symbol,Qty,Qty\n", CsvProfile::Positions);
  ASSERT_TRUE(reader);
  EXPECT_EQ(reader->column("Symbol").state, Column::State::Duplicate);
  EXPECT_EQ(reader->column("symbol").index, 2u);
  EXPECT_EQ(reader->column("Qty").state, Column::State::Duplicate);
  EXPECT_EQ(reader->column("Price").state, Column::State::Missing);

  CsvRecord short_record{{"AAA"}, 2, 1};
  // The record has a single field, yet the column's index is 2: cell() then gives an empty string
  // instead of failing.
  EXPECT_EQ(portfolio_core::csv_import::cell(short_record, reader->column("symbol")), "");
}

TEST(CsvReader, MatchesHeadersAcrossLayouts) {
  using portfolio_core::csv_import::fold_header;
  // Folding trims, lower-cases ASCII letters and drops a trailing " ($)", so " Price ($) " and
  // "Price" fold to the same "price".
  EXPECT_EQ(fold_header(" Price ($) "), "price");
  EXPECT_EQ(fold_header("Account Name"), "account name");
  EXPECT_EQ(fold_header("Price($)"), "price($)");        // only " ($)" is removed
  EXPECT_EQ(fold_header("\xC3\x89tat"), "\xC3\x89tat");  // ASCII letters only

  struct Case {
    const char* headers;
    const char* field;
    Column::State state;
    std::size_t index;
  };
  // matching_column prefers exact header text and only compares folded forms when no header is
  // exact. Two candidates at the same level make the result Duplicate, as with "Price,PRICE".
  // There are no partial matches: "Exchange Quantity" does not match "Quantity", and "Account"
  // does not match "Account Number".
  const Case cases[] = {
      {"Price,Quantity", "Price ($)", Column::State::Unique, 0},
      {"Quantity,price ($)", "Price ($)", Column::State::Unique, 1},
      {"Price,Price ($)", "Price ($)", Column::State::Unique, 1},  // exact wins
      {"Price ($),Price ($),Price", "Price ($)", Column::State::Duplicate, 0},
      {"Price,PRICE", "Price ($)", Column::State::Duplicate, 0},
      {"Account name,Account number", "Account Name", Column::State::Unique, 0},
      {"Exchange Quantity,Quantity", "Quantity", Column::State::Unique, 1},
      {"Account", "Account Number", Column::State::Missing, 0},
  };
  for (const auto& c : cases) {
    auto reader = CsvReader::from_text(std::string(c.headers) + "\n", CsvProfile::Positions);
    ASSERT_TRUE(reader);
    const Column got = reader->matching_column(c.field);
    EXPECT_EQ(got.state, c.state) << c.headers << " / " << c.field;
    // A column that is not Unique carries no index worth checking.
    if (c.state == Column::State::Unique) {
      EXPECT_EQ(got.index, c.index) << c.headers << " / " << c.field;
    }
  }

  // The header row holding a field, passing over what stands above it; the
  // History profile judges the text of the record it settles on.
  struct Find {
    const char* text;
    bool found;
    std::vector<std::string> headers;
    Rows rows;
  };
  // The second case passes over a title line, a blank line and a line that is not valid UTF-8,
  // then takes the trimmed " run date " as a folded match for "Run Date".
  const Find finds[] = {
      {"Run Date,X\n1,2\n", true, {"Run Date", "X"}, {{"1", "2"}}},
      {"Brokerage\n\n\xFF\n run date ,X\n1,2\n", true, {"run date", "X"}, {{"1", "2"}}},
      // None names it: the first record stays the header row.
      {"a,b\n1,2\n", false, {"a", "b"}, {{"1", "2"}}},
  };
  for (const auto& f : finds) {
    auto reader = CsvReader::from_text(f.text, CsvProfile::History);
    ASSERT_TRUE(reader);
    // The result is ok whether or not the field was found; its value tells which, and the reader's
    // headers and later records follow from the row it settled on.
    auto found = reader->find_header_row("Run Date");
    ASSERT_TRUE(found) << f.text;
    EXPECT_EQ(*found, f.found) << f.text;
    EXPECT_EQ(reader->headers(), f.headers) << f.text;
    Rows rows;
    CsvRecord record;
    // Stops at the end of input or at the first refused record.
    for (auto next = reader->next(record); next && *next; next = reader->next(record))
      rows.push_back(record.fields);
    EXPECT_EQ(rows, f.rows) << f.text;
  }
  // A NUL byte in the header row fails find_header_row outright, with the line named in the error.
  auto bad = CsvReader::from_text(std::string("Run Date,") + '\0' + "x\n1,2\n", CsvProfile::History);
  ASSERT_TRUE(bad);
  auto refused = bad->find_header_row("Run Date");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().display(), "csv parse error: a NUL byte in the header row (line 1)");
}

TEST(CsvReader, FileErrors) {
  wendle_test::TempDir dir;
  auto missing = CsvReader::open(dir / "none.csv", CsvProfile::History);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind(), portfolio_core::error::CoreError::Kind::Io);
  // The text carries the operating system's own message and error number.
  EXPECT_EQ(missing.error().display(), "i/o error: No such file or directory (os error 2)");

  auto bad_header = CsvReader::open(dir.write("h.csv", "a,\xC3\x28\n1,2\n"), CsvProfile::Positions);
  ASSERT_FALSE(bad_header);
  EXPECT_EQ(bad_header.error().kind(), portfolio_core::error::CoreError::Kind::Csv);

  // No more is read than the size the file had when it was opened: a file
  // that claims no bytes, as the kernel's own files do, reads as empty.
  auto claims_nothing = CsvReader::open("/proc/self/status", CsvProfile::Lookup);
  ASSERT_TRUE(claims_nothing) << claims_nothing.error().display();
  EXPECT_TRUE(claims_nothing->headers().empty());

  // A file with a single column and a single record, read after opening.
  auto ok = CsvReader::open(dir.write("ok.csv", "a\n1\n"), CsvProfile::History);
  ASSERT_TRUE(ok);
  CsvRecord record;
  ASSERT_TRUE(ok->next(record));
  EXPECT_EQ(record.fields, std::vector<std::string>{"1"});
}

TEST(TextHelpers, TrimAndCaseMapping) {
  namespace util = portfolio_core::util;
  struct TrimCase {
    std::string in, out;
  };
  // trim strips ASCII white space and leaves bytes it does not treat as white space in place,
  // including a lone invalid byte. An all-space string trims to empty.
  const TrimCase trims[] = {
      {"  abc\t\r\n", "abc"},
      {"\xC2\xA0"
       "ABC\xE3\x80\x80\xEF\xBB\xBF",
       "ABC\xE3\x80\x80\xEF\xBB\xBF"},  // NBSP, U+3000, U+FEFF stays
      {"\xE2\x80\x8B"
       "x",
       "\xE2\x80\x8B"
       "x"},  // U+200B is not white space
      {" \xFF ", "\xFF"},
      {"   ", ""},
  };
  for (const auto& c : trims) EXPECT_EQ(util::trim(c.in), c.out) << c.in;

  EXPECT_EQ(util::to_upper("brk.b"), "BRK.B");
  // Case mapping goes past ASCII and can change length: the two-byte letter in this word becomes
  // "SS".
  EXPECT_EQ(util::to_upper("stra\xC3\x9F"
                           "e"),
            "STRASSE");
  // The three-byte letter here lower-cases to a plain "k".
  EXPECT_EQ(util::to_lower("MONEY MAR\xE2\x84\xAA"
                           "ET"),
            "money market");
  // Letters outside ASCII count as alphabetic, while a single digit makes the whole check fail.
  EXPECT_TRUE(util::is_all_alphabetic("ab\xC3\xA9"));
  EXPECT_FALSE(util::is_all_alphabetic("ab1"));
  EXPECT_FALSE(util::is_valid_utf8("\xC0\xAF"));      // overlong
  EXPECT_FALSE(util::is_valid_utf8("\xED\xA0\x80"));  // surrogate
  EXPECT_TRUE(util::is_valid_utf8("\xF0\x9F\x98\x80"));
}

}  // namespace
