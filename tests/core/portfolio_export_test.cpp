// The portfolio export and the sleeve listing, checked as the JSON they write.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "export/portfolio.h"
#include "export/sleeves.h"
#include "portfolio_test_db.h"

namespace {

using namespace portfolio_core::exports;

// Runs the export and returns its JSON text. On failure it records the error and returns an empty
// string, so a failed export shows both the message and a mismatch.
std::string exported_json(wendle_test::PortfolioTestDb& db) {
  auto list = portfolio::export_portfolio(db.conn());
  EXPECT_TRUE(list) << (list ? "" : list.error().display());
  return list ? portfolio::to_json_text(*list).text : "";
}

TEST(PortfolioExport, WritesTheExactRecord) {
  wendle_test::PortfolioTestDb db;
  db.exec(
      "INSERT INTO symbols (symbol, description, category) VALUES ('AAA', 'Alpha Corp', 'Equity');"
      "INSERT INTO holdings (symbol, account_name, quantity, cost_basis, current_value, last_price, "
      "total_gain_loss_dollars, total_gain_loss_percent) VALUES ('AAA', 'Z12345678', 12.5, 1000, 1062.5, 85, "
      "62.5, "
      "6.25);"
      "INSERT INTO market_data (symbol, current_price, trailing_yield) VALUES ('AAA', 85, 2.0)");
  // Derived fields follow from the seeded row: purchasePrice is cost over quantity, 1000 / 12.5 =
  // $80.00, and estimatedAnnualIncome_low is the value times the 2% trailing yield, 1062.5 × 0.02
  // = 21.25. Numbers print as doubles (1000.0), while the row texts carry their own sign and
  // currency formatting.
  EXPECT_EQ(
      exported_json(db),
      "[{\"symbol\":\"AAA\",\"description\":\"Alpha Corp\",\"category\":\"Equity\",\"totalValue\":1062.5,"
      "\"totalQuantity\":12.5,\"totalCostBasis\":1000.0,\"totalGainLoss\":62.5,\"gainLossPercent\":6.25,"
      "\"numAccounts\":1,\"current_price\":85.0,\"trailing_pe\":null,\"number_of_shares\":null,"
      "\"yield_30_day_sec\":null,\"yield_12_month_trailing\":2.0,\"estimatedAnnualIncome_high\":0.0,"
      "\"estimatedAnnualIncome_low\":21.25,\"rows\":[{\"account\":\"Z12345678\",\"description\":\"Alpha "
      "Corp\","
      "\"currentValue\":1062.5,\"quantity\":\"12.500\",\"lastPrice\":\"$85.00\",\"gainLoss\":\"+$62.50\","
      "\"gainLossPercent\":\"+6.25%\",\"costBasis\":\"$1000.00\",\"purchasePrice\":\"$80.00\"}]}]");
}

TEST(PortfolioExport, AccountRowTexts) {
  struct Case {
    const char* values;  // quantity, cost_basis, current_value, last_price, gain, gain percent
    const char* expected;
  };
  // Each expected text is value|quantity|price|gain|percent|cost|purchase price. A zero or
  // near-zero quantity prints empty and gives no purchase price. A tiny cost basis prints as --
  // while its purchase price is $0.00, a NULL value dumps as 0.0, and 2.675 and 0.125 come out as
  // $2.67 and +$0.12.
  const Case cases[] = {
      {"0, NULL, 10.125, -1.5, 0, 0", "10.13||$-1.50|--|+0.00%|--|--"},
      {"2, 0.0000000001, 5, NULL, -12.5, -3.5", "5.0|2.000|--|-$12.50|-3.50%|--|$0.00"},
      {"-0.0000000001, 7, 4, 2.675, 0.125, NULL", "4.0||$2.67|+$0.12|--|$7.00|--"},
      {"3, NULL, NULL, 1, NULL, -0.001", "0.0|3.000|$1.00|--|-0.00%|--|$0.00"},
  };
  for (const auto& c : cases) {
    wendle_test::PortfolioTestDb db;
    // Each case also adds account Z0 worth 100, so the row under test always sorts second.
    db.exec(
        std::string(
            "INSERT INTO symbols (symbol, description) VALUES ('AAA', 'A');"
            "INSERT INTO holdings (symbol, account_name, quantity, cost_basis, current_value, last_price, "
            "total_gain_loss_dollars, total_gain_loss_percent) VALUES ('AAA', 'Z1', ") +
        c.values +
        "); INSERT INTO holdings (symbol, account_name, quantity, current_value) "
        "VALUES ('AAA', 'Z0', 1, 100)");
    auto list = portfolio::export_portfolio(db.conn());
    ASSERT_TRUE(list) << c.values << ": " << list.error().display();
    ASSERT_EQ(list->size(), 1u);
    ASSERT_EQ(list->front().rows.size(), 2u);
    const auto& row = list->front().rows[1];  // the larger value comes first, a NULL value last
    nlohmann::ordered_json value = row.current_value;
    const std::string got = value.dump() + "|" + row.quantity + "|" + row.last_price + "|" + row.gain_loss +
                            "|" + row.gain_loss_percent + "|" + row.cost_basis + "|" + row.purchase_price;
    EXPECT_EQ(got, c.expected) << c.values;
  }
}

TEST(PortfolioExport, ListsHeldSymbolsLargestFirst) {
  wendle_test::PortfolioTestDb db;
  // An empty database exports an empty JSON array.
  EXPECT_EQ(exported_json(db), "[]");
  // Only symbols with a positive total value are listed. NEG is negative, FLAT nets 5 − 5 = 0 and
  // NONE has no holding, so just BBB (30) and AAA (10) remain, largest first.
  db.exec(
      "INSERT INTO symbols (symbol, description) VALUES ('AAA', 'A'), ('BBB', 'B'), ('NEG', 'N'), ('NONE', "
      "'X'), "
      "('FLAT', 'F');"
      "INSERT INTO holdings (symbol, account_name, quantity, current_value) VALUES ('AAA', 'Z1', 1, 10), "
      "('BBB', 'Z1', 1, 30), ('NEG', 'Z1', 1, -5), ('FLAT', 'Z1', 1, 5), ('FLAT', 'Z2', 1, -5)");
  auto list = portfolio::export_portfolio(db.conn());
  ASSERT_TRUE(list);
  std::string symbols;
  for (const auto& s : *list) symbols += s.symbol + ",";
  EXPECT_EQ(symbols, "BBB,AAA,");
  // A NaN gain formats as the same -- placeholder used for missing values.
  EXPECT_EQ(portfolio::format_gain_loss(std::nan("")), "--");
}

// The account rows of every symbol are read together; each symbol's must
// still come in the order of its own statement: value descending, equal
// values and NULLs in row order, rows of other symbols in between.
TEST(PortfolioExport, AccountRowsKeepEachSymbolsOrder) {
  wendle_test::PortfolioTestDb db;
  // AAA's rows should come out as Z4 (20), then Z5, Z1 and Z0 at 10 in insertion order, then the
  // NULL-valued Z3 and Z2 in insertion order. The symbol 'aaa' is kept apart from 'AAA'.
  db.exec(
      "INSERT INTO symbols (symbol, description) VALUES ('AAA', 'A'), ('BBB', 'B'), ('aaa', 'a');"
      "INSERT INTO holdings (symbol, account_name, quantity, current_value) VALUES "
      "('AAA', 'Z5', 1, 10), ('BBB', 'Z1', 1, 10), ('AAA', 'Z3', 1, NULL), ('aaa', 'Z2', 1, 4), "
      "('AAA', 'Z1', 1, 10), ('BBB', 'Z4', 1, 30), ('AAA', 'Z4', 1, 20), ('AAA', 'Z2', 1, NULL), "
      "('aaa', 'Z9', 1, 4), ('AAA', 'Z0', 1, 10)");
  auto list = portfolio::export_portfolio(db.conn());
  ASSERT_TRUE(list) << list.error().display();
  std::string got;
  for (const auto& s : *list) {
    got += s.symbol + ":";
    // A row whose description differs from its symbol's is marked with ?, which would expose rows
    // attached to the wrong symbol.
    for (const auto& row : s.rows) got += row.account + (row.description == s.description ? "," : "?,");
    got += " ";
  }
  EXPECT_EQ(got, "AAA:Z4,Z5,Z1,Z0,Z3,Z2, BBB:Z4,Z1, aaa:Z2,Z9, ");
}

TEST(SleeveListing, ViewOrderWithSortedSymbols) {
  wendle_test::PortfolioTestDb db;
  auto empty = sleeves::load_all(db.conn());
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->empty());

