// Every hostile value in every column of every one of our tables, one at a
// time: in a backup holding one row per table; in every row of a backup
// whose tables hold two rows that group together (a symbol's two trades of
// one day and side, two rows of one snapshot, one symbol in two accounts);
// and, in that backup, a number in one row beside its negative in the other.
// The restore either refuses it with nothing changed, or restores it and
// then every reading the page sends answers, also after a restart. The cases
// come from the built schema, so a column a migration step adds is covered
// as it comes; a column without a reading rule fails its own test.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "db/connection.h"
#include "db/migrations.h"
#include "db/our_schema.h"
#include "db/readable_rows.h"
#include "support/app_fixture.h"
#include "support/page_readings.h"

namespace {

namespace fs = std::filesystem;
using portfolio_core::db::Connection;
using portfolio_core::db::Row;
using wendle_test::AppFixture;
using wendle_test::Json;

// One row in each of our tables (schema_migrations holds the steps' own).
const char* const kOneRowEach = R"sql(
INSERT INTO symbols (symbol, description, category) VALUES ('AAA', 'Alpha', 'Equity');
INSERT INTO holdings (symbol, account_name, quantity, cost_basis, current_value, last_price,
                      total_gain_loss_dollars, total_gain_loss_percent)
  VALUES ('AAA', 'Z12345678', 10, 750, 900, 90, 150, 20);
INSERT INTO market_data (symbol, current_price, trailing_pe, trailing_yield, yield_30_day_sec, number_of_shares)
  VALUES ('AAA', 90, 15, 2, 1.5, 1000);
INSERT INTO portfolio_snapshots (snapshot_date, total_value, in_market_value, ballast_value, num_holdings, notes)
  VALUES ('2024-01-05', 900, 900, 0, 1, 'first');
INSERT INTO import_metadata (key, value) VALUES ('positions_digest', 'abc');
INSERT INTO holding_history (snapshot_id, symbol, total_value, gain_loss_dollar, gain_loss_percent, quantity,
                             current_price, category, account_positions, cost_basis, is_cost_basis_approximate)
  VALUES (1, 'AAA', 900, 150, 20, 10, 90, 'Equity', 1, 750, 0);
INSERT INTO market_index_history (index_symbol, index_name, price_date, close_price)
  VALUES ('^GSPC', 'S&P 500', '2024-01-05', 4700);
INSERT INTO transactions (order_date, settlement_date, symbol, description, quantity, price, action_type,
                          transaction_type, amount, commission, fees, account_id, account_name, cash_balance_after)
  VALUES ('2024-01-02', '2024-01-04', 'AAA', 'YOU SOLD', -10, 50, 'SELL', 'Cash', 500, 0, 0, 'Z12345678',
          'Individual', 500);
INSERT INTO categories (name) VALUES ('Equity');
INSERT INTO sleeves (sleeve_id, name, role, notes_markdown, review_cadence_months, extra_json, display_order)
  VALUES ('s1', 'Core', 'growth', 'notes', 6, '{}', 0);
INSERT INTO sleeve_symbols (sleeve_id, symbol) VALUES ('s1', 'AAA');
INSERT INTO cashlike_inclusions (symbol) VALUES ('AAA');
INSERT INTO cash_flows (effective_date, amount, flow_type, status, included_in_performance, description,
                        account_id, source, source_fingerprint)
  VALUES ('2024-01-03', 100, 'deposit', 'posted', 1, 'EFT', 'Z12345678', 'import', 'f1');
INSERT INTO app_state (key, value) VALUES ('a.key', 'a value');
INSERT INTO allocation_decisions (account_id, name, notes, status, idle_start, idle_end, confidence_score,
                                  confidence_factors, confirmed_at, destination_type)
  VALUES ('Z12345678', 'Sold AAA', 'why', 'confirmed', '2024-01-02', '2024-01-03', 0.9, '[]', '2024-01-05',
          'cash');
INSERT INTO allocation_decision_legs (decision_id, transaction_id, role, amount_attributed)
  VALUES (1, 1, 'source', 500);
INSERT INTO counterfactual_prices (symbol, as_of_date, price) VALUES ('AAA', '2024-01-05', 95);
INSERT INTO account_aliases (account_id, display_name) VALUES ('Z12345678', 'Main');
INSERT INTO price_splits (symbol, split_date, numerator, denominator) VALUES ('AAA', '2024-01-03', 2, 1);
INSERT INTO price_split_answers (symbol, answered_on) VALUES ('AAA', '2024-01-05');
)sql";

