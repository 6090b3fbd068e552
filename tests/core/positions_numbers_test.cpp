// The number grammars of the positions import: the plain decimal number, the
// money and quantity cells (and the refusal of a file with one that does not
// read), the percent cell, and fixed-point number text.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "csv_import/aggregated_holding.h"
#include "csv_import/importer.h"
#include "support/temp_dir.h"
#include "util/decimal.h"

namespace {

using portfolio_core::csv_import::fidelity_csv::FidelityRow;
using portfolio_core::csv_import::fidelity_csv::read_position_number;
using portfolio_core::csv_import::importer::AggregatedHolding;
using portfolio_core::util::format_fixed;
using portfolio_core::util::parse_decimal;

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// NaN equals NaN here.
void expect_same(const std::optional<double>& got, const std::optional<double>& want,
                 const std::string& input) {
  ASSERT_EQ(got.has_value(), want.has_value()) << "input '" << input << "'";
  if (!want) return;
  if (std::isnan(*want)) {
    EXPECT_TRUE(std::isnan(*got)) << input;
  } else {
    EXPECT_EQ(*got, *want) << "input '" << input << "'";
  }
}

struct NumberCase {
  const char* input;
  std::optional<double> expected;
};

TEST(PlainDecimal, FollowsTheGrammarExactly) {
  const NumberCase cases[] = {
      {"12.5", 12.5},
      {"-3", -3.0},
      {"+.5", 0.5},
      {"5.", 5.0},
      {"1.e5", 1e5},
      {".5e-3", 5e-4},
      {"00.1", 0.1},
      {"1E3", 1000.0},
      {"inf", kInf},
      {"-Infinity", -kInf},
      {"NAN", kNaN},
      {"1e400", kInf},
      {"-1e400", -kInf},
      {"1e-400", 0.0},
      {"0.000123e-400", 0.0},
      {"", std::nullopt},
      {".", std::nullopt},
      {"1e", std::nullopt},
      {"1e+", std::nullopt},
      {"+-1", std::nullopt},
      {"1..2", std::nullopt},
      {"1e5.5", std::nullopt},
      {" 1", std::nullopt},
      {"1 ", std::nullopt},
      {"0x10", std::nullopt},
      {"infinit", std::nullopt},
      {"nan(1)", std::nullopt},
      {"1,234", std::nullopt},
      {"1_000", std::nullopt},
  };
  for (const auto& c : cases) expect_same(parse_decimal(c.input), c.expected, c.input);
}

// The brokerage's number rule, as the positions reader reads its money and
// quantity cells: a cell without a digit holds no value; one with a digit
// reads, or is unreadable (and fails the file).
TEST(PositionNumber, ReadsTheBrokeragesFormsAndNamesTheRest) {
  struct Case {
    const char* input;
    std::optional<double> expected;
    bool unreadable;
  };
  const Case cases[] = {
      {"  $1,234.56 ", 1234.56, false},
      {"-$12.00", -12.0, false},
      {"+$5", 5.0, false},
      {"1e3", 1000.0, false},
      {"(1,234.00)", -1234.0, false},
      {"($500.00)", -500.0, false},
      {"$-200.00", -200.0, false},  // a pending-activity line
      {"$+5", 5.0, false},
      {"1,000", 1000.0, false},
      {"1,234,567.5", 1234567.5, false},
      {"", std::nullopt, false},
      {"   ", std::nullopt, false},
      {"$", std::nullopt, false},
      {"--", std::nullopt, false},
      {"n/a", std::nullopt, false},
      {"nan", std::nullopt, false},
      {"-inf", std::nullopt, false},
      {"$ -", std::nullopt, false},
      {"$1,,0", std::nullopt, true},
      {"$ 1,000", std::nullopt, true},
      {"12.5%", std::nullopt, true},
      {"USD 5", std::nullopt, true},
      {"1.000,00", std::nullopt, true},
      {"-500,00", std::nullopt, true},
      {"100,00", std::nullopt, true},
      {"1,00", std::nullopt, true},
      {"-$-5", std::nullopt, true},
      {"($-5)", std::nullopt, true},
      {"\xE2\x88\x92"
       "0.50",
       std::nullopt, true},  // U+2212 MINUS SIGN
      {"1e400", std::nullopt, true},
  };
  for (const auto& c : cases) {
    const auto got = read_position_number(c.input);
    expect_same(got.value, c.expected, c.input);
    EXPECT_EQ(got.unreadable, c.unreadable) << "input '" << c.input << "'";
  }
}

FidelityRow row_of(const std::string& symbol, const std::string& quantity, const std::string& value,
                   const std::string& last_price, const std::string& percent) {
  FidelityRow row;
  row.account_name = "Z12345678";
  row.symbol = symbol;
  row.quantity = quantity;
  row.current_value = value;
  row.last_price = last_price;
  row.total_gain_loss_percent = percent;
  return row;
}

TEST(AggregatedHoldingUpdate, ParsesEachCellByItsOwnRule) {
  struct Case {
    const char* symbol;
    const char* quantity;
    const char* value;
    const char* last_price;
    const char* percent;
    double quantity_out;
    std::optional<double> price_out;
    std::optional<double> percent_out;
  };
  const Case cases[] = {
      {"AAA", "10", "$500.00", "$50.00", "+12.34%", 10.0, 50.0, 12.34},
      {"AAA", " 2.5 ", "", "", "-3.5%", 2.5, std::nullopt, -3.5},
      {"AAA", "1,234", "", "$1.00", "++4%%", 1234.0, 1.0, 4.0},  // a thousands separator in a quantity
      {"AAA", "n/a", "", "", "--", 0.0, std::nullopt, std::nullopt},
      {"AAA", "", "", "", "+ 7 %", 0.0, std::nullopt, 7.0},
      {"MMKT**", "99", "$1,234.56", "$9.00", "", 1234.56, 1.0, std::nullopt},  // cash counts dollars at 1.0
      {"MMKT**", "99", "n/a", "", "", 0.0, 1.0, std::nullopt},
      {"**", "", "$3", "", "", 3.0, 1.0, std::nullopt},
      {"*", "4", "", "", "", 4.0, std::nullopt, std::nullopt},  // one star is no cash line
  };
  for (const auto& c : cases) {
    AggregatedHolding h;
    h.update(row_of(c.symbol, c.quantity, c.value, c.last_price, c.percent));
    EXPECT_EQ(h.quantity, c.quantity_out) << c.symbol << " " << c.quantity;
    expect_same(h.last_price, c.price_out, std::string(c.symbol) + " price");
    expect_same(h.gain_loss_percent, c.percent_out, std::string("percent ") + c.percent);
  }
}

TEST(AggregatedHoldingUpdate, SumsMoneyAndKeepsFirstPriceAndPercent) {
  AggregatedHolding h;
  h.update(row_of("AAA", "1", "$10", "", "--"));
  h.update(row_of("AAA", "2", "n/a", "$7", "+1%"));
  h.update(row_of("AAA", "3", "$5", "$8", "+2%"));
  EXPECT_EQ(h.quantity, 6.0);
  expect_same(h.current_value, 15.0, "value");
  expect_same(h.last_price, 7.0, "a later row fills an absent price");
  expect_same(h.gain_loss_percent, 1.0, "a later row fills an absent percent");
  expect_same(h.cost_basis, std::nullopt, "no cost cell parsed");
}

// What the import makes of one positions row: "quantity price value cost
// gain" of its holding ("-" for none), or the reader's refusal.
std::string read_one_row(const std::string& header, const std::string& row) {
  wendle_test::TempDir dir;
  const std::string path = dir.write("positions.csv", header + row + "\n").string();
  auto rows = portfolio_core::csv_import::fidelity_csv::read_csv_file(path);
  if (!rows) return "error: " + rows.error().display();
  std::vector<std::pair<std::string, std::string>> descriptions;
  const auto aggregate = portfolio_core::csv_import::importer::aggregate_rows(*rows, descriptions);
  if (aggregate.size() != 1) return "rows: " + std::to_string(aggregate.size());
  const AggregatedHolding& h = aggregate.entries().front().holding;
  const auto text = [](std::optional<double> v) {
    if (!v) return std::string("-");
    std::ostringstream out;
    out << *v;
    return out.str();
  };
  return text(h.quantity) + " " + text(h.last_price) + " " + text(h.current_value) + " " +
         text(h.cost_basis) + " " + text(h.gain_loss_dollar);
}

// The positions reader reads its money and quantity cells by the rule of the
// history readers; a cell with a digit that does not read (a spreadsheet's
// European re-save) fails the file, naming the line, the cell and the column
// as the file's header names it.
TEST(PositionsReader, NumberCellsReadOrFailTheFile) {
  const std::string header =
      "Account Name,Symbol,Description,Quantity,Last Price,Current Value,Cost Basis Total,"
      "Total Gain/Loss Dollar ($)\n";
  const std::string refused = "error: csv parse error: {path}: line 2: ";
  const std::string hint =
      ". If a spreadsheet opened and saved this file, import the file as it was downloaded.";
  struct Case {
    const char* name;
    std::string row;
    std::string outcome;  // {path}: the file's path
  };
  const Case cases[] = {
      // 1,000 shares at $1.00 are worth $1,000.00; cost $900.00, gain $100.00.
      {"a quantity with a thousands separator",
       "Z1,QAAA,Q ALPHA,\"1,000\",$1.00,\"$1,000.00\",$900.00,+$100.00", "1000 1 1000 900 100"},
      // A cash line counts its dollars as its quantity, at a price of 1.
      {"a negative cash balance in parentheses", "Z1,CORE**,CASH,,,($500.00),,", "-500 1 -500 - -"},
      {"a pending-activity line, its sign after the $", "Z1,Pending Activity,,,,$-200.00,,", "0 - -200 - -"},
      // 10 at $5.00 = $50.00 against a cost of $170.00: 50 - 170 = -120.
      {"a loss written -$", "Z1,QBBB,B,10,$5.00,$50.00,$170.00,-$120.00", "10 5 50 170 -120"},
      {"-- in every number cell", "Z1,QCCC,C,--,--,--,--,--", "0 - - - -"},
      {"n/a and empty cells", "Z1,QCCC,C,n/a,,n/a,,", "0 - - - -"},
      {"a European value", "Z1,QAAA,Q ALPHA,1000,1.00,\"1.000,00\",900.00,100.00",
       refused + "\"1.000,00\" in \"Current Value\" is not a number" + hint},
      {"a European cash balance", "Z1,CORE**,CASH,,,\"-500,00\",,",
       refused + "\"-500,00\" in \"Current Value\" is not a number" + hint},
      {"a European gain, named as the header names it", "Z1,QAAA,Q ALPHA,1000,1.00,1000.00,900.00,\"100,00\"",
       refused + "\"100,00\" in \"Total Gain/Loss Dollar ($)\" is not a number" + hint},
      {"a European price", "Z1,QAAA,Q ALPHA,1000,\"1,00\",1000.00,,",
       refused + "\"1,00\" in \"Last Price\" is not a number" + hint},
      {"a European quantity", "Z1,QAAA,Q ALPHA,\"1,5\",1.00,1.50,,",
       refused + "\"1,5\" in \"Quantity\" is not a number" + hint},
      {"a separator row is no position: its cells are not read", "Z1,---,,\"1.000,00\",,,,", "rows: 0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string got = read_one_row(header, c.row);
    // The temporary path stands as {path}.
    if (const std::size_t at = got.find("csv parse error: "); at != std::string::npos) {
      const std::size_t start = at + 17;
      got.replace(start, got.find(": line ", start) - start, "{path}");
    }
    EXPECT_EQ(got, c.outcome);
  }
}

TEST(FormatFixed, RoundsTheExactValueTiesToEven) {
  struct Case {
    double value;
    int decimals;
    const char* expected;
  };
  const Case cases[] = {
      {0.125, 2, "0.12"},     {2.675, 2, "2.67"}, {0.005, 2, "0.01"},   {1e3, 2, "1000.00"},
      {-5000, 2, "-5000.00"}, {-0.0, 2, "-0.00"}, {-0.001, 2, "-0.00"}, {12.5, 3, "12.500"},
      {kNaN, 2, "NaN"},       {kInf, 2, "inf"},   {-kInf, 2, "-inf"},
  };
  for (const auto& c : cases) EXPECT_EQ(format_fixed(c.value, c.decimals), c.expected) << c.value;
}

// The text is to_chars' own, also where a short way of writing it is taken:
// halves in the last place, values near the largest, negative zero and
// values too small to show, and numbers of every size and bit pattern.
TEST(FormatFixed, WritesWhatToCharsWrites) {
  auto to_chars_text = [](double value, int decimals) {
    char buffer[400];
    auto [end, error] =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    EXPECT_EQ(error, std::errc());
    return std::string(buffer, end);
  };
  std::vector<double> values = {0.0,
                                -0.0,
                                0.125,
                                -0.125,
                                0.375,
                                2.675,
                                1.005,
                                0.5,
                                1.5,
                                2.5,
                                -2.5,
                                0.0005,
                                0.00015,
                                99.995,
                                9.9995,
                                1e-300,
                                5e-324,
                                1e13,
                                1e15,
                                1e17,
                                -1e17,
                                9.99e17,
                                1e18,
                                1e19,
                                1e300,
                                0.045,
                                1.0 / 3,
                                0.0625,
                                0.03125,
                                123456789012.345,
                                999999999999999.9,
                                4503599627370495.5};
  for (int64_t i = -20000; i <= 20000; ++i) {
    values.push_back(static_cast<double>(i) / 8);     // halves of cents and of mills
    values.push_back(static_cast<double>(i) / 200);   // halves of cents
    values.push_back(static_cast<double>(i) / 2000);  // halves of mills
    values.push_back(static_cast<double>(i) * 1234.5678);
  }
  uint64_t bits = 0x9e3779b97f4a7c15ULL;
  for (int i = 0; i < 40000; ++i) {
    bits ^= bits << 13;
    bits ^= bits >> 7;
    bits ^= bits << 17;
    double value;
    std::memcpy(&value, &bits, sizeof value);
    if (std::isfinite(value)) values.push_back(value);
    values.push_back(std::ldexp(static_cast<double>(bits >> 11), -static_cast<int>(bits % 64)));
  }
  int differing = 0;
  for (double value : values)
    for (int decimals = 0; decimals <= 5; ++decimals)
      if (format_fixed(value, decimals) != to_chars_text(value, decimals) && ++differing <= 5)
        ADD_FAILURE() << std::hexfloat << value << " with " << decimals
                      << " decimals: " << format_fixed(value, decimals) << " against "
                      << to_chars_text(value, decimals);
  EXPECT_EQ(differing, 0);
}

}  // namespace
