// The portfolio export and the sleeve listing work portfolio_summary out
// in C++; their figures and orders must be what the views answer. The
// fixture holds the traps: sums of three or more values whose result
// depends on the order of addition, equal values to sort, NULL amounts and
// market figures, a symbol without holdings, holdings and members whose
// symbol is not listed, and stored values of the wrong type, which the
// views must meet themselves.
#include <gtest/gtest.h>

#include <string>

#include "export/portfolio.h"
#include "export/sleeves.h"
#include "portfolio_test_db.h"

namespace {

using namespace portfolio_core::exports;
using Json = nlohmann::ordered_json;
using portfolio_core::db::DbResult;
using portfolio_core::db::Row;

// Foreign keys are switched off first so that rows naming ZZZ, which symbols does not list, can be
// inserted. Some sums depend on the order of addition: AAA's current values 1e16, 1 and 1 stay at
// 1e16 when added left to right, because each 1 is lost against 1e16, but give 1e16+2 when the two
// 1s are added first. DDD repeats this. 'aaa' differs from 'AAA' only in case. Sleeves s1 to s4
// share display_order 1, and s5's only member has no symbol row.
constexpr const char* kFixture =
    "PRAGMA foreign_keys = OFF;"
    "INSERT INTO symbols (symbol, description, category) VALUES ('AAA', 'a', 'Equity'), ('BBB', 'b', NULL), "
    "('CCC', 'c', 'Bond'), ('DDD', 'd', NULL), ('EEE', 'e', NULL), ('FFF', 'f', NULL), ('GGG', 'g', NULL), "
    "('NEG', 'n', NULL), ('aaa', 'lower', NULL);"
    "INSERT INTO holdings (symbol, account_name, quantity, cost_basis, current_value, "
    "total_gain_loss_dollars) "
    "VALUES ('DDD', 'Z1', 1, 1, 1, 0.1), ('GGG', 'Z1', 1, 2, 2.75, NULL), ('AAA', 'Z1', 0.1, 0.1, 1e16, "
    "0.7), "
    "('DDD', 'Z2', 1, 1, 1, 0.2), ('AAA', 'Z2', 0.2, 0.2, 1, NULL), ('BBB', 'Z1', 1, 0, 5.5, -1), "
    "('DDD', 'Z3', 1, 3, 1e16, 0.3), ('AAA', 'Z3', 0.3, 0.3, 1, 0.1), ('GGG', 'Z2', 1, NULL, 2.75, NULL), "
    "('EEE', 'Z1', 1, 10, NULL, 1), ('NEG', 'Z1', 1, -4, -3, 1), ('ZZZ', 'Z1', 1, 1, 9, 1), "
    "('aaa', 'Z1', 3, 1.005, 0.1, 0.00001), ('aaa', 'Z2', 3, 2.0, 0.2, 0.2), ('aaa', 'Z3', 3, 1.5, 0.3, 1);"
    "INSERT INTO market_data (symbol, current_price, trailing_pe, trailing_yield, yield_30_day_sec, "
    "number_of_shares) VALUES ('AAA', 10, 15.5, 2.5, 0, 1e9), ('BBB', 1, NULL, NULL, NULL, NULL), "
    "('CCC', NULL, NULL, -1, 3.333, NULL), ('GGG', NULL, NULL, NULL, NULL, NULL), "
    "('aaa', 2, NULL, 0.1234, 7.77, 3);"
    // Fixed stamps: two fixtures built a second apart must write the same texts.
    "INSERT INTO sleeves (sleeve_id, name, display_order, created_at, updated_at) VALUES "
    "('s1', 'One', 1, '2026-01-02 03:04:05', '2026-01-02 03:04:05'), "
    "('s2', 'Two', 1, '2026-01-02 03:04:05', '2026-01-02 03:04:05'), "
    "('s3', 'Alpha', 1, '2026-01-02 03:04:05', '2026-01-02 03:04:05'), "
    "('s4', 'Beta', 1, '2026-01-02 03:04:05', '2026-01-02 03:04:05'), "
    "('s5', 'Lost', 0, '2026-01-02 03:04:05', '2026-01-02 03:04:05'), "
    "('s6', 'Low', 2, '2026-01-02 03:04:05', '2026-01-02 03:04:05');"
    "INSERT INTO sleeve_symbols (sleeve_id, symbol) VALUES ('s1', 'DDD'), ('s1', 'AAA'), ('s1', 'FFF'), "
    "('s2', 'GGG'), ('s2', 'BBB'), ('s2', 'EEE'), ('s5', 'ZZZ'), ('s6', 'aaa'), ('s6', 'NEG');";

// One variation of the fixture: `change` runs after kFixture on a fresh database, and an empty
// text leaves the fixture as it is.
struct Case {
  const char* name;
  const char* change;         // applied to the fixture
  bool export_fails = false;  // an exported symbol's account row cannot be read
};

// Each case breaks the fixture in one way. 'n/a' and '4abc' put text where amounts belong. A blob
// symbol equals no text symbol. A NULL display_order replaces an integer. Two 1e308 values for CCC
// add up to more than a double holds.
const Case kCases[] = {
    {"plain values", ""},
    {"no holdings", "DELETE FROM holdings"},
    {"text amount of an unexported symbol", "UPDATE holdings SET cost_basis = 'n/a' WHERE symbol = 'NEG'"},
    {"text amount of a member", "UPDATE holdings SET current_value = '4abc' WHERE symbol = 'GGG'", true},
    {"text amount of an unlisted symbol", "UPDATE holdings SET current_value = 'n/a' WHERE symbol = 'ZZZ'"},
    {"text price of an exported symbol", "UPDATE holdings SET last_price = 'n/a' WHERE symbol = 'AAA'", true},
    {"symbol stored as a blob",
     "INSERT INTO holdings (symbol, account_name, quantity, current_value) VALUES "
     "(CAST('BBB' AS BLOB), 'Z9', 1, 100)"},
    {"display order not an integer", "UPDATE sleeves SET display_order = NULL WHERE sleeve_id = 's3'"},
    {"sums beyond range",
     "INSERT INTO holdings (symbol, account_name, quantity, current_value) VALUES "
     "('CCC', 'Z1', 1, 1e308), ('CCC', 'Z2', 1, 1e308)"},
};

// Turns one portfolio_summary row, in the SELECT's column order, into JSON under the export's key
// names. Category and the five market columns may be NULL and become JSON null. Any other column
// that r.get cannot give as its type makes this row's result that error, through
// WENDLE_TRY_ASSIGN.
DbResult<Json> view_symbol(const Row& r) {
  Json j = Json::object();
  WENDLE_TRY_ASSIGN(std::string symbol, r.get<std::string>(0));
  WENDLE_TRY_ASSIGN(std::string description, r.get<std::string>(1));
  WENDLE_TRY_ASSIGN(std::optional<std::string> category, r.get<std::optional<std::string>>(2));
  j["symbol"] = symbol;
  j["description"] = description;
  j["category"] = category ? Json(*category) : Json(nullptr);
  // Columns 3 to 7, in this order.
  const char* const keys[] = {"totalQuantity", "totalValue", "totalCostBasis", "totalGainLoss",
                              "gainLossPercent"};
  for (int i = 0; i < 5; ++i) {
    WENDLE_TRY_ASSIGN(double v, r.get<double>(3 + i));
    j[keys[i]] = v;
  }
  WENDLE_TRY_ASSIGN(int64_t accounts, r.get<int64_t>(8));
  j["numAccounts"] = accounts;
  // Columns 9 to 13. The view's trailing_yield column is compared with the export's
  // yield_12_month_trailing.
  const char* const market[] = {"current_price", "trailing_pe", "yield_12_month_trailing", "yield_30_day_sec",
                                "number_of_shares"};
  for (int i = 0; i < 5; ++i) {
    WENDLE_TRY_ASSIGN(std::optional<double> v, r.get<std::optional<double>>(9 + i));
    j[market[i]] = v ? Json(*v) : Json(nullptr);
  }
  // Columns 14 and 15, the trailing and 30-day income estimates, map to the low and high keys.
  WENDLE_TRY_ASSIGN(double low, r.get<double>(14));
  WENDLE_TRY_ASSIGN(double high, r.get<double>(15));
  j["estimatedAnnualIncome_low"] = low;
  j["estimatedAnnualIncome_high"] = high;
  return j;
}

// The exported symbol's figures under the keys view_symbol gives them.
Json exported_symbol(const portfolio::PortfolioSymbol& s) {
  // Writes a one-element list through the export's own JSON writer and takes element 0. The
  // figures are then compared as the export writes them, not as the struct holds them.
  Json full = Json::parse(portfolio::to_json_text({s}).text)[0];
  Json j = Json::object();
  // Only these keys are copied, in view_symbol's order. ordered_json keeps insertion order, so the
  // two dump() texts can be compared as strings.
  for (const char* key :
       {"symbol", "description", "category", "totalQuantity", "totalValue", "totalCostBasis", "totalGainLoss",
        "gainLossPercent", "numAccounts", "current_price", "trailing_pe", "yield_12_month_trailing",
        "yield_30_day_sec", "number_of_shares", "estimatedAnnualIncome_low", "estimatedAnnualIncome_high"})
    j[key] = full[key];
  return j;
}

// One sleeve_summary row, in its column order, under the listing's key names.
DbResult<Json> view_sleeve(const Row& r) {
  WENDLE_TRY_ASSIGN(std::string id, r.get<std::string>(0));
  WENDLE_TRY_ASSIGN(int64_t count, r.get<int64_t>(1));
  WENDLE_TRY_ASSIGN(double value, r.get<double>(2));
  WENDLE_TRY_ASSIGN(double cost, r.get<double>(3));
  WENDLE_TRY_ASSIGN(double percent, r.get<double>(4));
  return Json{{"sleeveId", id},
              {"symbolCount", count},
              {"totalValue", value},
              {"totalCostBasis", cost},
              {"percentOfPortfolio", percent}};
}

TEST(SummaryReference, ExportAndListingMatchTheViews) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // A new database for each case, so no earlier case's change is still present.
    wendle_test::PortfolioTestDb db;
    db.exec(kFixture);
    db.exec(c.change);

