// The key-value application state.
#include "db/app_state.h"

#include <gtest/gtest.h>

#include "db/connection.h"
#include "db/migrations.h"
#include "support/temp_dir.h"

namespace {

using portfolio_core::db::Connection;
namespace app_state = wendle_finance_lib::db::app_state;

// migrated opens portfolio.db in the temporary folder and runs the migrations that create
// app_state. It uses EXPECT rather than ASSERT because it returns a value.
Connection migrated(const wendle_test::TempDir& dir) {
  auto conn = portfolio_core::db::open_connection((dir / "portfolio.db").string());
  EXPECT_TRUE(conn);
  EXPECT_TRUE(wendle_finance_lib::db::migrations::run_migrations(*conn));
  return std::move(*conn);
}

TEST(AppState, WritesAndReads) {
  wendle_test::TempDir dir;
  Connection conn = migrated(dir);
  ASSERT_TRUE(app_state::set_string(conn, "onboarding.state", "has_data"));
  // Back-dating the row lets the final query show that the second set_string restamped the same
  // row instead of adding another.
  ASSERT_TRUE(conn.execute("UPDATE app_state SET updated_at = '2000-01-01 00:00:00'"));
  ASSERT_TRUE(app_state::set_string(conn, "onboarding.state", "onboarded"));
  // set_bool stores true as "1" and false as "0", which get_string then reads back as text.
  ASSERT_TRUE(app_state::set_bool(conn, "onboarding.step.import_done", true));
  ASSERT_TRUE(app_state::set_bool(conn, "onboarding.step.export_done", false));
  // This blob is written with raw SQL, bypassing set_string, so the table holds a value of a type
  // other than text.
  ASSERT_TRUE(conn.execute("INSERT INTO app_state (key, value) VALUES ('ui.blob', CAST('1' AS BLOB))"));

  struct Case {
    const char* key;
    std::optional<std::string> value;
  } cases[] = {
      {"onboarding.state", "onboarded"},
      {"onboarding.step.import_done", "1"},
      {"onboarding.step.export_done", "0"},
      {"onboarding.never_written", std::nullopt},
      {"ui.blob", std::nullopt},  // a value that is not text reads as absent
  };
  for (const Case& c : cases) {
    auto got = app_state::get_string(conn, c.key);
    // get_string fails only on a database error. A missing key and a non-text value both succeed
    // with an empty optional.
    ASSERT_TRUE(got) << c.key;
    EXPECT_EQ(*got, c.value) << c.key;
  }
  // count(*) shows there is one row, and max(updated_at > old stamp) shows it now carries a newer
  // time.
  auto rows = conn.query_row(
      "SELECT count(*) || '|' || max(updated_at > '2000-01-01 00:00:00') FROM app_state "
      "WHERE key = 'onboarding.state'",
      [](const portfolio_core::db::Row& r) { return r.get<std::string>(0); });
  ASSERT_TRUE(rows);
  EXPECT_EQ(*rows, "1|1");  // one row, stamped anew by the second write
}

// Without migrations there is no app_state table. Both get and set then fail, carrying SQLite's
// own message instead of reading as absent.
TEST(AppState, MissingTableIsDatabaseError) {
  wendle_test::TempDir dir;
  auto conn = portfolio_core::db::open_connection((dir / "bare.db").string());
  ASSERT_TRUE(conn);
  auto got = app_state::get_string(*conn, "onboarding.state");
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().display(), "database error: no such table: app_state");
  auto set = app_state::set_bool(*conn, "onboarding.step.import_done", true);
  ASSERT_FALSE(set);
  EXPECT_EQ(set.error().display(), "database error: no such table: app_state");
}

}  // namespace
