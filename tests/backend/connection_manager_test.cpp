// ConnectionManager: opening, the source rule, and write refusals that never
// wait for a lock.
#include "db/connection_manager.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "commands/init_database.h"
#include "support/app_fixture.h"
#include "support/temp_dir.h"

namespace {

using portfolio_core::db::Connection;
using portfolio_core::db::DataSource;
using wendle_finance_lib::db::ConnectionManager;
using wendle_finance_lib::error::AppResult;
using wendle_finance_lib::error::Error;

// Builds a demo and a portfolio database in a temporary folder, each holding a marker row with its
// own name, then a manager over the two; if create fails, the failure is recorded and manager
// stays null.
struct Databases {
  wendle_test::TempDir dir;
  std::unique_ptr<ConnectionManager> manager;

  Databases() {
    // Each database is written with an insert of its name under key 'marker', so read_marker shows
    // which file a connection opened.
    auto marker = [](const char* name) {
      return [name](Connection& c) {
        ASSERT_TRUE(c.execute("INSERT INTO app_state (key, value) VALUES ('marker', ?1)", std::string(name)));
      };
    };
    wendle_test::write_database(dir / "demo.db", marker("demo"));
    wendle_test::write_database(dir / "data" / "portfolio.db", marker("portfolio"));
    // The demo path comes first, then the portfolio path.
    auto made =
        ConnectionManager::create((dir / "demo.db").string(), (dir / "data" / "portfolio.db").string());
    EXPECT_TRUE(made) << (made ? "" : made.error().display());
    if (made) manager = std::move(*made);
  }
};

// Reads the marker row, which names the database that the connection opened.
AppResult<std::string> read_marker(Connection& c) {
  WENDLE_TRY_ASSIGN(std::string v,
                    c.query_row("SELECT value FROM app_state WHERE key = 'marker'",
                                [](const portfolio_core::db::Row& r) { return r.get<std::string>(0); }));
  return v;
}

TEST(ConnectionManager, SourceChoosesTheDatabase) {
  Databases db;
  struct Case {
    std::optional<DataSource> source;
    const char* expected;
  } cases[] = {{std::nullopt, "portfolio"}, {DataSource::Portfolio, "portfolio"}, {DataSource::Demo, "demo"}};
  for (const Case& c : cases) {
    EXPECT_EQ(*db.manager->with_read_conn(c.source, read_marker), c.expected);
    // The flag false asks for a read, so with_conn must choose the same database as
    // with_read_conn.
    EXPECT_EQ(*db.manager->with_conn(c.source, false, read_marker), c.expected);
  }
  // Write connections with no source also go to the portfolio.
  EXPECT_EQ(*db.manager->with_write_conn(std::nullopt, read_marker), "portfolio");
  EXPECT_EQ(*db.manager->with_write_conn_mut(DataSource::Portfolio, read_marker), "portfolio");

  // The demo connection itself refuses changes.
  auto write = db.manager->with_read_conn(DataSource::Demo, [](Connection& c) -> AppResult<void> {
    WENDLE_TRY(c.execute("DELETE FROM app_state"));
    return {};
  });
  // The demo file is opened read-only, so even work given a read connection gets SQLite's
  // read-only error.
  ASSERT_FALSE(write);
  EXPECT_EQ(write.error().display(), "database error: attempt to write a readonly database");
}

TEST(ConnectionManager, DemoWriteIsRefusedWithoutWaitingForTheLock) {
  Databases db;
  std::promise<void> held, release;
  // This thread holds the portfolio's read connection until release is set, so any call that waits
  // for that lock would block.
  std::thread holder([&] {
    (void)db.manager->with_read_conn(DataSource::Portfolio, [&](Connection&) -> AppResult<void> {
      held.set_value();
      release.get_future().wait();
      return {};
    });
  });
  held.get_future().wait();

  bool work_ran = false;
  auto work = [&](Connection&) -> AppResult<void> {
    work_ran = true;
    return {};
  };
  // The three demo writes run on another thread, so a blocked call shows up as a timeout here
  // rather than as a hang.
  auto refusals = std::async(std::launch::async, [&] {
    return std::vector<AppResult<void>>{db.manager->with_write_conn(DataSource::Demo, work),
                                        db.manager->with_write_conn_mut(DataSource::Demo, work),
                                        db.manager->with_conn(DataSource::Demo, true, work)};
  });
  bool immediate = refusals.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
  // Release comes before the assertion, so the holder thread is joined even when the refusals
  // timed out.
  release.set_value();
  holder.join();
  ASSERT_TRUE(immediate) << "a demo write waited for the portfolio lock";
  for (const auto& r : refusals.get()) {
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind(), Error::Kind::DemoReadOnly);
  }
  EXPECT_FALSE(work_ran);
}

TEST(ConnectionManager, FailedWorkReleasesTheLock) {
  Databases db;
  // The work's own error comes back unchanged, and the later read still works, which shows the
  // failure left the lock released.
  auto failed = db.manager->with_write_conn(std::nullopt, [](Connection&) -> AppResult<void> {
    return portfolio_core::fail(Error::message("stop"));
  });
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().display(), "stop");
  EXPECT_EQ(*db.manager->with_read_conn(std::nullopt, read_marker), "portfolio");
}

TEST(ConnectionManager, OpeningFailuresAndCreatedDirectories) {
  wendle_test::TempDir dir;
  auto missing_demo =
      ConnectionManager::create((dir / "none.db").string(), (dir / "p" / "portfolio.db").string());
  ASSERT_FALSE(missing_demo);
  EXPECT_EQ(missing_demo.error().display(), "database error: unable to open database file");
  // The demo is opened first, so its failure returns before any portfolio folder is made.
  EXPECT_FALSE(std::filesystem::exists(dir / "p"));  // the portfolio path is not touched

  wendle_test::write_database(dir / "demo.db");
  // A plain file takes the place of the portfolio's parent folder, so creating that folder fails
  // as a Core i/o error.
  dir.write("blocker", "a file where a directory should be");
  auto bad_parent =
      ConnectionManager::create((dir / "demo.db").string(), (dir / "blocker" / "portfolio.db").string());
  ASSERT_FALSE(bad_parent);
  EXPECT_EQ(bad_parent.error().kind(), Error::Kind::Core);
  EXPECT_EQ(bad_parent.error().display().rfind("core error: i/o error: ", 0), 0u)
      << bad_parent.error().display();

  // Missing parent folders, here two deep, are created and the portfolio file is made inside them.
  auto fresh =
      ConnectionManager::create((dir / "demo.db").string(), (dir / "a" / "b" / "portfolio.db").string());
  ASSERT_TRUE(fresh);
  EXPECT_TRUE(std::filesystem::is_regular_file(dir / "a" / "b" / "portfolio.db"));
}

TEST(ConnectionManager, InitDatabaseRunsTheBaseScriptOnThePortfolio) {
  Databases db;
  // Demo is refused with the read-only message; with no source, the script runs on the portfolio
  // and the marker row is still there.
  auto demo = wendle_finance_lib::commands::init_database(*db.manager, DataSource::Demo);
  ASSERT_FALSE(demo);
  EXPECT_EQ(demo.error().display(), "demo portfolio is read-only");
  EXPECT_TRUE(wendle_finance_lib::commands::init_database(*db.manager, std::nullopt));
  EXPECT_EQ(*db.manager->with_read_conn(std::nullopt, read_marker), "portfolio");
}

}  // namespace
