// Snapshots: the ballast split, recording a day, reading back and comparing.
#include "snapshot/snapshot.h"

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "portfolio_test_db.h"

namespace {

using namespace portfolio_core::snapshot;

// Each case runs one holding worth 10. categorize_and_sum returns the in-market and ballast sums,
// so ballast must be exactly 10 or 0, and the two parts always add up to 10.
TEST(BallastSplit, CashlikeListOrCategoryKeywords) {
  struct Case {
    const char* symbol;
    std::optional<std::string> category;
    bool ballast;
  };
  // Categories match case-insensitively, using Unicode lower-casing, as substrings. Any run of
  // whitespace, hyphens or underscores counts as one blank, so "Money--Market" and "Fixed_Income"
  // match. The two-word keywords still need some separator, which is why "MoneyMarket" does not.
  const Case cases[] = {
      {"AAA", "Corporate Bonds", true},
      {"AAA", "Short-Term Treasuries", true},
      {"AAA", "US Treasury", true},
      {"AAA", "CASH", true},
      {"AAA", "Government Money Market", true},
      {"AAA", "Vagabond Growth", true},    // contains "bond"
      {"AAA", "MONEY MAR\u212AET", true},  // Kelvin sign lower-cases to "k"
      {"AAA", "Money-Market", true},
      {"AAA", "Money  Market", true},
      {"AAA", "Money\u00a0\tMarket", true},  // a no-break space and a tab: one blank
      {"AAA", "Money--Market", true},
      {"AAA", "Fixed_Income", true},
      {"AAA", "MoneyMarket", false},
      {"AAA", "Equity", false},
      {"AAA", "", false},
      {"AAA", std::nullopt, false},
      {"MMKT**", std::nullopt, false},  // the cash suffix alone decides nothing
      {"BBB", "Equity", true},          // on the list
      {"bbb", "Equity", true},          // the held symbol is upper-cased
  };
  // Being on this list makes a holding ballast whatever its category. The list is matched against
  // the upper-cased symbol, so "bbb" hits the entry "BBB".
  const CashlikeSet cashlike{"BBB"};
  for (const auto& c : cases) {
    HoldingSnapshot h;
    h.symbol = c.symbol;
    h.category = c.category;
    h.total_value = 10.0;
    auto [in_market, ballast] = categorize_and_sum({h}, cashlike);
    EXPECT_EQ(ballast, c.ballast ? 10.0 : 0.0) << c.symbol << " " << c.category.value_or("<none>");
    EXPECT_EQ(in_market + ballast, 10.0);
  }
}

// The cases the page's split is tested with too, from one file, so the two
// sides of the program cannot come to split one day differently.
TEST(BallastSplit, CasesSharedWithThePage) {
  // WENDLE_TEST_SUPPORT_DIR must expand to a string literal, because it is joined to the file name
  // by adjacent-literal concatenation.
  std::ifstream in(WENDLE_TEST_SUPPORT_DIR "/ballast_cases.json");
  ASSERT_TRUE(in) << "cannot read " << WENDLE_TEST_SUPPORT_DIR "/ballast_cases.json";
  const nlohmann::json file = nlohmann::json::parse(in);
  const CashlikeSet cashlike = file.at("cashLike").get<CashlikeSet>();
  // Requiring at least 10 cases keeps an empty or truncated file from passing with no checks.
  ASSERT_GE(file.at("cases").size(), 10u);
  for (const nlohmann::json& c : file.at("cases")) {
    const std::string symbol = c.at("symbol").get<std::string>();
    const std::optional<std::string> category =
        c.at("category").is_null() ? std::nullopt : std::optional(c.at("category").get<std::string>());
    const std::string side = c.at("side").get<std::string>();
    // Any label other than the two known sides fails the test rather than being read as in-market.
    ASSERT_TRUE(side == "ballast" || side == "in-market") << side;
    EXPECT_EQ(is_ballast(symbol, category, cashlike), side == "ballast")
        << symbol << " " << category.value_or("<none>");
  }
}

TEST(BallastSplit, CashlikeListLoading) {
  wendle_test::PortfolioTestDb db;
  testing::internal::CaptureStderr();
  // A missing table is treated as an empty list and produces no output on stderr.
  EXPECT_TRUE(load_cashlike_inclusions(db.conn()).empty());  // no table yet: silent
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

  db.exec("CREATE TABLE cashlike_inclusions (ticker TEXT)");
  testing::internal::CaptureStderr();
  EXPECT_TRUE(load_cashlike_inclusions(db.conn()).empty());
  // A table without the expected column also gives an empty set, but it reports the error on
  // stderr. rfind with position 0 is a starts-with check on that prefix.
  EXPECT_EQ(testing::internal::GetCapturedStderr().rfind("Error loading cashlike_inclusions: ", 0), 0u);

  db.exec("DROP TABLE cashlike_inclusions");
  db.add_cashlike_table();
  db.exec(
      "INSERT INTO symbols (symbol, description) VALUES ('BBB', 'b'), ('CCC', 'c'), ('ccc', 'c in lower "
      "case');"
      "INSERT INTO cashlike_inclusions (symbol) VALUES ('BBB'), ('CCC'), ('ccc')");
  // Upper-cased: the two spellings of one symbol are one entry.
  EXPECT_EQ(load_cashlike_inclusions(db.conn()), (CashlikeSet{"BBB", "CCC"}));
}

class CreateSnapshot : public ::testing::Test {
 protected:
  // AAA is worth 500 + 250 = 750 in market. BND's "Bonds" category makes its 200 ballast, and
  // MMKT** is ballast through the inclusion list with 300, so ballast is 500 and the total is
  // 1250. DEBT at -40 and ZERO at 0 are not positive and are left out.
  void SetUp() override {
    db.add_cashlike_table();
    db.exec(
        "INSERT INTO symbols (symbol, description, category) VALUES ('AAA', 'Alpha', 'Equity'), "
        "('BND', 'Bond fund', 'Bonds'), ('MMKT**', 'Cash', NULL), ('DEBT', 'Debit', NULL), ('ZERO', 'Zero', "
        "NULL);"
        "INSERT INTO cashlike_inclusions (symbol) VALUES ('MMKT**');"
        "INSERT INTO holdings (symbol, account_name, quantity, cost_basis, current_value, "
        "total_gain_loss_dollars) "
        "VALUES ('AAA', 'Z1', 10, 400, 500, 100), ('AAA', 'Z2', 5, 200, 250, 50), "
        "('BND', 'Z1', 20, 210, 200, -10), ('MMKT**', 'Z1', 300, NULL, 300, NULL), "
        "('DEBT', 'Z1', 1, NULL, -40, NULL), ('ZERO', 'Z1', 0, NULL, 0, NULL);"
        "INSERT INTO market_data (symbol, current_price) VALUES ('AAA', 50)");
  }

