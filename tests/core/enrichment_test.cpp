// Lookup and yields readers, their cell cleaners, the symbol variants and the
// enricher's counts on a real database file.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "db/connection.h"
#include "enrichment/enricher.h"
#include "enrichment/lookup.h"
#include "enrichment/normalizer.h"
#include "enrichment/yields.h"
#include "support/temp_dir.h"

namespace {

namespace en = portfolio_core::enrichment;
using portfolio_core::db::Connection;
using portfolio_core::error::CoreError;

// Cells such as "inf" and "nan" parse to these; NaN never equals itself, so comparisons against it
// go through expect_same.
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Compares optional doubles, NaN equal to NaN.
void expect_same(const std::optional<double>& got, const std::optional<double>& want,
                 const std::string& what) {
  // Presence must match first, so *got is never read from an empty optional.
  ASSERT_EQ(got.has_value(), want.has_value()) << what;
  if (!want) return;
  if (std::isnan(*want)) {
    EXPECT_TRUE(std::isnan(*got)) << what;
  } else {
    EXPECT_EQ(*got, *want) << what;
  }
}

TEST(Normalizer, CellCleaners) {
  struct Case {
    const char* cell;
    std::optional<double> plain, currency, percent;
  };
  // Each cell is run through three parsers. The plain one takes numbers as written, including
  // "nan", "inf" and exponents, and refuses commas, currency signs and percent signs.
  // clean_currency removes a dollar sign, spaces and thousands commas, even after a minus, but
  // refuses parentheses and "nan". clean_percentage removes a leading plus and a trailing percent,
  // with or without a space before it. For example "$1,234.50" gives 1234.5 as currency and
  // nothing otherwise.
  const Case cases[] = {
      {"12.5", 12.5, 12.5, 12.5},
      {"1e3", 1000, 1000, 1000},
      {" 1,234.50 ", std::nullopt, 1234.5, std::nullopt},
      {"$1,234.50", std::nullopt, 1234.5, std::nullopt},
      {"$ 1,000", std::nullopt, 1000, std::nullopt},
      {"-$12", std::nullopt, -12, std::nullopt},
      {"(12.00)", std::nullopt, std::nullopt, std::nullopt},
      {"N/A", std::nullopt, std::nullopt, std::nullopt},
      {"   ", std::nullopt, std::nullopt, std::nullopt},
      {"nan", kNaN, std::nullopt, std::nullopt},
      {"inf", kInf, kInf, kInf},
      {"+4.5%", std::nullopt, std::nullopt, 4.5},
      {"4.5 %", std::nullopt, std::nullopt, 4.5},
      {"1e+3", 1000, 1000, 1000},
  };
  for (const auto& c : cases) {
    expect_same(en::lookup::deserialize_optional_f64(std::string_view(c.cell)), c.plain,
                std::string("plain ") + c.cell);
    expect_same(en::normalizer::clean_currency(c.cell), c.currency, std::string("currency ") + c.cell);
    expect_same(en::normalizer::clean_percentage(c.cell), c.percent, std::string("percent ") + c.cell);
  }
  // An absent cell gives no value, just as a blank one does.
  EXPECT_FALSE(en::lookup::deserialize_optional_f64(std::nullopt));
}

TEST(Normalizer, SymbolVariants) {
  using V = std::vector<std::string>;
  struct Case {
    const char* symbol;
    V variants;
  };
  // The trimmed symbol always comes first. A symbol with dots adds a form with every dot removed
  // ("A.B.C" gives "ABC"). An all-letter symbol of four or five bytes adds a form with a dot
  // before its last letter ("ABCDE" gives "ABCD.E"), while three letters, a digit or other marks
  // add nothing. Case is kept. The last case shows that the length counts bytes, but the dot goes
  // before the whole last letter.
  const Case cases[] = {
      {"ABC.D", {"ABC.D", "ABCD"}},
      {"A.B.C", {"A.B.C", "ABC"}},
      {"ABCD", {"ABCD", "ABC.D"}},
      {"ABCDE", {"ABCDE", "ABCD.E"}},
      {"XYZ", {"XYZ"}},
      {"ABC1", {"ABC1"}},
      {"ABCD**", {"ABCD**"}},
      {"  abcd ", {"abcd", "abc.d"}},
      {"", {""}},
      {".", {".", ""}},
      {"AB\xC3\x89", {"AB\xC3\x89", "AB.\xC3\x89"}},  // four bytes, the last letter is two of them
  };
  for (const auto& c : cases)
    EXPECT_EQ(en::normalizer::get_symbol_variants(c.symbol), c.variants) << c.symbol;
}

TEST(EnrichmentReaders, LookupFile) {
  wendle_test::TempDir dir;
  // The header starts with a BOM and has an unknown Extra column, both tolerated. Text fields are
  // trimmed, shares and PE take the plain parser, yield the percent cleaner and price the currency
  // cleaner.
  const auto path = dir.write("lookup.csv",
                              "\xEF\xBB\xBFSymbol,Description,Category,number_of_shares,PE(TTM),Yield (TTM),"
                              "current_price,current value,Extra\n"
                              " AAA ,Alpha , Equity ,1e3,12.5,+4.5%,\"$1,234.50\", $10 ,x\n"
                              "BBB,Beta, nan ,\"1,000\",nan,,nan,,y\n"
                              "CCC,Gamma,NaN,,,4.5 %,inf,,z\n");
  auto records = en::lookup::load_lookup_csv(path.string());
  ASSERT_TRUE(records) << records.error().display();
  ASSERT_EQ(records->size(), 3u);
  const auto& a = (*records)[0];
  EXPECT_EQ(a.symbol, "AAA");
  EXPECT_EQ(a.description, "Alpha");
  EXPECT_EQ(a.category, "Equity");
  expect_same(a.number_of_shares, 1000, "shares");
  expect_same(a.pe_ttm, 12.5, "pe");
  expect_same(a.yield_ttm, 4.5, "yield");
  expect_same(a.current_price, 1234.5, "price");
  // current_value stays raw text, spaces and dollar sign included, unlike the other text fields.
  EXPECT_EQ(a.current_value, " $10 ");
  const auto& b = (*records)[1];
  // The category " nan " trims to "nan" and is dropped; "1,000" fails the plain parser; the
  // currency cleaner drops "nan" for the price while PE keeps it as NaN; empty cells give no
  // value.
  EXPECT_FALSE(b.category);
  EXPECT_FALSE(b.number_of_shares);
  expect_same(b.pe_ttm, kNaN, "pe nan");
  EXPECT_FALSE(b.yield_ttm);
  EXPECT_FALSE(b.current_price);
  EXPECT_FALSE(b.current_value);
  // The dropped spelling is case-sensitive: "NaN" survives as a category.
  EXPECT_EQ((*records)[2].category, "NaN");
  expect_same((*records)[2].current_price, kInf, "price inf");
}

TEST(EnrichmentReaders, StrictFailures) {
  wendle_test::TempDir dir;
  const std::string header = "Symbol,Description,number_of_shares,PE(TTM),Yield (TTM),current_price\n";
  struct Case {
    const char* name;
    std::string content;
    bool ok;
    const char* display;  // when failing
  };
  // Known columns are matched by exact header text, so a lower-case "symbol" counts as missing.
  // That is reported against record 1, so a header-only file with missing columns still loads.
  // Every record must have as many fields as the header, and a known header may appear only once.
  const Case cases[] = {
      {"no optional columns", header + "AAA,A,1,2,3,4\n", true, ""},
      {"header only, columns missing", "symbol,whatever\n", true, ""},
      {"lower-case header",
       "symbol,Description,number_of_shares,PE(TTM),Yield (TTM),current_price\nAAA,A,1,2,3,4\n", false,
       "csv parse error: record 1 (line 2): missing field `Symbol`"},
      {"row one field short", header + "AAA,A,1,2,3,4\nBBB,B,1,2,3\n", false,
       "csv parse error: record 2 (line 3) has 5 fields, but the header row has 6"},
      {"row one field long", header + "AAA,A,1,2,3,4,5\n", false,
       "csv parse error: record 1 (line 2) has 7 fields, but the header row has 6"},
      {"known header twice",
       "Symbol,Description,number_of_shares,PE(TTM),Yield (TTM),current_price,Category,Category\n"
       "AAA,A,1,2,3,4,x,y\n",
       false, "csv parse error: record 1 (line 2): duplicate field `Category`"},
      {"invalid UTF-8 cell", header + "A\xFF,A,1,2,3,4\n", false,
       "csv parse error: invalid UTF-8 in record 1 (line 2)"},
  };
  for (const auto& c : cases) {
    const auto path = dir.write("lookup.csv", c.content);
    auto got = en::lookup::load_lookup_csv(path.string());
    ASSERT_EQ(got.ok(), c.ok) << c.name;
    if (!c.ok) {
      EXPECT_EQ(got.error().display(), c.display) << c.name;
    }
  }

  const std::string missing = (dir / "nothing.csv").string();
  // A missing file is an i/o error naming the path the caller gave, with the loader's name in
  // front.
  EXPECT_EQ(en::lookup::load_lookup_csv(missing).error().display(),
            "i/o error: Lookup CSV not found: " + missing);
  EXPECT_EQ(en::yields::load_yields_csv(missing).error().display(),
            "i/o error: Yields CSV not found: " + missing);

  // A file saved as UTF-16 is refused by both, naming it.
  const std::string utf16 =
      dir.write("utf16.csv", std::string("\xFF\xFE") + std::string("S\0y\0m\0", 6) + header).string();
  const std::string utf16_error =
      "csv parse error: " + utf16 + ": the file is UTF-16 text; save the file as UTF-8 or download it again";
  EXPECT_EQ(en::lookup::load_lookup_csv(utf16).error().display(), utf16_error);
  EXPECT_EQ(en::yields::load_yields_csv(utf16).error().display(), utf16_error);

  // The yields loader follows the same rules: Symbol is trimmed, "+4.5%" becomes 4.5, an empty
  // 12-month cell gives no value, and the ticker is kept as text. With no value column, value
  // stays absent.
  const auto yields = dir.write("yields.csv",
                                "Symbol,Description,30-day SEC yield,12-month yield,ticker\n"
                                "AAA , A,+4.5%,,T\n");
  auto y = en::yields::load_yields_csv(yields.string());
  ASSERT_TRUE(y) << y.error().display();
  ASSERT_EQ(y->size(), 1u);
  EXPECT_EQ((*y)[0].symbol, "AAA");
  expect_same((*y)[0].yield_30_day_sec, 4.5, "sec");
  EXPECT_FALSE((*y)[0].yield_12_month);
  EXPECT_EQ((*y)[0].ticker, "T");
  EXPECT_FALSE((*y)[0].value);
}

class Enricher : public ::testing::Test {
 protected:
  // Each test gets its own database file in a fresh temporary directory, with the schema in place
  // and five symbols all in category "Old". ABC.D and BOT.H let a dotless lookup reach a stored
  // dotted symbol through its variants.
  void SetUp() override {
    auto conn = portfolio_core::db::open_connection((dir_ / "portfolio.db").string());
    ASSERT_TRUE(conn) << conn.error().display();
    conn_ = std::move(*conn);
    ASSERT_TRUE(portfolio_core::db::ensure_schema(conn_));
    for (const char* s : {"ABC.D", "XYZ", "BOTH", "BOT.H", "FULL"}) {
      ASSERT_TRUE(
          conn_.execute("INSERT INTO symbols (symbol, description, category) VALUES (?, 'd', 'Old')", s));
    }
  }