// A second row in each table where our readers put rows together, beside
// the first: AAA's second trade of 2024-01-02, a sale as well; BBB in the
// snapshot that holds AAA; AAA in a second account; a second snapshot,
// flow, close, leg, split and price. Tables of one row here are not planted
// again.
const char* const kSecondRows = R"sql(
INSERT INTO symbols (symbol, description, category) VALUES ('BBB', 'Beta', 'Bonds');
INSERT INTO holdings (symbol, account_name, quantity, cost_basis, current_value, last_price,
                      total_gain_loss_dollars, total_gain_loss_percent)
  VALUES ('AAA', 'Z87654321', 5, 375, 450, 90, 75, 20);
INSERT INTO market_data (symbol, current_price, trailing_pe, trailing_yield, yield_30_day_sec, number_of_shares)
  VALUES ('BBB', 10, 12, 3, 2.5, 500);
INSERT INTO portfolio_snapshots (snapshot_date, total_value, in_market_value, ballast_value, num_holdings, notes)
  VALUES ('2024-01-06', 1350, 900, 450, 2, 'second');
INSERT INTO import_metadata (key, value) VALUES ('positions_date', '2024-01-06');
INSERT INTO holding_history (snapshot_id, symbol, total_value, gain_loss_dollar, gain_loss_percent, quantity,
                             current_price, category, account_positions, cost_basis, is_cost_basis_approximate)
  VALUES (1, 'BBB', 450, 50, 12.5, 45, 10, 'Bonds', 1, 400, 0);
INSERT INTO market_index_history (index_symbol, index_name, price_date, close_price)
  VALUES ('^GSPC', 'S&P 500', '2024-01-08', 4750);
INSERT INTO transactions (order_date, settlement_date, symbol, description, quantity, price, action_type,
                          transaction_type, amount, commission, fees, account_id, account_name, cash_balance_after)
  VALUES ('2024-01-02', '2024-01-04', 'AAA', 'YOU SOLD', -5, 52, 'SELL', 'Cash', 260, 0, 0, 'Z87654321',
          'Joint', 260);
INSERT INTO categories (name) VALUES ('Bonds');
INSERT INTO sleeves (sleeve_id, name, role, notes_markdown, review_cadence_months, extra_json, display_order)
  VALUES ('s2', 'Ballast', 'ballast', NULL, 12, '{}', 1);
INSERT INTO sleeve_symbols (sleeve_id, symbol) VALUES ('s1', 'BBB');
INSERT INTO cashlike_inclusions (symbol) VALUES ('BBB');
INSERT INTO cash_flows (effective_date, amount, flow_type, status, included_in_performance, description,
                        account_id, source, source_fingerprint)
  VALUES ('2024-01-04', -50, 'withdrawal', 'posted', 1, 'EFT', 'Z87654321', 'import', 'f2');
INSERT INTO app_state (key, value) VALUES ('b.key', 'b value');
INSERT INTO allocation_decisions (account_id, name, notes, status, idle_start, idle_end, confidence_score,
                                  confidence_factors, confirmed_at, destination_type)
  VALUES ('Z87654321', 'Sold AAA too', NULL, 'proposed', '2024-01-02', '2024-01-04', 0.5, '[]', NULL, 'cash');
INSERT INTO allocation_decision_legs (decision_id, transaction_id, role, amount_attributed)
  VALUES (1, 2, 'source', 260);
INSERT INTO counterfactual_prices (symbol, as_of_date, price) VALUES ('AAA', '2024-01-06', 96);
INSERT INTO account_aliases (account_id, display_name) VALUES ('Z87654321', 'Joint');
INSERT INTO price_splits (symbol, split_date, numerator, denominator) VALUES ('AAA', '2024-01-04', 3, 2);
)sql";