  // A failed create reports its error through EXPECT and returns a default snapshot, so the test
  // goes on and fails on values instead of crashing.
  PortfolioSnapshot create(std::optional<std::string> date) {
    auto r = create_snapshot(db.conn(), std::move(date));
    EXPECT_TRUE(r) << (r ? "" : r.error().display());
    return r ? *r : PortfolioSnapshot{};
  }

  wendle_test::PortfolioTestDb db;
};

TEST_F(CreateSnapshot, RecordsPositiveHoldingsWithTheSplit) {
  PortfolioSnapshot s = create("2024-06-01");
  EXPECT_EQ(s.snapshot_date, "2024-06-01");
  EXPECT_EQ(s.holdings_count, 3);  // the debit and the zero holding are left out
  EXPECT_DOUBLE_EQ(s.in_market_value, 750.0);
  EXPECT_DOUBLE_EQ(s.ballast_value, 500.0);
  EXPECT_DOUBLE_EQ(s.total_value, 1250.0);

  // ordered_json keeps the field order of the conversion, so the dump can be compared as exact
  // text; whole doubles print with ".0".
  nlohmann::ordered_json json = s;
  EXPECT_EQ(json.dump(), "{\"snapshot_id\":" + std::to_string(s.snapshot_id) +
                             ",\"snapshot_date\":\"2024-06-01\",\"total_value\":1250.0,"
                             "\"in_market_value\":750.0,\"ballast_value\":500.0,\"holdings_count\":3}");

  // The expected row order matches descending total value: 750, 300, 200. For AAA, quantity is 10
  // + 5 = 15 over 2 accounts, the price 50 comes from market_data, and the gain percent is (100 +
  // 50) / (400 + 200) * 100 = 25.
  auto rows = get_snapshot_holdings(db.conn(), s.snapshot_id);
  ASSERT_TRUE(rows);
  ASSERT_EQ(rows->size(), 3u);
  const SnapshotHolding& aaa = (*rows)[0];
  EXPECT_EQ(aaa.symbol, "AAA");
  EXPECT_EQ(aaa.account_positions, 2);
  EXPECT_EQ(aaa.quantity, 15.0);
  EXPECT_EQ(aaa.current_price, 50.0);
  EXPECT_EQ(aaa.gain_loss_percent, 25.0);
  EXPECT_EQ((*rows)[1].symbol, "MMKT**");
  EXPECT_EQ((*rows)[1].current_price, std::nullopt);
  EXPECT_EQ((*rows)[1].category, std::nullopt);
  EXPECT_EQ((*rows)[2].symbol, "BND");
  // MMKT**'s NULL cost basis is stored as 0.0 and flagged as not approximate.
  EXPECT_EQ(db.text("SELECT cost_basis || '/' || is_cost_basis_approximate FROM holding_history "
                    "WHERE symbol = 'MMKT**'"),
            "0.0/0");
}

TEST_F(CreateSnapshot, RecordingADayAgainUpdatesItInPlace) {
  PortfolioSnapshot first = create("2024-06-01");
  // Backdating both timestamps lets the test show that a rerun keeps created_at but refreshes
  // updated_at.
  db.exec(
      "UPDATE portfolio_snapshots SET created_at = '2000-01-01 00:00:00', updated_at = '2000-01-01 "
      "00:00:00'");
  // The old history ids are kept to prove below that every history row was replaced rather than
  // edited in place.
  const std::string old_ids = db.text("SELECT group_concat(id) FROM holding_history");

  // BND is sold since the first run: its row must not survive.
  db.exec("DELETE FROM holdings WHERE symbol = 'BND'");
  PortfolioSnapshot second = create("2024-06-01");
  EXPECT_EQ(second.snapshot_id, first.snapshot_id);
  EXPECT_EQ(second.holdings_count, 2);
  // The new total is 1250 - 200 = 1050, with BND gone.
  EXPECT_DOUBLE_EQ(second.total_value, 1050.0);
  EXPECT_EQ(
      db.text("SELECT created_at || '|' || (updated_at > '2000-01-01 00:00:00') FROM portfolio_snapshots"),
      "2000-01-01 00:00:00|1");
  EXPECT_EQ(db.text("SELECT group_concat(symbol) FROM (SELECT symbol FROM holding_history ORDER BY symbol)"),
            "AAA,MMKT**");
  // Wrapping the id list and each id in commas makes LIKE match whole ids only, so id 1 cannot
  // match inside 12.
  EXPECT_EQ(db.text("SELECT COUNT(*) FROM holding_history WHERE ',' || '" + old_ids +
                    "' || ',' LIKE "
                    "'%,' || id || ',%'"),
            "0");
}

TEST_F(CreateSnapshot, NoPositiveHoldingsGivesAZeroSnapshot) {
  // Only DEBT and ZERO remain, both excluded, yet a snapshot row with zero totals is still
  // written.
  db.exec("DELETE FROM holdings WHERE current_value > 0");
  PortfolioSnapshot s = create("2024-06-02");
  EXPECT_EQ(s.holdings_count, 0);
  EXPECT_EQ(s.total_value, 0.0);
  EXPECT_EQ(db.text("SELECT total_value || '/' || num_holdings FROM portfolio_snapshots"), "0.0/0");
  EXPECT_EQ(db.count("holding_history"), 0);
}

TEST_F(CreateSnapshot, RefusesDatesThatAreNotCalendarDays) {
  // These are wrong formats, impossible days (February 30, and February 29 in the non-leap year
  // 2023), month 13, year 0, a trailing blank and non-dates. Each is refused before anything is
  // written.
  const char* bad[] = {"20240105",   "2024-1-05",   "2024-02-30", "2023-02-29", "2024-13-01",
                       "0000-01-01", "2024-06-01 ", "06/01/2024", "",           "today"};
  for (const char* date : bad) {
    auto r = create_snapshot(db.conn(), std::string(date));
    ASSERT_FALSE(r) << date;
    EXPECT_EQ(r.error().display(), "database error: Invalid snapshot date '" + std::string(date) +
                                       "': expected a calendar date YYYY-MM-DD");
  }
  EXPECT_EQ(db.count("portfolio_snapshots"), 0);
  // 2024 is a leap year, so February 29 is accepted.
  EXPECT_TRUE(create_snapshot(db.conn(), std::string("2024-02-29")));
  // Without a date the current day is used; only its YYYY-MM-DD length is checked.
  PortfolioSnapshot today = create(std::nullopt);
  EXPECT_EQ(today.snapshot_date.size(), 10u);
}

TEST_F(CreateSnapshot, WritesAllOrNothing) {
  PortfolioSnapshot first = create("2024-06-01");
  // The doubled values make the second run differ from the first, and the trigger makes it fail
  // partway, on BND's history row. The checks below show everything was rolled back: the old
  // totals and three history rows remain, and no transaction is left open.
  db.exec(
      "UPDATE holdings SET current_value = current_value * 2;"
      "CREATE TRIGGER refuse BEFORE INSERT ON holding_history WHEN NEW.symbol = 'BND' "
      "BEGIN SELECT RAISE(ABORT, 'refused'); END");
  auto r = create_snapshot(db.conn(), std::string("2024-06-01"));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().display(), "database error: refused");
  EXPECT_FALSE(db.conn().in_transaction());
  EXPECT_EQ(db.text("SELECT total_value || '/' || num_holdings FROM portfolio_snapshots"), "1250.0/3");
  EXPECT_EQ(db.count("holding_history"), 3);
}

