// The positions CSV reader on files written by the tests.
#include "csv_import/positions_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace {

using portfolio_core::error::CoreError;
using namespace portfolio_core::csv_import::fidelity_csv;

const std::string kHeader =
    "Account Name,Symbol,Description,Quantity,Last Price,Current Value,Total Gain/Loss Dollar,"
    "Total Gain/Loss Percent,Cost Basis Total\n";

std::vector<std::string> symbols_of(const std::vector<FidelityRow>& rows) {
  std::vector<std::string> out;
  for (const auto& r : rows) out.push_back(r.symbol);
  return out;
}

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
      {"longer rows accepted, shorter dropped",
       kHeader + "Z1,AAA,A,1,,,,,,extra,more\nZ1,BBB,B,1,,,,\n",
       {"AAA"}},
      {"columns in any order, others ignored", "Foo,Symbol,Account Name\nx,CCC,Z2\n", {"CCC"}},
      {"header spaces trimmed, case kept", " Symbol ,Account Name,symbol\nDDD,Z3,eee\n", {"DDD"}},
      {"no account column", "Symbol,Description\nAAA,A\n", {}},
      {"lower-case symbol header matches", "symbol,Account Name\nAAA,Z1\n", {"AAA"}},
      {"quoted cells", "Symbol,Account Name,Description\n\"FFF\",\"Z1\",\"Big, Inc\"\n", {"FFF"}},
      {"header only", kHeader, {}},
      {"empty file", "", {}},
      {"invalid utf-8 record skipped", kHeader + "Z1,AAA,\xFF\xFE,1,,,,,\nZ1,BBB,B,1,,,,,\n", {"BBB"}},
      {"duplicate known header", "Symbol,Account Name,Symbol\nAAA,Z1,BBB\n", {}},
  };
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
  const std::string row = "Z1,AAA,Alpha,10,$5.00,$50.00,+$10.00,+25%,$40.00\n";
  struct Case {
    const char* name;
    std::string content;
    std::string fields;  // account|symbol|quantity|last price|current value|cost basis; "" for no row
  };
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
      {"two headers alike once folded: a duplicate", "Account name,Symbol,ACCOUNT NAME\nZ1,AAA,Z2\n", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    wendle_test::TempDir dir;
    testing::internal::CaptureStderr();
    auto rows = read_csv_file(dir.write("p.csv", c.content).string());
    const std::string warnings = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(rows) << rows.error().display();
    std::string got;
    for (const auto& r : *rows) {
      got += r.account_name + "|" + r.symbol + "|" + r.quantity + "|" + r.last_price + "|" + r.current_value +
             "|" + r.cost_basis_total;
    }
    EXPECT_EQ(got, c.fields);
    if (c.fields.empty()) {
      EXPECT_NE(warnings.find("duplicate field `Account Name`"), std::string::npos) << warnings;
    }
  }
}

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
  const std::string dup = dir.write("dup.csv", "Symbol,Account Name,Symbol\nAAA,Z1,BBB\n").string();
  testing::internal::CaptureStderr();
  (void)read_csv_file(bad);
  (void)read_csv_file(dup);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("Warning: failed to read a record in \"" + bad + "\": "), std::string::npos) << err;
  EXPECT_NE(err.find("Warning: failed to parse valid-looking row in \"" + dup + "\": "), std::string::npos)
      << err;
}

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
  const Case cases[] = {
      {{a, missing}, CoreError::Kind::Io, "i/o error: "},
      {{empty, empty}, CoreError::Kind::MissingCsvFiles, "no csv files found in directory"},
      {{}, CoreError::Kind::MissingCsvFiles, "no csv files found in directory"},
  };
  for (const auto& c : cases) {
    auto rows = read_csv_files(c.paths);
    ASSERT_FALSE(rows);
    EXPECT_EQ(rows.error().kind(), c.kind);
    EXPECT_EQ(rows.error().display().rfind(c.display_prefix, 0), 0u) << rows.error().display();
  }
}

}  // namespace