    // Only symbols with a positive total value are kept, so NEG, whose only holding is worth -3,
    // is left out. The export must list the rest in this descending order.
    auto view = db.conn().query_all(
        "SELECT symbol, description, category, total_quantity, total_value, total_cost_basis, "
        "total_gain_loss, "
        "gain_loss_percent, num_accounts, current_price, trailing_pe, trailing_yield, yield_30_day_sec, "
        "number_of_shares, estimated_annual_income_trailing, estimated_annual_income_30day "
        "FROM portfolio_summary WHERE total_value > 0 ORDER BY total_value DESC",
        view_symbol);
    ASSERT_TRUE(view) << view.error().text();
    auto exported = portfolio::export_portfolio(db.conn());
    // Where an exported symbol's account row cannot be read, only the failure is checked, not any
    // figures.
    if (c.export_fails) {
      EXPECT_FALSE(exported);
    } else {
      ASSERT_TRUE(exported) << exported.error().display();
      Json got = Json::array();
      for (const auto& s : *exported) got.push_back(exported_symbol(s));
      // The dump texts must match exactly: the same symbols, in the same order, with every number
      // written to the same digits.
      EXPECT_EQ(got.dump(), Json(*view).dump());
    }

    // No ORDER BY is given, so the listing must come out in the view's own row order.
    auto sleeves_view = db.conn().query_all(
        "SELECT sleeve_id, symbol_count, total_value, total_cost_basis, percent_of_portfolio FROM "
        "sleeve_summary",
        view_sleeve);
    ASSERT_TRUE(sleeves_view) << sleeves_view.error().text();
    auto listed = sleeves::load_all(db.conn());
    ASSERT_TRUE(listed) << listed.error().display();
    Json listed_figures = Json::array();
    for (const auto& s : *listed) {
      listed_figures.push_back(Json{{"sleeveId", s.sleeve_id},
                                    {"symbolCount", s.symbol_count},
                                    {"totalValue", s.total_value},
                                    {"totalCostBasis", s.total_cost_basis},
                                    {"percentOfPortfolio", s.percent_of_portfolio}});
      // Each sleeve's members must be its sleeve_symbols rows sorted by symbol, for example AAA,
      // DDD, FFF for s1. FFF has no holdings and ZZZ has no symbol row, but both still count as
      // members.
      auto members = db.conn().query_all(
          "SELECT symbol FROM sleeve_symbols WHERE sleeve_id = ?1 ORDER BY symbol",
          [](const Row& r) { return r.get<std::string>(0); }, s.sleeve_id);
      ASSERT_TRUE(members);
      EXPECT_EQ(Json(s.symbols).dump(), Json(*members).dump()) << s.sleeve_id;
    }
    // The figures are compared after every sleeve's members have been checked. The listing must
    // also give the view's sleeves and no others.
    EXPECT_EQ(listed_figures.dump(), Json(*sleeves_view).dump());
  }
}

