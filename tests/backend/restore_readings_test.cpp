// Every hostile value in every column of every one of our tables, one at a
// time, in a backup holding one row per table: the restore either refuses it
// with nothing changed, or restores it and then every reading the page sends
// answers, also after a restart. The cases come from the built schema, so a
// column a migration step adds is covered as it comes; a column without a
// reading rule fails its own test.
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

// A hostile value: an SQL literal, or (NaN) a bound number.
struct Hostile {
  const char* name;
  const char* literal;  // null: `number` is bound
  double number = 0;
};

const Hostile kHostile[] = {
    {"text", "'n/a'"},
    {"a blob", "x'00ff'"},
    {"an empty blob", "x''"},
    {"a fraction", "2.5"},
    {"2^31", "2147483648"},
    {"-2^31-1", "-2147483649"},
    {"2^63-1", "9223372036854775807"},
    {"9.3e18", "9.3e18"},
    {"NaN", nullptr, std::numeric_limits<double>::quiet_NaN()},
    {"+Infinity", "9e999"},
    {"-Infinity", "-9e999"},
    {"a number in a date", "'20200105'"},
    {"NULL", "NULL"},
};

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

// Plants `value` in `column` of the backup's one row; false when our own
// schema refuses it there (NOT NULL, a CHECK, a rowid), so no backup of our
// schema can hold it (a backup of another schema is refused by the copy into
// ours: backup_test.cpp).
bool plant(const fs::path& backup, const Column& column, const Hostile& value) {
  auto conn = Connection::open(backup.string(), portfolio_core::db::kPortfolioOpenFlags);
  EXPECT_TRUE(conn);
  if (!conn) return false;
  const std::string sql = "UPDATE " + portfolio_core::db::quoted_identifier(column.table) + " SET " +
                          portfolio_core::db::quoted_identifier(column.name) + " = " +
                          (value.literal ? value.literal : "?1");
  return value.literal ? bool(conn->execute(sql)) : bool(conn->execute(sql, value.number));
}

class RestoreReadings : public testing::TestWithParam<std::string> {};

TEST(RestoreReadingRules, EveryColumnOfOursHasOne) {
  for (const Column& c : our_columns())
    EXPECT_NE(wendle_finance_lib::db::column_rule(c.table, c.name), nullptr)
        << "no reading rule for the column " << c.table << "." << c.name
        << ": add its line to kColumnRules in db/readable_rows.cpp";
}

// The cases of one table, one hostile value in one column at a time.
TEST_P(RestoreReadings, EveryHostileValueIsRefusedOrReads) {
  AppFixture app;
  const fs::path fixture = app.root() / "one_row_each.db";
  wendle_test::write_database(fixture, [](Connection& c) { ASSERT_TRUE(c.execute_batch(kOneRowEach)); });
  const fs::path backup = app.root() / "chosen.db";
  const fs::path live = app.portfolio_path();
  size_t restored = 0, refused = 0;
  for (const Column& column : our_columns()) {
    if (column.table != GetParam()) continue;
    for (const Hostile& value : kHostile) {
      SCOPED_TRACE(column.table + "." + column.name + " = " + value.name);
      fs::copy_file(fixture, backup, fs::copy_options::overwrite_existing);
      if (!plant(backup, column, value)) continue;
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
  EXPECT_GT(restored, 0u);
  std::printf("%s: %zu restored, %zu refused\n", GetParam().c_str(), restored, refused);
}

INSTANTIATE_TEST_SUITE_P(OurTables, RestoreReadings,
                         testing::ValuesIn(wendle_finance_lib::db::our_schema::tables()),
                         [](const testing::TestParamInfo<std::string>& info) { return info.param; });

}  // namespace
