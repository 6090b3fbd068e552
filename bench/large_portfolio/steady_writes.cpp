/*
 * Measures sleeve-history reads against a pair of databases while membership writes may run
 * alongside, and enlarges a database copy for those measurements. steady_reads runs the reads on
 * the calling thread, alternating between two sleeves. A second thread can add and remove one
 * symbol in a third sleeve every 100 ms. Once both stop, it collects the kept-history statistics.
 * grown_copy duplicates a file's snapshots and holding rows under shifted ids and earlier dates
 * until the holding rows reach a target count.
 */
#include "large_portfolio/steady_writes.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>

#include "commands/sleeve_history.h"
#include "commands/sleeve_history_kept.h"
#include "commands/sleeves.h"
#include "db/connection.h"
#include "db/connection_manager.h"

namespace wendle_bench {

namespace fs = std::filesystem;
namespace history = wendle_finance_lib::commands::sleeve_history;
namespace sleeves_cmd = wendle_finance_lib::commands::sleeves;
using Clock = std::chrono::steady_clock;

// sleeves[0] and sleeves[1] are only read and sleeves[2] is only written, so the writes change a
// sleeve other than the ones being read. `seconds` bounds the read loop.
SteadyRun steady_reads(const fs::path& demo, const fs::path& portfolio, const std::string (&sleeves)[3],
                       const std::string& symbol, bool with_writes, double seconds) {
  SteadyRun run;
  auto manager = wendle_finance_lib::db::ConnectionManager::create(demo.string(), portfolio.string());
  if (!manager) {
    run.error = manager.error().display();
    return run;
  }
  wendle_finance_lib::db::ConnectionManager& m = **manager;
  std::mutex error_lock;
  // Keeps only the first error. The lock is needed because both the reader and the writer may
  // report one.
  auto failed = [&](const std::string& what) {
    std::lock_guard<std::mutex> held(error_lock);
    if (run.error.empty()) run.error = what;
  };
  // Converts the fractional seconds into the steady clock's own duration before adding it.
  const Clock::time_point end =
      Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  std::atomic<bool> reading{true};
  std::thread writer([&] {
    if (!with_writes) return;
    // The writer starts by treating `symbol` as a member of sleeves[2], so its first write is a
    // removal. It keeps going after reading stops until the symbol has been added back.
    bool member = true;
    Clock::time_point next = Clock::now();
    while (reading.load() || !member) {
      // The next time advances by a fixed 100 ms rather than from when a write finishes, so a slow
      // write does not shift the schedule; writes that fall behind run back to back.
      next += std::chrono::milliseconds(100);
      std::this_thread::sleep_until(next);
      auto r = member ? sleeves_cmd::remove_symbol_from_sleeve(m, sleeves[2], symbol, std::nullopt)
                      : sleeves_cmd::add_symbol_to_sleeve(m, sleeves[2], symbol, std::nullopt);
      if (!r) {
        failed("membership write: " + r.error().display());
        return;
      }
      member = !member;
      // Only the writer thread changes this count, and it is read only after join().
      ++run.writes;
    }
  });
  for (int turn = 0; Clock::now() < end; ++turn) {
    // Even turns read sleeves[0] and odd turns read sleeves[1].
    const std::string& id = sleeves[turn % 2];
    auto value = history::get_sleeve_value_history(m, id, std::nullopt, std::nullopt);
    auto trades = history::get_sleeve_transactions(m, id, std::nullopt);
    auto performance = history::get_sleeve_performance_history(m, id, std::nullopt, std::nullopt);
    auto symbols = history::get_sleeve_symbol_history(m, id, std::nullopt);
    if (!value || !trades || !performance || !symbols) {
      failed("a sleeve history failed");
      break;
    }
    // Counts four histories per turn, and only when all four succeeded.
    run.histories += 4;
  }
  // Clearing the flag lets the writer finish, and join() makes its count and any error visible
  // before the statistics are read.
  reading = false;
  writer.join();
  // Restarts and pieces are summed over holdings and trades, and the longest piece is the larger
  // of the two.
  m.with_read_conn(std::nullopt, [&](portfolio_core::db::Connection& c) {
    const history::SleeveHistoryKeptStats stats = history::sleeve_history_kept_stats(c);
    run.holding_loads = stats.holdings.loads;
    run.restarts = stats.holdings.restarts + stats.trades.restarts;
    run.pieces = stats.holdings.pieces + stats.trades.pieces;
    run.longest_piece_ms = std::max(stats.holdings.longest_piece_ms, stats.trades.longest_piece_ms);
    return 0;
  });
  return run;
}

// Overwrites `to`. Returns the final holding row count, which can exceed `rows` because each pass
// copies the whole original set, or -1 with `error` set.
int64_t grown_copy(const fs::path& from, const fs::path& to, int64_t rows, std::string& error) {
  fs::copy_file(from, to, fs::copy_options::overwrite_existing);
  auto conn = portfolio_core::db::open_connection(to.string());
  if (!conn) {
    error = conn.error().display();
    return -1;
  }
  auto number = [&](const char* sql) -> int64_t {
    auto n = conn->query_row(sql, [](const portfolio_core::db::Row& r) { return r.get<int64_t>(0); });
    return n ? *n : -1;
  };
  const int64_t last_id = number("SELECT max(snapshot_id) FROM portfolio_snapshots");
  int64_t have = number("SELECT count(*) FROM holding_history");
  // A file without snapshots or holding rows could never reach `rows`, so it is refused.
  if (last_id <= 0 || have <= 0) {
    error = "the file has no holding rows";
    return -1;
  }
  // Copy k takes the ids of the originals shifted by k times the last one
  // (?1), its dates ?2 years earlier.
  constexpr const char* kCopySnapshots =
      "INSERT INTO portfolio_snapshots (snapshot_id, snapshot_date, total_value, in_market_value, "
      "ballast_value, num_holdings, notes) SELECT snapshot_id + ?1, date(snapshot_date, printf('-%d years', "
      "?2)), "
      "total_value, in_market_value, ballast_value, num_holdings, notes FROM portfolio_snapshots "
      "WHERE snapshot_id <= ?3";
  // Only rows of original snapshots (ids up to last_id) are copied, so every pass adds the same
  // number of rows whatever earlier passes added.
  constexpr const char* kCopyRows =
      "INSERT INTO holding_history (snapshot_id, symbol, total_value, gain_loss_dollar, gain_loss_percent, "
      "quantity, current_price, category, account_positions, cost_basis, is_cost_basis_approximate) "
      "SELECT snapshot_id + ?1, symbol, total_value, gain_loss_dollar, gain_loss_percent, quantity, "
      "current_price, category, account_positions, cost_basis, is_cost_basis_approximate FROM "
      "holding_history "
      "WHERE snapshot_id <= ?2 ORDER BY id";
  // For example, 600,000 rows and a target of 2,000,000 give passes k = 1, 2, 3 and a return of
  // 2,400,000. Each pass moves dates back 11 more years, so copies stay apart when the originals
  // span under 11 years.
  for (int64_t k = 1; have < rows; ++k) {
    auto tx = portfolio_core::db::WriteTransaction::begin(*conn);
    if (!tx) {
      error = tx.error().text();
      return -1;
    }
    // Each pass runs in its own transaction; a failure returns before commit and reports the first
    // step that failed.
    auto snapshots = conn->execute(kCopySnapshots, k * last_id, 11 * k, last_id);
    auto copied = snapshots ? conn->execute(kCopyRows, k * last_id, last_id) : snapshots;
    auto committed = copied ? tx->commit() : portfolio_core::db::DbResult<void>();
    if (!snapshots || !copied || !committed) {
      error = !snapshots ? snapshots.error().text()
              : !copied  ? copied.error().text()
                         : committed.error().text();
      return -1;
    }
    // Recounts after each committed pass to decide whether another is needed.
    have = number("SELECT count(*) FROM holding_history");
  }
  return have;
}

}  // namespace wendle_bench