// A hostile value: an SQL literal, or (NaN) a bound number.
struct Hostile {
  std::string name;
  std::optional<std::string> literal;  // none: `number` is bound
  double number = 0;
  bool has_negative = false;  // planted beside its negative in rows that group

  Hostile negative() const {
    return {"-(" + name + ")", literal ? std::optional<std::string>("-" + *literal) : std::nullopt, -number};
  }
};

const Hostile kHostile[] = {
    {"text", "'n/a'"},
    {"a blob", "x'00ff'"},
    {"an empty blob", "x''"},
    {"zero", "0"},  // what a divisor must not be
    {"a fraction", "2.5", 0, true},
    {"2^31", "2147483648", 0, true},
    {"-2^31-1", "-2147483649"},
    {"2^63-1", "9223372036854775807", 0, true},
    {"9.3e18", "9.3e18", 0, true},
    {"NaN", std::nullopt, std::numeric_limits<double>::quiet_NaN(), true},
    {"+Infinity", "9e999", 0, true},
    {"-Infinity", "-9e999"},
    {"1e308", "1e308", 0, true},  // finite, but two of them sum to infinity
    {"-1e308", "-1e308"},
    {"a number in a date", "'20200105'"},
    {"NULL", "NULL"},
};

// What one case plants in a column: `first` in the table's first row (by
// rowid), `others` in the others; without `others`, `first` in every row.
struct Planting {
  std::string what;
  Hostile first;
  std::optional<Hostile> others;
};

std::vector<Planting> plantings(bool rows_that_group) {
  std::vector<Planting> out;
  for (const Hostile& v : kHostile) out.push_back({v.name + " in every row", v, std::nullopt});
  if (rows_that_group)
    for (const Hostile& v : kHostile)
      if (v.has_negative) out.push_back({v.name + " beside its negative", v, v.negative()});
  return out;
}

struct Column {
  std::string table, name;
};

// The columns of every one of our tables, as the steps build them.
std::vector<Column> our_columns() {
  std::vector<Column> out;
  auto conn = Connection::open(":memory:", portfolio_core::db::kPortfolioOpenFlags);
  EXPECT_TRUE(conn);
  if (!conn) return out;
  EXPECT_TRUE(wendle_finance_lib::db::migrations::run_migrations(*conn));
  for (const std::string& table : wendle_finance_lib::db::our_schema::tables()) {
    auto names = conn->query_all(
        "SELECT name FROM pragma_table_info(?1) ORDER BY cid",
        [](const Row& r) { return r.get<std::string>(0); }, table);
    EXPECT_TRUE(names);
    if (names)
      for (std::string& name : *names) out.push_back({table, std::move(name)});
  }
  return out;
}

