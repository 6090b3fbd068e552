// The transactions of a writer take the write lock first: while another
// connection holds it, a deferred transaction that has read is refused its
// write at once, and a write transaction waits and writes. A write
// transaction begun inside one that has written is a savepoint of it; inside
// one that has only read it is refused at once, without waiting for a lock.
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
using portfolio_core::db::Transaction;
using portfolio_core::db::WriteTransaction;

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

// Counts the connection's waits for another connection's lock.
struct LockWaits : Connection::Attachment {
  int waits = 0;
  void before_lock_wait() override { ++waits; }
};

// A write by the two kinds of transaction, the second through all_or_nothing.
TEST(WriteTransactions, AWriteTransactionWaitsWhereADeferredOneIsRefused) {
  using Write = std::function<DbResult<void>(Connection&)>;
  auto read_then_insert = [](Connection& c) -> DbResult<void> {
    WENDLE_TRY(c.query_row("SELECT count(*) FROM t", [](const Row& r) { return r.get<int64_t>(0); }));
    WENDLE_TRY(c.execute("INSERT INTO t VALUES (2)"));
    return {};
  };
  struct Case {
    const char* name;
    Write write;
    bool writes;
  };
  const Case cases[] = {
      {"deferred",
       [&](Connection& c) -> DbResult<void> {
         WENDLE_TRY_ASSIGN(Transaction tx, Transaction::begin(c));
         WENDLE_TRY(read_then_insert(c));
         return tx.commit();
       },
       false},
      {"write transaction",
       [&](Connection& c) -> DbResult<void> {
         WENDLE_TRY_ASSIGN(WriteTransaction tx, WriteTransaction::begin(c, "w"));
         WENDLE_TRY(read_then_insert(c));
         return tx.commit();
       },
       true},
      {"all or nothing",
       [&](Connection& c) {
         return portfolio_core::db::all_or_nothing(c, "w", [&] { return read_then_insert(c); });
       },
       true},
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
    DbResult<void> written = c.write(mine);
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

// Where a write transaction is begun decides what it is: alone it owns its
// transaction; inside one that has written (begun for writing, or deferred
// and then written to, as the restore's copy is) it is a savepoint that its
// outer transaction keeps or drops; inside a deferred one that has only read,
// or has not read yet, it is refused with the programming error, at once
// even while another connection holds the write lock, and the outer
// transaction is left as it was.
TEST(WriteTransactions, AWriteTransactionNestsOnlyInATransactionThatHasWritten) {
  struct Case {
    const char* name;
    const char* outer;  // run first; empty: autocommit
    bool committed;     // the inner one committed, not dropped
    bool refused;
    const char* outer_end;  // run after the inner one, when there is an outer one
    int64_t rows_after;
  };
  const Case cases[] = {
      {"alone, committed", "", true, false, "", 1},
      {"alone, dropped", "", false, false, "", 0},
      {"in a write transaction, committed, the outer rolled back", "BEGIN IMMEDIATE;", true, false,
       "ROLLBACK;", 0},
      {"in a write transaction, dropped, the outer committed", "BEGIN IMMEDIATE; INSERT INTO t VALUES (9);",
       false, false, "COMMIT;", 1},
      {"in a deferred one that has written, committed", "BEGIN; INSERT INTO t VALUES (9);", true, false,
       "COMMIT;", 2},
      {"in a deferred one that has only read", "BEGIN; SELECT count(*) FROM t;", true, true, "COMMIT;", 0},
      {"in a deferred one that has not read yet", "BEGIN;", true, true, "COMMIT;", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    wendle_test::TempDir dir;
    Connection conn = opened(dir / "f.db");
    ASSERT_TRUE(conn.execute_batch("CREATE TABLE t (a INTEGER);"));
    Connection other = opened(dir / "f.db");
    const LockWaits& lock_waits = conn.attachment<LockWaits>();
    const bool nested = *c.outer != '\0';
    ASSERT_TRUE(conn.execute_batch(c.outer));
    const int txn_state = sqlite3_txn_state(conn.handle(), nullptr);
    // While the refusal is asked for, another connection holds the write
    // lock: a begin that waited for it would be seen waiting.
    if (c.refused) {
      ASSERT_TRUE(other.execute_batch("BEGIN IMMEDIATE;"));
    }
    {
      DbResult<WriteTransaction> tx = WriteTransaction::begin(conn, "inner");
      ASSERT_EQ(bool(tx), !c.refused);
      if (c.refused) {
        EXPECT_EQ(tx.error().code, SQLITE_MISUSE);
        EXPECT_EQ(tx.error().text(), portfolio_core::db::kNestedInReadingText);
        EXPECT_EQ(lock_waits.waits, 0);
        EXPECT_EQ(sqlite3_txn_state(conn.handle(), nullptr), txn_state);
        ASSERT_TRUE(other.execute_batch("ROLLBACK;"));
      } else {
        EXPECT_EQ(tx->nested(), nested);
        EXPECT_TRUE(conn.in_transaction());
        ASSERT_TRUE(conn.execute("INSERT INTO t VALUES (1)"));
        if (c.committed) {
          EXPECT_TRUE(tx->commit());
        }
      }
    }
    EXPECT_EQ(conn.in_transaction(), nested);
    ASSERT_TRUE(conn.execute_batch(c.outer_end));
    EXPECT_FALSE(conn.in_transaction());
    EXPECT_EQ(count(conn), c.rows_after);
  }
}

}  // namespace