  // Zeta holds AAA (75) and OLD, which has no holding. Alpha holds BBB (25), Beta holds nothing,
  // and First sorts ahead with display order 0.
  db.exec(
      "INSERT INTO symbols (symbol, description) VALUES ('AAA', 'A'), ('BBB', 'B'), ('CCC', 'C'), ('OLD', "
      "'O');"
      "INSERT INTO holdings (symbol, account_name, quantity, current_value, cost_basis) VALUES "
      "('AAA', 'Z1', 1, 75, 50), ('BBB', 'Z1', 1, 25, 20);"
      "INSERT INTO sleeves (sleeve_id, name, role, notes_markdown, display_order) VALUES "
      "('00000000-0000-4000-8000-000000000001', 'Zeta', 'growth', '', 1), "
      "('00000000-0000-4000-8000-000000000002', 'Alpha', NULL, NULL, 1), "
      "('00000000-0000-4000-8000-000000000003', 'Beta', NULL, NULL, 1), "
      "('00000000-0000-4000-8000-000000000004', 'First', NULL, NULL, 0);"
      "INSERT INTO sleeve_symbols (sleeve_id, symbol) VALUES "
      "('00000000-0000-4000-8000-000000000001', 'OLD'), ('00000000-0000-4000-8000-000000000001', 'AAA'), "
      "('00000000-0000-4000-8000-000000000002', 'BBB')");
  auto list = sleeves::load_all(db.conn());
  ASSERT_TRUE(list) << list.error().display();
  std::string order;
  for (const auto& s : *list) order += s.name + ",";
  // display order first, then value largest first, then name
  EXPECT_EQ(order, "First,Zeta,Alpha,Beta,");