// A holdings row whose symbol is a blob matches no symbol, so it changes no
// figure, but it sends the export and the listing to their statements: the
// whole texts, account rows and members included, must come out the same.
TEST(SummaryReference, OnePassTextsMatchTheStatements) {
  // Builds a fresh fixture with `change` applied and returns the export text and the listing text
  // joined by a newline. If either load fails, it records a failure and returns "".
  auto texts = [](const char* change) {
    wendle_test::PortfolioTestDb db;
    db.exec(kFixture);
    db.exec(change);
    auto exported = portfolio::export_portfolio(db.conn());
    auto listed = sleeves::load_all(db.conn());
    EXPECT_TRUE(exported && listed);
    if (!exported || !listed) return std::string();
    return portfolio::to_json_text(*exported).text + "\n" + sleeves::to_json_text(*listed).text;
  };
  const std::string one_pass = texts("");
  // The text holds at least one non-empty "rows" array, so the comparison below covers account
  // rows and not only totals.
  EXPECT_NE(one_pass.find("\"rows\":[{"), std::string::npos);
  // The blob row changes no figure. Any difference in the text would therefore come from the path
  // the export or listing took, not from the data.
  EXPECT_EQ(one_pass, texts("INSERT INTO holdings (symbol, account_name, quantity, current_value) VALUES "
                            "(CAST('BBB' AS BLOB), 'Z9', 1, 100)"));
}

}  // namespace
