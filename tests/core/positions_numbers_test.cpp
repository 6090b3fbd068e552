// The number grammars of the positions import: the plain decimal number, the
// money cell, the quantity and percent cells, and fixed-point number text.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "csv_import/aggregated_holding.h"
#include "csv_import/cleaner.h"
#include "util/decimal.h"

namespace {

using portfolio_core::csv_import::cleaner::parse_currency;
using portfolio_core::csv_import::fidelity_csv::FidelityRow;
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

TEST(ParseCurrency, StripsDollarsAndCommasOnly) {
  const NumberCase cases[] = {
      {"  $1,234.56 ", 1234.56}, {"-$12.00", -12.0},      {"+$5", 5.0},
      {"1e3", 1000.0},           {"$1,,0", 10.0},         {"nan", kNaN},
      {"", std::nullopt},        {"   ", std::nullopt},   {"$", std::nullopt},
      {"--", std::nullopt},      {"n/a", std::nullopt},   {"(1,234.00)", std::nullopt},
      {"$ 1,000", std::nullopt}, {"12.5%", std::nullopt}, {"USD 5", std::nullopt},
  };
  for (const auto& c : cases) expect_same(parse_currency(c.input), c.expected, c.input);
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
      {"AAA", "1,234", "", "$1.00", "++4%%", 0.0, 1.0, 4.0},  // quantity has no thousands separator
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
