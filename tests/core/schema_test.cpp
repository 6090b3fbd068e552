// The base schema script: idempotence, the three views on a small fixture,
// the sleeves trigger and the reference rules.
#include <gtest/gtest.h>

#include "core/portfolio_test_db.h"
#include "db/connection.h"

namespace {

using wendle_test::PortfolioTestDb;

// Joins the type, name and SQL of every schema object, sorted by name, into one text, so two dumps
// match only if nothing was added, dropped or redefined. The coalesce matters because SQLite
// stores NULL sql for automatic indexes; concatenating NULL yields NULL, and group_concat would
// silently skip those rows.
std::string schema_dump(PortfolioTestDb& db) {
  return db.text(
      "SELECT group_concat(type || ' ' || name || ' ' || coalesce(sql, ''), char(10)) FROM "
      "(SELECT * FROM sqlite_master ORDER BY name)");
}

TEST(BaseSchema, SecondRunChangesNothing) {
  PortfolioTestDb db;
  std::string once = schema_dump(db);
  // The fixture's database already carries the schema, so this call is the second run: it must
  // succeed and leave the dump identical to the one taken before it.
  ASSERT_TRUE(portfolio_core::db::ensure_schema(db.conn()));
  EXPECT_EQ(schema_dump(db), once);
  // The counts pin the totals of each object kind. Tables named sqlite_% are SQLite's own and are
  // excluded. Indexes with NULL sql are the automatic ones behind UNIQUE or PRIMARY KEY
  // constraints, so only explicitly created indexes count toward the 14.
  EXPECT_EQ(db.text("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%'"),
            "11");
  EXPECT_EQ(db.text("SELECT count(*) FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL"), "14");
  EXPECT_EQ(db.text("SELECT count(*) FROM sqlite_master WHERE type = 'view'"), "3");
  EXPECT_EQ(db.text("SELECT count(*) FROM sqlite_master WHERE type = 'trigger'"), "1");
}

TEST(BaseSchema, FailureOnNonDatabaseIsDatabaseError) {
  wendle_test::TempDir dir;
  auto path = dir.write("junk.db", std::string(200, 'x'));
  // Opening the junk file must still succeed; the error is expected from ensure_schema, and its
  // display text puts the "database error: " prefix before SQLite's own message.
  auto conn = portfolio_core::db::open_connection(path.string());
  ASSERT_TRUE(conn);
  auto r = portfolio_core::db::ensure_schema(*conn);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().display(), "database error: file is not a database");
}

// AAA: two accounts, cost 750, gain 150, trailing yield 2.5 %.
// BBB: a symbol without holdings or market data.
// CCC: holdings with zero cost basis; category " Income " (blanks), and
// "income" (other case) only in the categories list.
void seed_views(PortfolioTestDb& db) {
  // AAA's two holdings sum to value 900 and cost 750, giving a gain of 150. CCC's zero cost basis
  // exercises the guard on the gain percent. No current_price is set anywhere, so current_price
  // stays NULL in the summary.
  db.exec(R"sql(
    INSERT INTO symbols (symbol, description, category) VALUES
      ('AAA', 'Alpha', 'Equity'), ('BBB', 'Beta', NULL), ('CCC', 'Gamma', ' Income ');
    INSERT INTO categories (name) VALUES (' Equity '), ('income'), ('Unused');
    INSERT INTO holdings (symbol, account_name, quantity, cost_basis, current_value, total_gain_loss_dollars)
      VALUES ('AAA', 'Z12345678', 10, 500, 600, 100), ('AAA', 'Z87654321', 5, 250, 300, 50),
             ('CCC', 'Z12345678', 1, 0, 100, 40);
    INSERT INTO market_data (symbol, trailing_yield, yield_30_day_sec) VALUES ('AAA', 2.5, 0), ('CCC', NULL, 4);
  )sql");
}

TEST(BaseSchema, PortfolioSummaryRows) {
  PortfolioTestDb db;
  seed_views(db);
  struct Case {
    const char* symbol;
    const char* expected;  // total_quantity|total_value|total_cost_basis|total_gain_loss|gain_loss_percent|
                           // num_accounts|current_price|trailing_yield|income_trailing|income_30day
  } cases[] = {
      {"AAA", "15.0|900.0|750.0|150.0|20.0|2|NULL|2.5|22.5|0"},
      {"BBB", "0|0|0|0|0|0|NULL|NULL|0|0"},
      {"CCC", "1.0|100.0|0.0|40.0|0|1|NULL|NULL|0|4.0"},
  };
  // Worked values for AAA: 150 / 750 * 100 = 20.0 percent, and 900 * 2.5 / 100 = 22.5 trailing
  // income. For CCC: 100 * 4 / 100 = 4.0. The text forms separate integer 0 from real 0.0, so
  // BBB's "0" totals also pin that a symbol without holdings gets integer zeros rather than NULL.
  for (const Case& c : cases) {
    // current_price and trailing_yield are coalesced to 'NULL' because a real NULL would make the
    // whole concatenated row NULL.
    std::string row = db.text(
        "SELECT total_quantity || '|' || total_value || '|' || total_cost_basis || '|' || total_gain_loss || "
        "'|' "
        "|| gain_loss_percent || '|' || num_accounts || '|' || coalesce(current_price, 'NULL') || '|' || "
        "coalesce(trailing_yield, 'NULL') || '|' || estimated_annual_income_trailing || '|' || "
        "estimated_annual_income_30day FROM portfolio_summary WHERE symbol = '" +
        std::string(c.symbol) + "'");
    EXPECT_EQ(row, c.expected) << c.symbol;
  }
}