  // Reads one stored category; absent when the column is NULL.
  std::optional<std::string> category(const std::string& symbol) {
    return *conn_.query_row(
        "SELECT category FROM symbols WHERE symbol = ?",
        [](const auto& row) { return row.template get<std::optional<std::string>>(0); }, symbol);
  }

  // Builds a lookup record with only the fields the enricher tests vary; the rest keep their
  // defaults.
  static en::lookup::LookupRecord lookup(std::string symbol, std::optional<std::string> category,
                                         std::optional<double> price = std::nullopt,
                                         std::optional<double> pe = std::nullopt) {
    en::lookup::LookupRecord r;
    r.symbol = std::move(symbol);
    r.category = std::move(category);
    r.current_price = price;
    r.pe_ttm = pe;
    return r;
  }

  wendle_test::TempDir dir_;
  Connection conn_;
};

TEST_F(Enricher, CategoriesTryVariantsAndCountSkips) {
  const std::vector<en::lookup::LookupRecord> records = {
      lookup("ABCD", "Growth"),                               // only ABC.D is stored
      lookup("BOTH", "Income"),                               // the symbol as written wins over BOT.H
      lookup("XYZ", "nan"),                                   // not a usable category
      lookup("XYZ", std::nullopt), lookup("NOPE", "Growth"),  // matches no stored symbol
      lookup("XYZ", "Old"),                                   // same value still counts
  };
  auto s = en::enricher::enrich_categories(conn_, records);
  ASSERT_TRUE(s) << s.error().display();
  // Three updates: ABCD through its variant ABC.D, BOTH, and XYZ rewritten with "Old". Three
  // skips: "nan", no category, and NOPE.
  EXPECT_EQ(s->categories_updated, 3);
  EXPECT_EQ(s->skipped, 3);
  EXPECT_EQ(s->market_data_inserted + s->market_data_updated, 0);
  EXPECT_EQ(category("ABC.D"), "Growth");
  EXPECT_EQ(category("BOTH"), "Income");
  EXPECT_EQ(category("BOT.H"), "Old");

  // The summary serialises its counts in a fixed order, with the two moved_to amounts as
  // floating-point zeros.
  nlohmann::ordered_json j = *s;
  EXPECT_EQ(j.dump(),
            R"({"categories_updated":3,"market_data_inserted":0,"market_data_updated":0,"skipped":3,)"
            R"("moved_to_in_market":0.0,"moved_to_ballast":0.0})");
}

TEST_F(Enricher, MarketDataFillsOnlyMissingValues) {
  ASSERT_TRUE(conn_.execute_batch(
      "INSERT INTO market_data (symbol, current_price, trailing_pe) VALUES ('XYZ', 0, NULL);"
      "INSERT INTO market_data (symbol, current_price, trailing_pe, trailing_yield, number_of_shares)"
      " VALUES ('FULL', 1, 2, 3, 4);"));
  std::vector<en::lookup::LookupRecord> records = {
      lookup("XYZ", std::nullopt, 50, 20),    // only trailing_pe is missing: updated
      lookup("FULL", std::nullopt, 9, 9),     // nothing missing: counted nowhere
      lookup("ABC.D", std::nullopt, 7),       // no row yet: inserted
      lookup("NOPE", std::nullopt, 7),        // foreign key refuses: counted nowhere
      lookup("BOTH", "Growth"),               // no numbers: counted nowhere
      lookup("ABC.D", std::nullopt, 99, 15),  // later row fills only what is still missing
  };
  records[2].number_of_shares = kNaN;  // a present NaN is stored as NULL
  auto s = en::enricher::enrich_market_data(conn_, records, "2026-12-17");
  ASSERT_TRUE(s) << s.error().display();
  EXPECT_EQ(s->market_data_inserted, 1);
  // The two updates are XYZ's missing PE and the second ABC.D record filling the PE the first one
  // left NULL. ABC.D's price stays 7, since 99 would only fill a NULL.
  EXPECT_EQ(s->market_data_updated, 2);
  EXPECT_EQ(s->categories_updated + s->skipped, 0);

  auto row = [&](const std::string& symbol) {
    return *conn_.query_row(
        "SELECT current_price, trailing_pe, number_of_shares FROM market_data WHERE symbol = ?",
        [](const auto& r) -> portfolio_core::db::DbResult<std::vector<std::optional<double>>> {
          return std::vector<std::optional<double>>{*r.template get<std::optional<double>>(0),
                                                    *r.template get<std::optional<double>>(1),
                                                    *r.template get<std::optional<double>>(2)};
        },
        symbol);
  };
  // A stored price of 0 counts as present, so XYZ keeps 0 instead of taking 50.
  EXPECT_EQ(row("XYZ"), (std::vector<std::optional<double>>{0.0, 20.0, std::nullopt}));
  EXPECT_EQ(row("ABC.D"), (std::vector<std::optional<double>>{7.0, 15.0, std::nullopt}));
  // FULL had every column filled, so its stored values are untouched by the 9s offered.
  EXPECT_EQ(row("FULL"), (std::vector<std::optional<double>>{1.0, 2.0, 4.0}));
  // Only a price the file fills takes the caller's day: XYZ kept its own
  // price (0), so its day stays unset.
  auto price_date = [&](const std::string& symbol) {
    return *conn_.query_row(
        "SELECT price_date FROM market_data WHERE symbol = ?",
        [](const auto& r) { return r.template get<std::optional<std::string>>(0); }, symbol);
  };
  EXPECT_EQ(price_date("ABC.D"), "2026-12-17");
  EXPECT_EQ(price_date("XYZ"), std::nullopt);

  // A second run inserts nothing; only the NaN share count, stored as NULL,
  // is offered again and counts as an update.
  auto again = en::enricher::enrich_market_data(conn_, records, "2026-12-18");
  ASSERT_TRUE(again);
  EXPECT_EQ(again->market_data_inserted, 0);
  EXPECT_EQ(again->market_data_updated, 1);
  EXPECT_EQ(price_date("ABC.D"), "2026-12-17");  // its price was not filled again
}

TEST_F(Enricher, YieldsTryVariantsInsertOrSkip) {
  ASSERT_TRUE(conn_.execute_batch(
      "INSERT INTO market_data (symbol, trailing_yield, yield_30_day_sec) VALUES ('FULL', 1, 2);"
      "INSERT INTO market_data (symbol, trailing_yield) VALUES ('XYZ', 'n/a');"));
  // Builds a yields record with only the two yields set.
  auto yields = [](std::string symbol, std::optional<double> twelve, std::optional<double> sec) {
    en::yields::YieldsRecord r;
    r.symbol = std::move(symbol);
    r.yield_12_month = twelve;
    r.yield_30_day_sec = sec;
    return r;
  };
  const std::vector<en::yields::YieldsRecord> records = {
      yields("XYZ", 4.0, 3.0),                     // stored text counts as missing: updated
      yields("ABCD", 5.0, std::nullopt),           // ABCD refused, ABC.D inserted
      yields("FULL", 9.0, 9.0),                    // nothing to fill, FUL.L refused: skipped
      yields("NOPE", 1.0, 1.0),                    // refused: skipped
      yields("BOTH", std::nullopt, std::nullopt),  // nothing offered: skipped
  };
  // Each record's variants are tried in turn. A variant that is not in symbols is refused and does
  // not end the run; a record that writes nothing under any variant counts as one skip.
  auto s = en::enricher::enrich_yields(conn_, records);
  ASSERT_TRUE(s) << s.error().display();
  EXPECT_EQ(s->market_data_updated, 1);
  EXPECT_EQ(s->market_data_inserted, 1);
  EXPECT_EQ(s->skipped, 3);
  EXPECT_EQ(s->categories_updated, 0);

  // An empty list is not an error: the run succeeds with every count at zero.
  auto empty = en::enricher::enrich_yields(conn_, {});
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->market_data_inserted + empty->market_data_updated + empty->skipped, 0);
}

TEST_F(Enricher, WriteFailureEndsTheRun) {
  ASSERT_TRUE(conn_.execute_batch(
      "CREATE TRIGGER no_growth BEFORE UPDATE OF category ON symbols WHEN NEW.category = 'Bad'"
      " BEGIN SELECT RAISE(ABORT, 'category refused'); END;"));
  auto s = en::enricher::enrich_categories(conn_, {lookup("XYZ", "Fine"), lookup("BOTH", "Bad")});
  // The trigger's abort comes back as a Database error instead of being counted as a skip.
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error().kind(), CoreError::Kind::Database);
  EXPECT_EQ(category("XYZ"), "Fine");  // the earlier change stays
}

}  // namespace
