// The transactions of a writer take the write lock first: while another
// connection holds it, a deferred transaction that has read is refused its
// write at once, and one begun for writing waits and writes. A savepoint
// begun for writing owns its transaction in autocommit and is a plain
// savepoint inside one.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "db/sqlite.h"
#include "support/temp_dir.h"

namespace {

using portfolio_core::db::Connection;
using portfolio_core::db::DbResult;
using portfolio_core::db::Row;
using portfolio_core::db::Savepoint;
using portfolio_core::db::Transaction;

constexpr int kFlags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;

Connection opened(const std::filesystem::path& file) {
  auto conn = Connection::open(file.string(), kFlags);
  EXPECT_TRUE(conn);
  return std::move(*conn);
}

int64_t count(Connection& c) {
  auto n = c.query_row("SELECT count(*) FROM t", [](const Row& r) { return r.get<int64_t>(0); });
  EXPECT_TRUE(n);
  return n ? *n : -1;
}

TEST(WriteTransactions, ABeginForWritingWaitsWhereADeferredOneIsRefused) {
  struct Case {
    const char* name;
    std::function<DbResult<Transaction>(Connection&)> begin;
    bool writes;
  };
  const Case cases[] = {
      {"deferred", Transaction::begin, false},
      {"for writing", Transaction::begin_write, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    wendle_test::TempDir dir;
    Connection mine = opened(dir / "f.db");
    ASSERT_TRUE(mine.execute_batch("CREATE TABLE t (a INTEGER);"));
    Connection other = opened(dir / "f.db");
    ASSERT_TRUE(other.execute_batch("BEGIN IMMEDIATE; INSERT INTO t VALUES (1);"));
    std::atomic<bool> wrote{false};
    // The other connection commits 200 ms after it took the lock, or once
    // this one has answered.
    std::thread holder([&] {
      const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
      while (std::chrono::steady_clock::now() < until && !wrote.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      EXPECT_TRUE(other.execute_batch("COMMIT"));
    });
    DbResult<void> written = [&]() -> DbResult<void> {
      WENDLE_TRY_ASSIGN(Transaction tx, c.begin(mine));
      WENDLE_TRY(mine.query_row("SELECT count(*) FROM t", [](const Row& r) { return r.get<int64_t>(0); }));
      WENDLE_TRY(mine.execute("INSERT INTO t VALUES (2)"));
      return tx.commit();
    }();
    wrote = true;
    holder.join();
    EXPECT_EQ(bool(written), c.writes);
    if (!written) {
      EXPECT_EQ(written.error().code, SQLITE_BUSY);
    }
    EXPECT_FALSE(mine.in_transaction());
    EXPECT_EQ(count(mine), c.writes ? 2 : 1);  // the other's row, and this one's once it waited
  }
}

TEST(WriteTransactions, ASavepointForWritingOwnsItsTransactionOnlyInAutocommit) {
  struct Case {
    const char* name;
    bool nested;     // inside a transaction begun for writing
    bool committed;  // the savepoint committed, not dropped
    int64_t rows_after;
  };
  const Case cases[] = {
      {"alone, committed", false, true, 1},
      {"alone, dropped", false, false, 0},
      {"nested, committed, the outer rolled back", true, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    wendle_test::TempDir dir;
    Connection conn = opened(dir / "f.db");
    ASSERT_TRUE(conn.execute_batch("CREATE TABLE t (a INTEGER);"));
    std::optional<Transaction> outer;
    if (c.nested) {
      auto begun = Transaction::begin_write(conn);
      ASSERT_TRUE(begun);
      outer.emplace(std::move(*begun));
    }
    {
      auto savepoint = Savepoint::begin_write(conn, "sp");
      ASSERT_TRUE(savepoint);
      EXPECT_TRUE(conn.in_transaction());
      ASSERT_TRUE(conn.execute("INSERT INTO t VALUES (1)"));
      if (c.committed) {
        EXPECT_TRUE(savepoint->commit());
      }
    }
    EXPECT_EQ(conn.in_transaction(), c.nested);
    outer.reset();
    EXPECT_FALSE(conn.in_transaction());
    EXPECT_EQ(count(conn), c.rows_after);
  }
}

}  // namespace