std::string bytes_of(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The texts a reading may answer with on a portfolio with one snapshot.
bool answers(const wendle_test::Answer& a) {
  return a || a.error().find("Need at least 2 snapshots") != std::string::npos;
}

// Sends every reading the page sends (support/page_readings.h); gives the
// ones that did not answer.
std::vector<std::string> unanswered_readings(AppFixture& app) {
  std::vector<std::string> failed;
  wendle_test::send_page_readings([&](const std::string& cmd, Json args) -> Json {
    const std::string sent = cmd + " " + args.dump();
    wendle_test::Answer a = app.call(cmd, std::move(args));
    if (!answers(a)) failed.push_back(sent + ": " + a.error());
    return a ? std::move(*a) : Json();
  });
  return failed;
}

// Plants the case's values in `column` of the backup; false when our own
// schema refuses them there (NOT NULL, a CHECK, a rowid, a unique key), so no
// backup of our schema can hold them (a backup of another schema is refused
// by the copy into ours: backup_test.cpp).
bool plant(const fs::path& backup, const Column& column, const Planting& planting) {
  auto conn = Connection::open(backup.string(), portfolio_core::db::kPortfolioOpenFlags);
  EXPECT_TRUE(conn);
  if (!conn) return false;
  const std::string table = portfolio_core::db::quoted_identifier(column.table);
  auto value = [](const Hostile& v, const char* parameter) { return v.literal ? *v.literal : parameter; };
  std::string sql = "UPDATE " + table + " SET " + portfolio_core::db::quoted_identifier(column.name) + " = ";
  if (!planting.others) {
    sql += value(planting.first, "?1");
    return planting.first.literal ? bool(conn->execute(sql))
                                  : bool(conn->execute(sql, planting.first.number));
  }
  sql += "CASE WHEN rowid = (SELECT min(rowid) FROM " + table + ") THEN " + value(planting.first, "?1") +
         " ELSE " + value(*planting.others, "?2") + " END";
  return planting.first.literal ? bool(conn->execute(sql))
                                : bool(conn->execute(sql, planting.first.number, planting.others->number));
}

int64_t row_count(const fs::path& database, const std::string& table) {
  auto conn = Connection::open(database.string(), portfolio_core::db::kPortfolioOpenFlags);
  EXPECT_TRUE(conn);
  if (!conn) return 0;
  auto count = conn->query_row("SELECT count(*) FROM " + portfolio_core::db::quoted_identifier(table),
                               [](const Row& r) { return r.get<int64_t>(0); });
  EXPECT_TRUE(count);
  return count ? *count : 0;
}

class RestoreReadings : public testing::TestWithParam<std::string> {};

TEST(RestoreReadingRules, EveryColumnOfOursHasOne) {
  for (const Column& c : our_columns())
    EXPECT_NE(wendle_finance_lib::db::column_rule(c.table, c.name), nullptr)
        << "no reading rule for the column " << c.table << "." << c.name
        << ": add its line to kColumnRules in db/readable_rows.cpp";
}

// The cases of one table, one planting in one column at a time, in each of
// the two backups.
TEST_P(RestoreReadings, EveryHostileValueIsRefusedOrReads) {
  AppFixture app;
  const fs::path one_row = app.root() / "one_row_each.db";
  wendle_test::write_database(one_row, [](Connection& c) { ASSERT_TRUE(c.execute_batch(kOneRowEach)); });
  const fs::path two_rows = app.root() / "rows_that_group.db";
  wendle_test::write_database(two_rows, [](Connection& c) {
    ASSERT_TRUE(c.execute_batch(kOneRowEach));
    auto second = c.execute_batch(kSecondRows);
    ASSERT_TRUE(second) << second.error().text();
  });
  const fs::path backup = app.root() / "chosen.db";
  const fs::path live = app.portfolio_path();
  size_t restored = 0, refused = 0;
  for (const fs::path& fixture : {one_row, two_rows}) {
    const bool rows_that_group = fixture == two_rows;
    if (rows_that_group && row_count(two_rows, GetParam()) < 2) continue;
    for (const Column& column : our_columns()) {
      if (column.table != GetParam()) continue;
      for (const Planting& planting : plantings(rows_that_group)) {
        SCOPED_TRACE(fixture.filename().string() + ": " + column.table + "." + column.name + " = " +
                     planting.what);
        fs::copy_file(fixture, backup, fs::copy_options::overwrite_existing);
        if (!plant(backup, column, planting)) continue;
        const std::string before = bytes_of(live);
        wendle_test::Answer r = app.call("restore_database", {{"backupFilePath", backup.string()}});
        if (!r) {
          ++refused;
          EXPECT_NE(r.error().find("Backup file is not a valid database: " + backup.string()),
                    std::string::npos)
              << r.error();
          EXPECT_EQ(bytes_of(live), before) << "a refused restore changed the live database";
          continue;
        }
        ++restored;
        for (const std::string& f : unanswered_readings(app)) ADD_FAILURE() << f;
        app.restart();
        for (const std::string& f : unanswered_readings(app)) ADD_FAILURE() << "after a restart: " << f;
      }
    }
  }
  EXPECT_GT(restored, 0u);
  std::printf("%s: %zu restored, %zu refused\n", GetParam().c_str(), restored, refused);
}

INSTANTIATE_TEST_SUITE_P(OurTables, RestoreReadings,
                         testing::ValuesIn(wendle_finance_lib::db::our_schema::tables()),
                         [](const testing::TestParamInfo<std::string>& info) { return info.param; });

}  // namespace
