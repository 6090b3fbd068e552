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
      {"lower-case symbol header", "symbol,Account Name\nAAA,Z1\n", {}},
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
