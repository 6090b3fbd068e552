// The positions CSV reader on files written by the tests.
#include "csv_import/positions_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace {

using portfolio_core::error::CoreError;
using namespace portfolio_core::csv_import::fidelity_csv;

// The nine-column header shared by most cases below. It ends in a newline, so a data row can be
// appended directly; one case strips that newline with substr so it can add a column after the
// last header.
const std::string kHeader =
    "Account Name,Symbol,Description,Quantity,Last Price,Current Value,Total Gain/Loss Dollar,"
    "Total Gain/Loss Percent,Cost Basis Total\n";

// Keeps the reader's row order, so comparing with a list checks both which rows survived and their
// order.
std::vector<std::string> symbols_of(const std::vector<FidelityRow>& rows) {
  std::vector<std::string> out;
  for (const auto& r : rows) out.push_back(r.symbol);
  return out;
}

// Each case maps file text to the symbols kept. A "---" or "----x" separator is dropped but a bare
// "--" symbol is kept. A row with no account or no symbol is dropped, and so is the disclaimer
// line. A four-cell short row is kept while a three-cell one is not. A duplicated known header
// still reads successfully but yields no rows.
TEST(PositionsReader, KeepsOnlyPositionRows) {
  struct Case {
    const char* name;
    std::string content;
    std::vector<std::string> symbols;
  };
  const Case cases[] = {
      {"bom and trimmed cells",
       "\xEF\xBB\xBF" + kHeader + " Z12345678 , AAA ,Alpha, 10 ,$5,$50,,,\n",
       {"AAA"}},
      {"separators, empties, disclaimer",
       kHeader + "Z1,AAA,A,1,,,,,\nZ1,---,,,,,,,\nZ1,----x,,,,,,,\nZ1,--,,,,,,,\n,BBB,,,,,,,\nZ1,,,,,,,,\n"
                 "\"The data and information in this spreadsheet is provided to you solely for your use\"\n",
       {"AAA", "--"}},
      {"longer rows with empty surplus cells accepted, trimmed short rows read when they name a position",
       kHeader + "Z1,AAA,A,1,$5,$5,,,$4,,\nZ1,BBB,B,1\nZ1,CCC,C\n",
       {"AAA", "BBB"}},
      {"columns in any order, others ignored",
       "Foo,Symbol,Current Value,Account Name,Quantity\nx,CCC,$5,Z2,1\n",
       {"CCC"}},
      {"header spaces trimmed, case kept",
       " Symbol ,Account Name,symbol,Quantity,Current Value\nDDD,Z3,eee,1,$5\n",
       {"DDD"}},
      {"lower-case symbol header matches",
       "symbol,Account Name,Quantity,Current Value\nAAA,Z1,1,$5\n",
       {"AAA"}},
      {"quoted cells",
       "Symbol,Account Name,Description,Quantity,Current Value\n\"FFF\",\"Z1\",\"Big, Inc\",1,$5\n",
       {"FFF"}},
      {"header only", kHeader, {}},
      {"duplicate known header", "Symbol,Account Name,Symbol,Quantity,Current Value\nAAA,Z1,BBB,1,$5\n", {}},
  };
  // Each case gets its own directory. A failed read aborts the test and prints the error's display
  // text next to the case name.
  for (const auto& c : cases) {
    wendle_test::TempDir dir;
    auto rows = read_csv_file(dir.write("p.csv", c.content).string());
    ASSERT_TRUE(rows) << c.name << ": " << rows.error().display();
    EXPECT_EQ(symbols_of(*rows), c.symbols) << c.name;
  }
}