TEST(BaseSchema, CategoryBreakdownTrimsAndKeepsCase) {
  PortfolioTestDb db;
  seed_views(db);
  // The portfolio total is 1000, so Equity is 900 / 1000 = 90.0 percent and Income is 10.0. The
  // blanks around ' Income ' and ' Equity ' are trimmed before matching. The list's 'income' stays
  // a separate, empty row from 'Income', so case is kept. Categories with no symbols still appear,
  // with zeros.
  EXPECT_EQ(
      db.text("SELECT group_concat(r, ' / ') FROM (SELECT category || '|' || symbol_count || '|' || "
              "total_value || '|' || percent_of_portfolio || '|' || estimated_annual_income_trailing || "
              "'|' || estimated_annual_income_30day AS r FROM category_breakdown)"),
      "Equity|1|900.0|90.0|22.5|0 / Income|1|100.0|10.0|0|4.0 / Unused|0|0|0.0|0|0 / income|0|0|0.0|0|0");
  db.exec("DELETE FROM holdings");
  // With no holdings the portfolio total is zero, and every category's percent comes out as
  // integer 0 rather than NULL or a division error.
  EXPECT_EQ(db.text("SELECT group_concat(percent_of_portfolio) FROM category_breakdown"), "0,0,0,0");
}

TEST(BaseSchema, SleeveSummaryAndTrigger) {
  PortfolioTestDb db;
  seed_views(db);
  db.exec(R"sql(
    INSERT INTO sleeves (sleeve_id, name, display_order, updated_at) VALUES
      ('s-1', 'Core', 1, '2000-01-01 00:00:00'), ('s-2', 'Empty', 0, '2000-01-01 00:00:00');
    INSERT INTO sleeve_symbols (sleeve_id, symbol) VALUES ('s-1', 'AAA'), ('s-1', 'BBB');
  )sql");
  // Core counts both of its symbols, but only AAA has holdings, so its value is 900, its cost 750
  // and its share 900 / 1000 = 90.0 percent. Empty has no members and shows zeros.
  EXPECT_EQ(
      db.text("SELECT group_concat(r, ' / ') FROM (SELECT name || '|' || symbol_count || '|' || total_value "
              "|| '|' || total_cost_basis || '|' || percent_of_portfolio AS r FROM sleeve_summary)"),
      "Empty|0|0|0|0.0 / Core|2|900.0|750.0|90.0");

  // An update that leaves updated_at alone is stamped; one that writes it keeps it.
  db.exec("UPDATE sleeves SET name = 'Core2' WHERE sleeve_id = 's-1'");
  // The timestamps are compared as text, which orders correctly for this fixed-width format.
  EXPECT_EQ(db.text("SELECT updated_at > '2000-01-01 00:00:00' FROM sleeves WHERE sleeve_id = 's-1'"), "1");
  db.exec("UPDATE sleeves SET name = 'Empty2', updated_at = '1999-01-01 00:00:00' WHERE sleeve_id = 's-2'");
  EXPECT_EQ(db.text("SELECT updated_at FROM sleeves WHERE sleeve_id = 's-2'"), "1999-01-01 00:00:00");
}

TEST(BaseSchema, ReferencesBlockOrCascade) {
  PortfolioTestDb db;
  seed_views(db);
  db.exec(
      "INSERT INTO sleeves (sleeve_id, name) VALUES ('s-1', 'Core'), ('s-2', 'Other');"
      "INSERT INTO sleeve_symbols (sleeve_id, symbol) VALUES ('s-1', 'AAA'), ('s-1', 'BBB')");
  // AAA is still referenced by holdings and market data, so deleting the symbol is refused. This
  // also shows that foreign keys are enforced on this connection.
  auto held = db.conn().execute("DELETE FROM symbols WHERE symbol = 'AAA'");
  ASSERT_FALSE(held);
  EXPECT_EQ(held.error().text(), "FOREIGN KEY constraint failed");
  // symbol is unique in sleeve_symbols, so a symbol can belong to at most one sleeve.
  auto second = db.conn().execute("INSERT INTO sleeve_symbols (sleeve_id, symbol) VALUES ('s-2', 'AAA')");
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error().text(), "UNIQUE constraint failed: sleeve_symbols.symbol");
  db.exec("DELETE FROM symbols WHERE symbol = 'BBB'");  // only in a sleeve: the membership goes with it
  EXPECT_EQ(db.count("sleeve_symbols"), 1);
  // Deleting a sleeve cascades to its memberships, removing AAA's last one.
  db.exec("DELETE FROM sleeves WHERE sleeve_id = 's-1'");
  EXPECT_EQ(db.count("sleeve_symbols"), 0);
}

}  // namespace