  const auto listed = nlohmann::ordered_json::parse(sleeves::to_json_text(*list).text);
  // The test does not fix the timestamps, so they are overwritten before the exact comparison.
  // percentOfPortfolio is 75 / (75 + 25) × 100, and symbolCount counts OLD although it adds no
  // value.
  nlohmann::ordered_json zeta = listed[1];
  zeta["createdAt"] = "T";
  zeta["updatedAt"] = "T";
  EXPECT_EQ(zeta.dump(),
            "{\"sleeveId\":\"00000000-0000-4000-8000-000000000001\",\"name\":\"Zeta\",\"role\":\"growth\","
            "\"notesMarkdown\":\"\",\"displayOrder\":1,\"symbolCount\":2,\"totalValue\":75.0,"
            "\"totalCostBasis\":50.0,\"percentOfPortfolio\":75.0,\"symbols\":[\"AAA\",\"OLD\"],"
            "\"createdAt\":\"T\",\"updatedAt\":\"T\"}");
  nlohmann::ordered_json beta = listed[3];
  // A sleeve with no role and no symbols lists null, an empty array and zeros, yet still gets a
  // creation time.
  EXPECT_EQ(beta["role"], nullptr);
  EXPECT_EQ(beta["symbols"].dump(), "[]");
  EXPECT_EQ(beta["symbolCount"], 0);
  EXPECT_EQ(beta["totalValue"], 0.0);
  EXPECT_FALSE(beta["createdAt"].get<std::string>().empty());
}

}  // namespace