// The layouts the brokerage's positions exports come in: the same position
// read alike from each.
TEST(PositionsReader, ReadsEveryExportLayout) {
  // Same nine cells in kHeader order, so the layouts below differ only in their header rows and
  // must all give the same six fields.
  const std::string row = "Z1,AAA,Alpha,10,$5.00,$50.00,+$10.00,+25%,$40.00\n";
  struct Case {
    const char* name;
    std::string content;
    std::string fields;  // account|symbol|quantity|last price|current value|cost basis; "" for no row
  };
  // In "both forms", extra "Last price" and "last price" columns carry $9 and $8. The $5.00 in the
  // expected text shows that the exactly spelled "Last Price" column wins over the case-folded
  // ones. In the last case, "Account name" and "ACCOUNT NAME" fold alike, so no row is read.
  const Case cases[] = {
      {"old headers", kHeader + row, "Z1|AAA|10|$5.00|$50.00|$40.00"},
      {"sentence-case headers",
       "Account number,Account name,Symbol,Description,Quantity,Last price,Current value,"
       "Total gain/loss dollar,Total gain/loss percent,Cost basis total\n"
       "X9,Z1,AAA,Alpha,10,$5.00,$50.00,+$10.00,+25%,$40.00\n",
       "Z1|AAA|10|$5.00|$50.00|$40.00"},
      {"headers with ($)",
       "Account Name,Symbol,Description,Quantity,Last Price ($),Current Value ($),Total Gain/Loss Dollar ($),"
       "Total Gain/Loss Percent,Cost Basis Total ($)\n" +
           row,
       "Z1|AAA|10|$5.00|$50.00|$40.00"},
      {"both forms of one header: the exact one is read",
       "Last price," + kHeader.substr(0, kHeader.size() - 1) + ",last price\n$9," +
           row.substr(0, row.size() - 1) + ",$8\n",
       "Z1|AAA|10|$5.00|$50.00|$40.00"},
      {"two headers alike once folded: a duplicate",
       "Account name,Symbol,ACCOUNT NAME,Quantity,Current value\nZ1,AAA,Z2,1,$5\n", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    wendle_test::TempDir dir;
    // The captured stderr is read back before any ASSERT. An early return from a failed assertion
    // would otherwise leave the capture running.
    testing::internal::CaptureStderr();
    auto rows = read_csv_file(dir.write("p.csv", c.content).string());
    const std::string warnings = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(rows) << rows.error().display();
    std::string got;
    // Fields are appended with no separator between rows. Every case expects at most one row, so
    // an empty string means no rows at all.
    for (const auto& r : *rows) {
      got += r.account_name + "|" + r.symbol + "|" + r.quantity + "|" + r.last_price + "|" + r.current_value +
             "|" + r.cost_basis_total;
    }
    EXPECT_EQ(got, c.fields);
    // Only the duplicate-header case expects no rows. Its warning names the field as `Account
    // Name`, not in either spelling found in the file.
    if (c.fields.empty()) {
      EXPECT_NE(warnings.find("duplicate field `Account Name`"), std::string::npos) << warnings;
    }
  }
}

// The reader only trims spaces and removes the CSV quotes. The money text keeps its $, comma and
// sign, so parsing numbers is left to later stages.
TEST(PositionsReader, MapsEveryFieldTrimmed) {
  wendle_test::TempDir dir;
  auto rows = read_csv_file(
      dir.write("p.csv",
                kHeader + "Z12345678,AAA, Alpha Corp ,12.5,$85.00,\"$1,062.50\",+$62.50,+6.25%, $1000 \n")
          .string());
  ASSERT_TRUE(rows);
  ASSERT_EQ(rows->size(), 1u);
  const FidelityRow& r = rows->front();
  EXPECT_EQ(r.account_name, "Z12345678");
  EXPECT_EQ(r.description, "Alpha Corp");
  EXPECT_EQ(r.quantity, "12.5");
  EXPECT_EQ(r.last_price, "$85.00");
  EXPECT_EQ(r.current_value, "$1,062.50");
  EXPECT_EQ(r.total_gain_loss_dollar, "+$62.50");
  EXPECT_EQ(r.total_gain_loss_percent, "+6.25%");
  EXPECT_EQ(r.cost_basis_total, "$1000");
}

TEST(PositionsReader, WarnsOnSkippedRecords) {
  wendle_test::TempDir dir;
  const std::string bad = dir.write("bad.csv", kHeader + "Z1,AAA,\xFF,1,,,,,\nZ1,BBB,B,1,,,,,\n").string();
  const std::string dup =
      dir.write("dup.csv", "Symbol,Account Name,Symbol,Quantity,Current Value\nAAA,Z1,BBB,1,$5\n").string();
  // Both reads share one capture. The bad file must fail without also writing a "failed to read a
  // record" warning, while the duplicate header must warn with its own path.
  testing::internal::CaptureStderr();
  auto unreadable = read_csv_file(bad);
  (void)read_csv_file(dup);
  const std::string err = testing::internal::GetCapturedStderr();
  // A record that is not text fails the file instead of being skipped.
  ASSERT_FALSE(unreadable);
  EXPECT_EQ(
      unreadable.error().display(),
      "csv parse error: " + bad + ": line 2 is not UTF-8 text; save the file as UTF-8 or download it again");
  EXPECT_EQ(err.find("failed to read a record"), std::string::npos) << err;
  EXPECT_NE(err.find("Warning: failed to parse valid-looking row in \"" + dup + "\": "), std::string::npos)
      << err;
}

// A record that is not UTF-8 text (a file re-saved in Windows-1252) or holds
// a NUL byte fails the file wherever it stands, since the import replaces
// all holdings and the record's positions would vanish with it. A UTF-8
// file, with or without a byte-order mark, reads as ever.
TEST(PositionsReader, UnreadableRecordsFailTheFile) {
  // A string of one char, because a NUL inside a string literal would end the text at that point.
  const std::string nul(1, '\0');
  const std::string not_text = ": line %d is not UTF-8 text; save the file as UTF-8 or download it again";
  const std::string nul_byte = ": line %d holds a NUL byte";
  struct Case {
    const char* name;
    std::string content;
    std::string error;  // after "csv parse error: <path>", %d the line; "" when the file reads
    int line;
    std::vector<std::string> symbols;
  };
  const Case cases[] = {
      {"Windows-1252 account name",
       kHeader + "Z1,AAA,A,1,,,,,\nCaf\xE9 Fund,BBB,B,1,,,,,\n",
       not_text,
       3,
       {}},
      {"NUL byte in a symbol", kHeader + "Z1,A" + nul + "A,A,1,,,,,\nZ1,BBB,B,1,,,,,\n", nul_byte, 2, {}},
      {"header row",
       "Account Name,Sym\xE9"
       "bol\nZ1,AAA\n",
       not_text,
       1,
       {}},
      {"NUL in the header row", "Account Name,Symbol" + nul + "\nZ1,AAA\n", nul_byte, 1, {}},
      {"a short record", kHeader + "Z1,AAA,A,1,,,,,\nZ1,\xFF\n", not_text, 3, {}},
      {"text below the table",
       kHeader + "Z1,AAA,A,1,,,,,\n\n\"Brokerage services \xA9 2024\"\n",
       not_text,
       4,
       {}},
      {"after a record over two lines",
       kHeader + "Z1,AAA,\"Alpha\nCorp\",1,,,,,\nZ1,B\x96"
                 "B,B,1,,,,,\n",
       not_text,
       4,
       {}},
      {"UTF-8 with a byte-order mark",
       "\xEF\xBB\xBF" + kHeader + "Caf\xC3\xA9 Fund,AAA,A,1,,,,,\n",
       "",
       0,
       {"AAA"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    wendle_test::TempDir dir;
    const std::string path = dir.write("p.csv", c.content).string();
    testing::internal::CaptureStderr();
    auto rows = read_csv_file(path);
    // Every case must leave stderr empty. An unreadable record fails the file with no warning as
    // well, and a UTF-8 file with a mark reads silently.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    if (c.error.empty()) {
      ASSERT_TRUE(rows) << rows.error().display();
      EXPECT_EQ(symbols_of(*rows), c.symbols);
      continue;
    }
    ASSERT_FALSE(rows);
    std::string want = c.error;
    want.replace(want.find("%d"), 2, std::to_string(c.line));
    EXPECT_EQ(rows.error().kind(), CoreError::Kind::Csv);
    EXPECT_EQ(rows.error().display(), "csv parse error: " + path + want);
    // The files given with it are no help: the call fails as a whole.
    const std::string good = dir.write("good.csv", kHeader + "Z1,CCC,C,1,,,,,\n").string();
    auto both = read_csv_files({good, path});
    ASSERT_FALSE(both);
    EXPECT_EQ(both.error().display(), rows.error().display());
  }
}

// Two downloads joined into one file, or a file re-saved, bring a byte-order
// mark into the middle of the file and the header row again: the mark is no
// part of a cell, and a row equal to the header row is passed over with a
// warning. A file saved as UTF-16 is refused.
TEST(PositionsReader, MarksAndHeaderRowsInsideTheFile) {
  // The UTF-8 byte-order mark.
  const std::string bom = "\xEF\xBB\xBF";
  struct Case {
    const char* name;
    std::string content;
    std::vector<std::string> rows;  // "account symbol" per row
    std::string warning;            // "%s" for the path
  };
  const Case cases[] = {
      {"a mark at the start of cells",
       kHeader + bom + "Z1," + bom + " AAA,A,1,,,,,\nZ1,BBB" + bom + ",B,1,,,,,\n",
       {"Z1 AAA", "Z1 BBB" + bom},
       ""},
      {"the header row again, after a mark",
       kHeader + "Z1,AAA,A,1,,,,,\n" + bom + kHeader + "Z2,BBB,B,1,,,,,\n",
       {"Z1 AAA", "Z2 BBB"},
       "Warning: \"%s\" repeats its header row at line 3; the row is passed over\n"},
      {"the header row again, written plainly",
       kHeader + "Z1,AAA,A,1,,,,,\n" + kHeader,
       {"Z1 AAA"},
       "Warning: \"%s\" repeats its header row at line 3; the row is passed over\n"},
      {"a row like the header row but for one cell",
       kHeader + "Account Name,Symbol,Description,Quantity,Last Price,Current Value,x,,\n",
       {"Account Name Symbol"},
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    wendle_test::TempDir dir;
    const std::string path = dir.write("p.csv", c.content).string();
    testing::internal::CaptureStderr();
    auto rows = read_csv_file(path);
    const std::string warnings = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(rows) << rows.error().display();
    std::vector<std::string> got;
    for (const auto& r : *rows) got.push_back(r.account_name + " " + r.symbol);
    EXPECT_EQ(got, c.rows);
    std::string expected = c.warning;
    // Placeholder %s becomes the temporary path. A case with no warning expects stderr to stay
    // empty.
    if (const std::size_t at = expected.find("%s"); at != std::string::npos) expected.replace(at, 2, path);
    EXPECT_EQ(warnings, expected);
  }

  wendle_test::TempDir dir;
  // Both UTF-16 marks are tested, little-endian then big-endian, each followed by six bytes with a
  // NUL after each letter. Both are refused with the same UTF-16 message.
  for (const std::string& mark : {std::string("\xFF\xFE"), std::string("\xFE\xFF")}) {
    const std::string path = dir.write("utf16.csv", mark + std::string("A\0c\0c\0", 6) + kHeader).string();
    auto rows = read_csv_files({path});
    ASSERT_FALSE(rows);
    EXPECT_EQ(rows.error().display(),
              "csv parse error: " + path +
                  ": the file is UTF-16 text; save the file as UTF-8 or download it again");
  }
}

// Rows come back in the order the paths are given: {b, a} yields BBB before AAA.
TEST(PositionsReader, ManyFilesAllOrNothing) {
  wendle_test::TempDir dir;
  const std::string a = dir.write("a.csv", kHeader + "Z1,AAA,A,1,,,,,\n").string();
  const std::string b = dir.write("b.csv", kHeader + "Z2,BBB,B,1,,,,,\n").string();
  const std::string empty = dir.write("empty.csv", kHeader).string();
  const std::string missing = (dir / "missing.csv").string();

  auto both = read_csv_files({b, a});
  ASSERT_TRUE(both);
  EXPECT_EQ(symbols_of(*both), (std::vector<std::string>{"BBB", "AAA"}));

  struct Case {
    std::vector<std::string> paths;
    CoreError::Kind kind;
    const char* display_prefix;
  };
  // One missing file fails the whole call as Io, even though a.csv reads. Two header-only files
  // fail as Csv, although a single header-only file reads to no rows in KeepsOnlyPositionRows. An
  // empty list fails as MissingCsvFiles.
  const Case cases[] = {
      {{a, missing}, CoreError::Kind::Io, "i/o error: "},
      {{empty, empty}, CoreError::Kind::Csv, "csv parse error: "},
      {{}, CoreError::Kind::MissingCsvFiles, "no csv files found in directory"},
  };
  for (const auto& c : cases) {
    auto rows = read_csv_files(c.paths);
    ASSERT_FALSE(rows);
    EXPECT_EQ(rows.error().kind(), c.kind);
    // Only the prefix is compared, since the rest of the display text holds the path or other
    // detail; rfind from position 0 finding the prefix returns 0.
    EXPECT_EQ(rows.error().display().rfind(c.display_prefix, 0), 0u) << rows.error().display();
  }
}

}  // namespace