TEST(SnapshotReading, WindowsListsAndChanges) {
  wendle_test::PortfolioTestDb db;
  // The rows sit at 31 and 30 days ago and today. Row 4 is dated far outside every window, and its
  // holdings count is 2^32, which does not fit in 32 bits.
  db.exec(
      "INSERT INTO portfolio_snapshots (snapshot_id, snapshot_date, total_value, in_market_value, "
      "ballast_value, "
      "num_holdings) VALUES "
      "(1, date('now', '-31 days'), 100, 60, 40, 2), (2, date('now', '-30 days'), 0, 0, 0, 0), "
      "(3, date('now'), 150, 100, 50, 3), (4, '1999-01-01', 1, 1, 0, 4294967296)");

  struct WindowCase {
    std::optional<int32_t> days;
    std::vector<int64_t> ids;
  };
  // The windows list newest first and include their boundary day, so 30 days takes row 2 but not
  // row 1. A window of 0 days keeps only today, and a negative one returns nothing.
  const WindowCase windows[] = {{30, {3, 2}}, {0, {3}}, {-1, {}}, {31, {3, 2, 1}}};
  for (const auto& w : windows) {
    auto list = get_snapshots(db.conn(), w.days);
    ASSERT_TRUE(list) << list.error().display();
    std::vector<int64_t> ids;
    for (const auto& s : *list) ids.push_back(s.snapshot_id);
    EXPECT_EQ(ids, w.ids) << "days " << w.days.value_or(-999);
  }
  // The whole list fails on a count outside 32 bits.
  EXPECT_FALSE(get_snapshots(db.conn(), std::nullopt));

  struct ChangeCase {
    int64_t older, newer;
    double total, percent, in_market, ballast;
  };
  // From 1 to 3: 150 - 100 = 50, which is 50 percent of 100. In market changes by 100 - 60 = 40
  // and ballast by 50 - 40 = 10. The reverse divides by the older total of 150.
  const ChangeCase changes[] = {
      {1, 3, 50.0, 50.0, 40.0, 10.0},
      {3, 1, -50.0, -50.0 / 150.0 * 100.0, -40.0, -10.0},
      {2, 3, 150.0, 0.0, 100.0, 50.0},  // an older total of 0 gives no percent
      {3, 3, 0.0, 0.0, 0.0, 0.0},
  };
  for (const auto& c : changes) {
    auto r = calculate_changes(db.conn(), c.older, c.newer);
    ASSERT_TRUE(r) << r.error().display();
    EXPECT_DOUBLE_EQ(r->total_change, c.total);
    EXPECT_DOUBLE_EQ(r->total_change_percent, c.percent);
    EXPECT_DOUBLE_EQ(r->in_market_change, c.in_market);
    EXPECT_DOUBLE_EQ(r->ballast_change, c.ballast);
    EXPECT_EQ(r->from_date, r->oldest_snapshot.snapshot_date);
    EXPECT_EQ(r->newest_snapshot.snapshot_id, c.newer);
  }
  // An unknown snapshot id fails with the no-rows error.
  auto missing = calculate_changes(db.conn(), 1, 999);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().display(), "database error: Query returned no rows");

  // Holdings for an unknown snapshot id are not an error, just an empty list.
  auto none = get_snapshot_holdings(db.conn(), 999);
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());
}

}  // namespace
