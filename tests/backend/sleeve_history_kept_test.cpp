// The sleeve histories answered from the holdings and trades the connection
// keeps: after each way the stored data can change, a warm application
// answers what a newly opened one answers (the value texts kept for the
// member series included), and it reads a table again only
// when that table may have changed (membership and sleeve writes keep both
// kept values). Inside a transaction of the caller's the kept values are not used.
#include "commands/sleeve_history_kept.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>

#include "commands/sleeve_history.h"
#include "db/connection.h"
#include "db/load_aside.h"
#include "sql_seed.h"
#include "support/app_fixture.h"
#include "support/permission_bound.h"

namespace {

namespace history = wendle_finance_lib::commands::sleeve_history;
using portfolio_core::db::Connection;
using wendle_finance_lib::db::ConnectionManager;
using wendle_test::AppFixture;
using wendle_test::exec;
using wendle_test::Json;

// Sleeve "s" holds AAA and BBB; CCC is nobody's. Three snapshots, trades of
// two days with a group of two BUYs.
constexpr const char* kSeed =
    "INSERT INTO symbols (symbol, description) VALUES ('AAA', 'a'), ('BBB', 'b'), ('CCC', 'c');"
    "INSERT INTO sleeves (sleeve_id, name) VALUES ('s', 'S');"
    "INSERT INTO sleeve_symbols (sleeve_id, symbol) VALUES ('s', 'BBB'), ('s', 'AAA');"
    "INSERT INTO portfolio_snapshots (snapshot_id, snapshot_date, total_value, in_market_value, "
    "ballast_value, num_holdings) VALUES (1, '2024-01-01', 1, 1, 0, 1), (2, '2024-02-01', 1, 1, 0, 1), "
    "(3, date('now', '-1 days'), 1, 1, 0, 1);"
    "INSERT INTO holding_history (snapshot_id, symbol, total_value, cost_basis, is_cost_basis_approximate) "
    "VALUES (1, 'AAA', 10, 8, 0), (1, 'BBB', 0.1, NULL, 1), (2, 'AAA', 0.2, 0.1, 0), (2, 'BBB', 0.3, 0.3, 0),"
    " (2, 'CCC', 5, 5, 0), (3, 'AAA', 12, 9, 0), (3, 'CCC', 6, 6, 1);"
    "INSERT INTO transactions (order_date, settlement_date, symbol, quantity, price, action_type, "
    "account_id, amount, description, transaction_type) "
    "VALUES ('2024-01-02', 'x', 'AAA', 1, 10, 'BUY', 'Z1', -10, 'B', 'Cash'), "
    "('2024-01-02', 'x', 'AAA', 0.5, 12, 'BUY', 'Z2', -6, 'B', 'Cash'), "
    "('2024-01-02', 'x', 'BBB', -2, 3, 'SELL', 'Z1', 6, 'S', 'Cash'), "
    "('2024-02-05', 'x', 'CCC', 4, 2, 'BUY', 'Z1', -8, 'B', 'Cash');";

// The four histories of "s" as the commands write them.
std::string histories(ConnectionManager& m) {
  std::string out;
  auto add = [&](const wendle_finance_lib::error::AppResult<portfolio_core::util::JsonText>& r) {
    out += r ? r->text : "error: " + r.error().display();
    out += '\n';
  };
  add(history::get_sleeve_value_history(m, "s", std::nullopt, std::nullopt));
  add(history::get_sleeve_value_history(m, "s", 30, std::nullopt));
  add(history::get_sleeve_performance_history(m, "s", std::nullopt, std::nullopt));
  add(history::get_sleeve_symbol_history(m, "s", std::nullopt));
  add(history::get_sleeve_transactions(m, "s", std::nullopt));
  return out;
}

// What an application that opens the database now answers.
std::string newly_opened(AppFixture& app) {
  auto fresh = app.open_again();
  return fresh ? histories(*fresh) : "cannot open";
}

history::SleeveHistoryKeptStats stats(AppFixture& app) {
  return app.portfolio([](Connection& c) { return history::sleeve_history_kept_stats(c); });
}

TEST(SleeveHistoryKept, WarmRepliesFollowEveryChange) {
  struct Case {
    const char* name;
    uint64_t holding_loads, trade_loads;  // passes over each table the change costs
    bool shows;                           // the replies differ afterwards
    std::function<void(AppFixture&)> change;
  };
  auto sql = [](std::string text) { return [text](AppFixture& app) { exec(app, text); }; };
  auto command = [](std::string name, Json args) {
    return [name, args](AppFixture& app) { app.reply(name, args); };
  };
  const Case cases[] = {
      {"nothing", 0, 0, false, [](AppFixture&) {}},
      {"a value updated", 1, 0, true,
       sql("UPDATE holding_history SET total_value = 0.7 WHERE snapshot_id = 2 AND symbol = 'AAA'")},
      {"a cost basis cleared", 1, 0, true,
       sql("UPDATE holding_history SET cost_basis = NULL WHERE symbol = 'AAA'")},
      {"a holding added", 1, 0, true,
       sql("INSERT INTO holding_history (snapshot_id, symbol, total_value) VALUES (3, 'BBB', 4)")},
      {"a holding replaced", 1, 0, true,
       sql("INSERT OR REPLACE INTO holding_history (snapshot_id, symbol, total_value) VALUES (1, 'AAA', 3)")},
      {"a snapshot deleted", 1, 0, true,
       sql("DELETE FROM holding_history WHERE snapshot_id = 2; DELETE FROM portfolio_snapshots WHERE "
           "snapshot_id = 2;")},
      // The snapshot list is read on every call; the kept values never read it.
      {"a snapshot redated", 0, 0, true,
       sql("UPDATE portfolio_snapshots SET snapshot_date = '2023-06-01' WHERE snapshot_id = 2")},
      {"a value stored as text", 1, 0, true,
       sql("UPDATE holding_history SET total_value = 'lots' WHERE snapshot_id = 1 AND symbol = 'BBB'")},
      {"a trade added", 0, 1, true,
       sql("INSERT INTO transactions (order_date, settlement_date, symbol, quantity, price, action_type, "
           "account_id) VALUES ('2024-01-02', 'x', 'AAA', 2, 1, 'BUY', 'Z3')")},
      {"a trade's quantity zeroed", 0, 1, true,
       sql("UPDATE transactions SET quantity = 0 WHERE symbol = 'BBB'")},
      {"every trade deleted", 0, 1, true, sql("DELETE FROM transactions")},
      {"a write rolled back", 1, 0, false,
       sql("BEGIN; UPDATE holding_history SET total_value = 99; ROLLBACK;")},
      {"a new column", 1, 1, false, sql("ALTER TABLE holding_history ADD COLUMN note TEXT")},
      {"another connection's write", 1, 1, true,
       [](AppFixture& app) {
         auto other = portfolio_core::db::open_connection(app.portfolio_path().string());
         ASSERT_TRUE(other);
         exec(*other, "UPDATE holding_history SET total_value = 42 WHERE symbol = 'BBB'");
       }},
      // Restored over copies of a changed state: back to the seed's replies.
      {"a restore", 2, 2, false,
       [](AppFixture& app) {
         const std::string backed_up =
             app.reply("backup_database", {{"backupPath", app.root().string()}}).get<std::string>();
         exec(app,
              "UPDATE holding_history SET total_value = 1; DELETE FROM transactions WHERE symbol = 'AAA';");
         const std::string changed = histories(app.conn());
         app.reply("restore_database", {{"backupFilePath", backed_up.substr(backed_up.find(": ") + 2)}});
         EXPECT_NE(histories(app.conn()), changed);
       }},
      // The sleeve's own writes: membership is read on every call.
      {"a member added", 0, 0, true, command("add_symbol_to_sleeve", {{"sleeveId", "s"}, {"symbol", "CCC"}})},
      {"a member removed", 0, 0, true,
       command("remove_symbol_from_sleeve", {{"sleeveId", "s"}, {"symbol", "AAA"}})},
      {"the sleeve renamed", 0, 0, false, command("update_sleeve", {{"sleeveId", "s"}, {"name", "T"}})},
      {"a symbol described anew", 0, 0, false,
       sql("UPDATE symbols SET description = 'z' WHERE symbol = 'AAA'")},
  };
  for (const Case& c : cases) {
    AppFixture app;
    exec(app, kSeed);
    const std::string before = histories(app.conn());
    ASSERT_EQ(before, newly_opened(app)) << c.name;
    ASSERT_EQ(histories(app.conn()), before) << c.name;
    const history::SleeveHistoryKeptStats warm = stats(app);
    EXPECT_EQ(warm.holdings.loads, 1u) << c.name;
    EXPECT_EQ(warm.trades.loads, 1u) << c.name;
    // The member series' value texts are kept with the rows, so each change
    // below also shows whether they are dropped with it.
    EXPECT_GT(warm.text_bytes, 0u) << c.name;
    c.change(app);
    const std::string after = histories(app.conn());
    EXPECT_EQ(after, newly_opened(app)) << c.name;
    EXPECT_EQ(after != before, c.shows) << c.name;
    const history::SleeveHistoryKeptStats now = stats(app);
    EXPECT_EQ(now.holdings.loads - warm.holdings.loads, c.holding_loads) << c.name;
    EXPECT_EQ(now.trades.loads - warm.trades.loads, c.trade_loads) << c.name;
  }
}

// Every field of the kept holding and trade records against the plain
// statements' (which answer inside a transaction of the caller's, where the
// kept values are not used), over rows whose fields all differ, so that a
// field the kept path leaves out or mixes up (in its load, its grouping or
// its record) shows in the replies. Sleeve "k" holds DDD and EEE:
//   value series, snapshot 1: 10.25 + 3.125 = 13.375; snapshot 2: 11.5 + 4.0625 = 15.5625
//   performance, snapshot 1: cost 7.5 (EEE's is NULL), marked by DDD's 1,
//     gain (13.375 - 7.5) / 7.5 x 100 = 78.33 %;
//   snapshot 2: cost 8.75 + 2.5 = 11.25, no mark, gain (15.5625 - 11.25) / 11.25 x 100 = 38.33 %
//   trades: DDD 2024-01-02 BUY 2 x 10.5 and 1 x 4.25: quantity 3, price (21 + 4.25) / 3 = 8.4167,
//     2 orders; EEE 2024-01-03 SELL -5 x 6.75: quantity 5, price 6.75, 1 order.
TEST(SleeveHistoryKept, KeptRecordsMatchThePlainStatementsFieldByField) {
  AppFixture app;
  exec(
      app,
      "INSERT INTO symbols (symbol, description) VALUES ('DDD', 'd'), ('EEE', 'e');"
      "INSERT INTO sleeves (sleeve_id, name) VALUES ('k', 'K');"
      "INSERT INTO sleeve_symbols (sleeve_id, symbol) VALUES ('k', 'EEE'), ('k', 'DDD');"
      "INSERT INTO portfolio_snapshots (snapshot_id, snapshot_date, total_value, in_market_value, "
      "ballast_value, num_holdings) VALUES (1, '2024-01-01', 1, 1, 0, 1), (2, '2024-02-01', 1, 1, 0, 1);"
      "INSERT INTO holding_history (snapshot_id, symbol, total_value, cost_basis, is_cost_basis_approximate) "
      "VALUES (1, 'DDD', 10.25, 7.5, 1), (2, 'DDD', 11.5, 8.75, 0), (1, 'EEE', 3.125, NULL, 0), "
      "(2, 'EEE', 4.0625, 2.5, 0);"
      "INSERT INTO transactions (order_date, settlement_date, symbol, quantity, price, action_type, "
      "account_id, amount) VALUES ('2024-01-02', 'x', 'DDD', 2, 10.5, 'BUY', 'Z1', -21), "
      "('2024-01-02', 'x', 'DDD', 1, 4.25, 'BUY', 'Z1', -4.25), "
      "('2024-01-03', 'x', 'EEE', -5, 6.75, 'SELL', 'Z1', 33.75);");
  auto replies = [&] {
    std::string out;
    auto add = [&](const wendle_finance_lib::error::AppResult<portfolio_core::util::JsonText>& r) {
      out += r ? r->text : "error: " + r.error().display();
      out += '\n';
    };
    add(history::get_sleeve_value_history(app.conn(), "k", std::nullopt, std::nullopt));
    add(history::get_sleeve_performance_history(app.conn(), "k", std::nullopt, std::nullopt));
    add(history::get_sleeve_symbol_history(app.conn(), "k", std::nullopt));
    add(history::get_sleeve_transactions(app.conn(), "k", std::nullopt));
    return out;
  };
  const std::string kept = replies();
  ASSERT_EQ(stats(app).holdings.loads, 1u);
  ASSERT_EQ(stats(app).trades.loads, 1u);
  exec(app, "BEGIN;");
  const std::string plain = replies();
  exec(app, "ROLLBACK;");
  EXPECT_EQ(stats(app).holdings.loads, 1u);  // the plain run left the kept values alone
  EXPECT_EQ(kept, plain);
  // The figures themselves, so that neither side can be wrong alike.
  EXPECT_NE(kept.find(R"({"snapshotDate":"2024-01-01","totalValue":13.375,"totalCostBasis":7.5,)"
                      R"("gainLossPercent":78.33333333333333,"isApproximate":1})"),
            std::string::npos)
      << kept;
  EXPECT_NE(kept.find(R"({"order_date":"2024-01-02","symbol":"DDD","action_type":"BUY","net_quantity":3.0,)"
                      R"("weighted_avg_price":8.416666666666666,"num_orders":2})"),
            std::string::npos)
      << kept;
}

TEST(SleeveHistoryKept, NotUsedInsideTheCallersTransaction) {
  AppFixture app;
  exec(app, kSeed);
  const std::string before = histories(app.conn());
  app.portfolio([&](Connection& c) {
    exec(c, "BEGIN; UPDATE holding_history SET total_value = 1000 WHERE symbol = 'AAA';");
    auto inside = history::kept_sleeve_rows(c, "s", std::nullopt, false);
    ASSERT_TRUE(inside);
    EXPECT_FALSE(*inside);  // the caller reads through SQLite
    auto trades = history::kept_sleeve_trades(c, "s");
    ASSERT_TRUE(trades);
    EXPECT_FALSE(*trades);
    exec(c, "ROLLBACK;");
  });
  EXPECT_EQ(histories(app.conn()), before);
  const history::SleeveHistoryKeptStats now = stats(app);
  EXPECT_GT(now.bytes, 0u);
  EXPECT_EQ(now.holdings.loads, 2u);  // the rolled-back write still counts as a change
}

// Every table counts as large: each load runs aside, for the test's length.
struct EveryLoadAside {
  EveryLoadAside() { history::set_rows_loaded_aside(0); }
  ~EveryLoadAside() { history::set_rows_loaded_aside(100'000); }
};

// The plain statements' replies: inside a transaction of the caller's the
// kept values are not used.
std::string plain_histories(AppFixture& app) {
  exec(app, "BEGIN;");
  const std::string plain = histories(app.conn());
  exec(app, "ROLLBACK;");
  return plain;
}

// Asks `done` again until it holds, under a deadline; gives its last answer.
bool eventually(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// Asks for the histories until no load is left aside (each answer must be
// the plain one); gives the last answer.
std::string histories_once_loaded(AppFixture& app, const std::string& plain) {
  std::string replies;
  const bool loaded = eventually([&] {
    replies = histories(app.conn());
    EXPECT_EQ(replies, plain);
    return stats(app).loading_aside == 0;
  });
  EXPECT_TRUE(loaded) << "the loads aside did not end in time";
  return replies;
}

// A large table is loaded on a connection and thread of its own: the call
// that starts the load answers through the plain statements at once, so do
// the calls while it runs, and a later call takes the kept value in; a change
// made while it ran has it loaded again, never served stale.
TEST(SleeveHistoryKept, LargeTablesAreLoadedAsideWhileThePlainStatementsAnswer) {
  EveryLoadAside aside;
  {
    AppFixture app;
    exec(app, kSeed);
    const std::string plain = plain_histories(app);
    auto first = history::get_sleeve_value_history(app.conn(), "s", std::nullopt, std::nullopt);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->text + "\n", plain.substr(0, plain.find('\n') + 1));
    history::SleeveHistoryKeptStats started = stats(app);
    EXPECT_EQ(started.holdings.loads, 1u);
    EXPECT_EQ(started.loading_aside, 1);  // taken in by a later call, not this one
    EXPECT_EQ(started.bytes, 0u);
    histories_once_loaded(app, plain);
    EXPECT_EQ(histories(app.conn()), plain);
    const history::SleeveHistoryKeptStats loaded = stats(app);
    EXPECT_EQ(loaded.holdings.loads, 1u);
    EXPECT_EQ(loaded.trades.loads, 1u);
    EXPECT_GT(loaded.text_bytes, 0u);  // the member series came from the kept rows
  }
  {
    AppFixture app;
    exec(app, kSeed);
    ASSERT_TRUE(history::get_sleeve_value_history(app.conn(), "s", std::nullopt, std::nullopt));
    // The load has read the rows as they were before the change.
    ASSERT_TRUE(eventually([&] { return stats(app).running_aside == 0; }));
    exec(app, "UPDATE holding_history SET total_value = 0.7 WHERE snapshot_id = 3 AND symbol = 'AAA'");
    const std::string plain = plain_histories(app);
    EXPECT_EQ(histories_once_loaded(app, plain), newly_opened(app));
    EXPECT_EQ(stats(app).holdings.loads, 2u);  // the load begun before the change was dropped
  }
  {
    // Closed while a load runs aside: the load is stopped and waited for.
    AppFixture app;
    exec(app, kSeed);
    ASSERT_TRUE(history::get_sleeve_transactions(app.conn(), "s", std::nullopt));
    EXPECT_EQ(stats(app).loading_aside, 1);
  }
}

// A load aside that fails (here its connection cannot open the file, which
// the application's own connection opened before its mode changed) is read
// again on the application's connection, which answers as always.
TEST(SleeveHistoryKept, AFailedLoadAsideIsReadAgainByTheCaller) {
  EveryLoadAside aside;
  AppFixture app;
  exec(app, kSeed);
  const std::string plain = plain_histories(app);
  std::filesystem::permissions(app.portfolio_path(), std::filesystem::perms::none);
  std::string first, second;
  const std::string skipped = wendle_test::run_bound_by_permissions([&] {
    ASSERT_FALSE(wendle_test::can_read(app.portfolio_path()));
    first = histories(app.conn());
    // The load aside ends by itself once it failed to open.
    EXPECT_TRUE(eventually([&] {
      second = histories(app.conn());
      return stats(app).loading_aside == 0;
    }));
  });
  std::filesystem::permissions(app.portfolio_path(),
                               std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  if (!skipped.empty()) GTEST_SKIP() << skipped;
  EXPECT_EQ(first, plain);
  EXPECT_EQ(second, plain);
  const history::SleeveHistoryKeptStats now = stats(app);
  EXPECT_EQ(now.loading_aside, 0);
  EXPECT_EQ(now.holdings.loads, 2u);  // the failed pass aside, then the caller's own
  EXPECT_GT(now.text_bytes, 0u);
  EXPECT_EQ(histories(app.conn()), plain);
}

}  // namespace

namespace {

// Holds one piece (numbered from 0) of the first holdings load at its start,
// once: inside its read, with the file's read lock taken, until it is
// stopped (or, failing that, a long count ends); or between two reads,
// holding no lock, until released (or a deadline passes).
class HeldPiece {
 public:
  enum class Hold { kInsideRead, kBetweenReads };
  HeldPiece(int piece, Hold how) : piece_(piece), how_(how) {
    history::set_aside_load_hook(
        [this](Connection& c, std::string_view table, int piece) { hold(c, table, piece); });
  }
  ~HeldPiece() { history::set_aside_load_hook({}); }
  std::atomic<bool> entered{false}, stopped{false}, released{false};

 private:
  void hold(Connection& c, std::string_view table, int piece) {
    if (table != "holding_history" || piece != piece_ || !armed_.exchange(false)) return;
    if (how_ == Hold::kBetweenReads) {
      entered = true;
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
      while (!released && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      return;
    }
    auto count = [](const portfolio_core::db::Row& r) { return r.get<int64_t>(0); };
    ASSERT_TRUE(c.query_row("SELECT count(*) FROM holding_history", count));
    entered = true;
    // About 2e9 rows of the 7-row table joined with itself: it reads only
    // what the load reads.
    auto held = c.query_row(
        "SELECT count(*) FROM holding_history a, holding_history b, holding_history c, holding_history d, "
        "holding_history e, holding_history f, holding_history g, holding_history h, holding_history i, "
        "holding_history j, holding_history k",
        count);
    stopped = !held && held.error().code == SQLITE_INTERRUPT;
  }
  const int piece_;
  const Hold how_;
  std::atomic<bool> armed_{true};
};

// A load reads at most two rows a piece, for the test's length.
struct TwoRowPieces {
  TwoRowPieces() { history::set_rows_per_piece(2); }
  ~TwoRowPieces() { history::set_rows_per_piece(std::numeric_limits<int64_t>::max()); }
};

std::string members_of_s(AppFixture& app) {
  auto r = app.portfolio([](Connection& c) {
    return c.query_row(
        "SELECT group_concat(symbol) FROM (SELECT symbol FROM sleeve_symbols WHERE sleeve_id = "
        "'s' ORDER BY symbol)",
        [](const portfolio_core::db::Row& row) { return row.get<std::string>(0); });
  });
  return r ? *r : "<" + r.error().text() + ">";
}

}  // namespace

// A load aside reads holding_history's 7 rows two at a time, each piece in a
// read transaction of its own. A write on the application's connection
// while a piece holds the file's read lock stops that piece instead of
// waiting it out, and answers success; one between two pieces waits for
// nothing. Before each piece the load looks at what changed: a write to a
// table it has not read (the sleeve's members) lets it read on, and the copy
// it completes is served; a write to holding_history has it start again from
// its first row. Either way the copy answers what the tables now hold.
TEST(SleeveHistoryKept, AWriteStopsOnlyTheRunningPieceOfALoadAside) {
  using Hold = HeldPiece::Hold;
  struct Case {
    const char* name;
    Hold how;
    bool to_holdings;  // the write changes holding_history; otherwise the sleeve's members
    uint64_t holding_loads, restarts;
  };
  const Case cases[] = {
      {"a membership write stopping a piece", Hold::kInsideRead, false, 1, 0},
      {"a membership write between two pieces", Hold::kBetweenReads, false, 1, 0},
      {"a holdings write stopping a piece", Hold::kInsideRead, true, 2, 1},
      {"a holdings write between two pieces", Hold::kBetweenReads, true, 2, 1},
  };
  EveryLoadAside aside;
  TwoRowPieces pieces;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HeldPiece held(1, c.how);
    AppFixture app;
    exec(app, kSeed);
    ASSERT_TRUE(history::get_sleeve_value_history(app.conn(), "s", std::nullopt, std::nullopt));
    ASSERT_TRUE(eventually([&] { return held.entered.load(); }));
    if (c.to_holdings) {
      exec(app, "UPDATE holding_history SET total_value = 0.7 WHERE snapshot_id = 3 AND symbol = 'AAA'");
    } else {
      wendle_test::Answer added = app.call("add_symbol_to_sleeve", {{"sleeveId", "s"}, {"symbol", "CCC"}});
      EXPECT_TRUE(added) << added.error();
      EXPECT_EQ(members_of_s(app), "AAA,BBB,CCC");
    }
    EXPECT_EQ(held.stopped, c.how == Hold::kInsideRead);
    held.released = true;
    const std::string plain = plain_histories(app);
    EXPECT_EQ(histories_once_loaded(app, plain), newly_opened(app));
    const history::SleeveHistoryKeptStats now = stats(app);
    EXPECT_EQ(now.holdings.loads, c.holding_loads);
    EXPECT_EQ(now.holdings.restarts, c.restarts);
    EXPECT_EQ(now.trades.loads, 1u);                         // no write touched the trades
    EXPECT_GE(now.holdings.pieces + now.trades.pieces, 5u);  // 7 holding rows two at a time, 4 trades
    EXPECT_GT(now.text_bytes, 0u);                           // served from the copy
    EXPECT_EQ(now.loading_aside, 0);
  }
}

// Closing the connection stops a held load too.
TEST(SleeveHistoryKept, ClosingStopsAHeldLoadAside) {
  EveryLoadAside aside;
  HeldPiece held(0, HeldPiece::Hold::kInsideRead);
  {
    AppFixture app;
    exec(app, kSeed);
    ASSERT_TRUE(history::get_sleeve_value_history(app.conn(), "s", std::nullopt, std::nullopt));
    ASSERT_TRUE(eventually([&] { return held.entered.load(); }));
  }
  EXPECT_TRUE(held.stopped);
}

// An exception inside a load aside ends that load as a failure: the caller
// reads again in its own call, as after any failed load aside, and answers.
TEST(SleeveHistoryKept, AnExceptionInALoadAsideIsAFailedLoad) {
  EveryLoadAside aside;
  std::atomic<bool> armed{true};
  history::set_aside_load_hook([&](Connection&, std::string_view, int) {
    if (armed.exchange(false)) throw std::runtime_error("made to fail");
  });
  AppFixture app;
  exec(app, kSeed);
  const std::string plain = plain_histories(app);
  EXPECT_EQ(histories_once_loaded(app, plain), plain);
  history::set_aside_load_hook({});
  const history::SleeveHistoryKeptStats now = stats(app);
  EXPECT_FALSE(armed);
  // One of the two loads (whichever thread came first) failed aside and was
  // read again by the caller; the other was taken in.
  EXPECT_EQ(now.holdings.loads + now.trades.loads, 3u);
  EXPECT_EQ(now.loading_aside, 0);
  EXPECT_GT(now.text_bytes, 0u);
}

namespace {

// A load reads at most `rows` rows a piece, for the test's length.
struct RowsPerPiece {
  explicit RowsPerPiece(int64_t rows) { history::set_rows_per_piece(rows); }
  ~RowsPerPiece() { history::set_rows_per_piece(std::numeric_limits<int64_t>::max()); }
};

std::string value_history(ConnectionManager& m) {
  auto r = history::get_sleeve_value_history(m, "s", std::nullopt, std::nullopt);
  return r ? r->text : "error: " + r.error().display();
}

std::string plain_value_history(AppFixture& app) {
  exec(app, "BEGIN;");
  const std::string plain = value_history(app.conn());
  exec(app, "ROLLBACK;");
  return plain;
}

// kSeed's rows moved to the ends of the id range and around 0 (seed ids:
// holding_history 1 = (1, AAA, 10), 2 = (1, BBB, 0.1), 4 = (2, BBB, 0.3),
// 6 = (3, AAA, 12); transactions 1 = AAA's BUY of 1, 2 = AAA's BUY of 0.5,
// 3 = BBB's SELL, 4 = CCC's BUY).
constexpr const char* kIdsAtTheEnds =
    "UPDATE holding_history SET id = -9223372036854775807 - 1 WHERE id = 6;"
    "UPDATE holding_history SET id = -1 WHERE id = 2;"
    "UPDATE holding_history SET id = 0 WHERE id = 4;"
    "UPDATE holding_history SET id = 9223372036854775807 WHERE id = 1;"
    "UPDATE transactions SET id = -9223372036854775807 - 1 WHERE id = 1;"
    "UPDATE transactions SET id = 0 WHERE id = 2;"
    "UPDATE transactions SET id = -1 WHERE id = 4;"
    "UPDATE transactions SET id = 9223372036854775807 WHERE id = 3;";

// Only the row of the smallest id moved: what an older build's file holds,
// the newest snapshot's AAA row at -2^63.
constexpr const char* kSmallestIdOnly =
    "UPDATE holding_history SET id = -9223372036854775807 - 1 WHERE id = 6;";

// Puts `sql` into the database by a restore of a backup: the backup is
// written by backup_database, changed by `sql`, and restored.
void restore_with(AppFixture& app, const char* sql) {
  const std::string backed_up =
      app.reply("backup_database", {{"backupPath", app.root().string()}}).get<std::string>();
  const std::string path = backed_up.substr(backed_up.find(": ") + 2);
  {
    auto backup = portfolio_core::db::open_connection(path);
    ASSERT_TRUE(backup);
    exec(*backup, sql);
  }
  wendle_test::Answer restored = app.call("restore_database", {{"backupFilePath", path}});
  ASSERT_TRUE(restored) << restored.error();
}

}  // namespace

// A write to holding_history at a steady pace (11, 25, 40 and 60 ms apart)
// for 5 s, beside a load of its 200,000 rows in pieces of 10,000: a load
// aside that starts again at a piece or has its take-in dropped
// kMostFailedLoads times in a row ends, and the loads aside rest until the
// table has been unchanged for as long as that load took, which writes
// coming sooner after each other than that never leave it. So a value
// begins at most kMostFailedLoads + 1 loads, or, where a load ends between
// two writes, each value loaded is taken in and served; the count allows
// twice that. Every reply meanwhile is the plain statements'. Once the
// writes stop, the value is loaded again (at most one load started before
// the last write, and one after) and served.
TEST(SleeveHistoryKept, SteadyWritesBeginABoundedNumberOfLoadsAside) {
  using portfolio_core::db::kMostFailedLoads;
  constexpr uint64_t kBound = kMostFailedLoads + 1;  // loads a value begins before they rest
  EveryLoadAside aside;
  RowsPerPiece pieces(10'000);
  for (const int pace_ms : {11, 25, 40, 60}) {
    SCOPED_TRACE("writes " + std::to_string(pace_ms) + " ms apart");
    AppFixture app;
    exec(app, kSeed);
    // Rows of symbols no sleeve holds, in the first snapshot.
    exec(app,
         "CREATE TEMP TABLE n AS WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < "
         "200000) "
         "SELECT i FROM n;"
         "INSERT INTO symbols (symbol, description) SELECT 'Z' || i, 'z' FROM n;"
         "INSERT INTO holding_history (snapshot_id, symbol, total_value) SELECT 1, 'Z' || i, i FROM n;"
         "DROP TABLE n;");
    using Clock = std::chrono::steady_clock;
    const std::chrono::milliseconds pace(pace_ms);
    const Clock::time_point end = Clock::now() + std::chrono::seconds(5);
    Clock::time_point next_write = Clock::now();
    Clock::time_point last_write = Clock::now();
    int writes = 0, different = 0;
    // Gaps of two paces or more between two writes: a busy machine that held
    // this thread that long may have left the table unchanged for a rest to
    // end, and each such gap may begin one more round of loads.
    uint64_t stalls = 0;
    std::string last;
    while (Clock::now() < end) {
      if (Clock::now() >= next_write) {
        // AAA's newest value, one of 1..7, is in the sleeve's reply.
        exec(app, "UPDATE holding_history SET total_value = " + std::to_string(writes % 7 + 1) +
                      " WHERE snapshot_id = 3 AND symbol = 'AAA'");
        stalls += writes > 0 && Clock::now() - last_write >= 2 * pace;
        ++writes;
        last_write = Clock::now();
        next_write += pace;
      }
      const std::string reply = value_history(app.conn());
      ASSERT_EQ(reply, plain_value_history(app)) << "after " << writes << " writes";
      different += reply != last;
      last = reply;
    }
    const history::SleeveHistoryKeptStats steady = stats(app);
    EXPECT_GT(writes, 2500 / pace_ms);  // at least half the planned writes
    EXPECT_EQ(different, writes);       // each reply followed its write
    const uint64_t loads = steady.holdings.loads;
    EXPECT_LE(loads, 2 * kBound * (1 + steady.holdings.taken_in + stalls))
        << steady.holdings.taken_in << " values taken in, " << stalls << " stalls, "
        << steady.holdings.given_up << " rests";
    // Left unchanged: loaded aside again (unless the value taken in last is
    // still fresh) and served from the copy: a call that finds a load due
    // begins one or rests, either way without a value.
    ASSERT_TRUE(eventually([&] {
      EXPECT_EQ(value_history(app.conn()), plain_value_history(app));
      const history::SleeveHistoryKeptStats now = stats(app);
      return now.loading_aside == 0 && now.bytes > 0;
    }));
    ASSERT_TRUE(history::get_sleeve_symbol_history(app.conn(), "s", std::nullopt));
    EXPECT_GT(stats(app).text_bytes, 0u);  // served from the copy
    EXPECT_LE(stats(app).holdings.loads, loads + 2);
    EXPECT_EQ(value_history(app.conn()), newly_opened(app).substr(0, newly_opened(app).find('\n')));
  }
}

// Rows whose ids are the smallest and the largest there can be, -1 and 0,
// are in the kept copies as in the statements, whether a load reads the
// table in the call or aside in pieces of two rows (the last piece ending at
// 2^63 - 1), planted by SQL or brought by a restore (which refuses 2^63 - 1
// in a backup, so it brings only the smallest). The sleeve's values, by
// hand: snapshot 1 AAA 10 + BBB 0.1 = 10.1; snapshot 2 AAA 0.2 + BBB 0.3 = 0.5;
// the newest, AAA 12 alone.
TEST(SleeveHistoryKept, RowsOfEveryIdAreKept) {
  struct Case {
    const char* name;
    bool aside;
    bool by_restore;
    const char* sql;
  };
  const Case cases[] = {
      {"by SQL, read in the call", false, false, kIdsAtTheEnds},
      {"by SQL, read aside in pieces", true, false, kIdsAtTheEnds},
      {"by a restore, read in the call", false, true, kSmallestIdOnly},
      {"by a restore, read aside in pieces", true, true, kSmallestIdOnly},
  };
  TwoRowPieces pieces;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // In the call even where the largest id, 2^63 - 1, makes the table look large.
    history::set_rows_loaded_aside(c.aside ? 0 : std::numeric_limits<int64_t>::max());
    AppFixture app;
    exec(app, kSeed);
    const std::string seeded = histories(app.conn());
    if (c.by_restore) {
      restore_with(app, c.sql);
    } else {
      exec(app, c.sql);
    }
    const std::string plain = plain_histories(app);
    EXPECT_NE(plain.find(R"({"snapshotDate":"2024-01-01","totalValue":10.1})"), std::string::npos) << plain;
    EXPECT_NE(plain.find(R"("totalValue":12.0})"), std::string::npos) << plain;
    const std::string kept = c.aside ? histories_once_loaded(app, plain) : histories(app.conn());
    EXPECT_EQ(kept, plain);
    EXPECT_EQ(histories(app.conn()), plain);
    EXPECT_EQ(kept, newly_opened(app));
    EXPECT_GT(stats(app).text_bytes, 0u);  // answered from the kept copy
    if (c.by_restore) {
      EXPECT_EQ(kept, seeded);  // the same rows under other ids
      app.restart();
      EXPECT_EQ(histories(app.conn()), plain);
    }
  }
  history::set_rows_loaded_aside(100'000);
}
