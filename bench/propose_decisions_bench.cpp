// Times propose_allocation_decisions over generated trade histories of 5,000
// and 50,000 trades (same trade density, ten times the span) and prints both
// times and their ratio. Near-linear growth keeps the ratio well under 20.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>

#include "commands/allocation_decisions.h"
#include "db/connection.h"
#include "db/connection_manager.h"
#include "db/migrations.h"

namespace {

using portfolio_core::db::Connection;
using portfolio_core::db::WriteTransaction;
namespace ad = wendle_finance_lib::commands::allocation_decisions;

// Trades go round-robin over these accounts. Each generated day therefore holds one trade per
// account, and the trade count divided by this gives the span in days.
constexpr int kAccounts = 10;
constexpr const char* kSymbols[] = {"AAA", "BBB", "CCC", "DDD", "EEE", "FFF", "GGG", "HHH"};

// Builds a migrated database at path and inserts every trade inside one write transaction. It
// returns false as soon as opening, migrating, preparing, binding, running or committing fails.
bool generate(const std::string& path, int trades) {
  auto conn = portfolio_core::db::open_connection(path);
  if (!conn || !wendle_finance_lib::db::migrations::run_migrations(*conn)) return false;
  auto tx = WriteTransaction::begin(*conn);
  if (!tx) return false;
  auto insert = conn->prepare(
      "INSERT INTO transactions (order_date, settlement_date, symbol, quantity, price, action_type, amount, "
      "account_id) VALUES (?1, ?1, ?2, ?3, ?4, ?5, ?6, ?7)");
  if (!insert) return false;
  std::mt19937 rng(42);
  const auto today = ad::today_utc();
  // For example, 5,000 trades span 500 days and 50,000 trades span 5,000 days, at the same ten
  // trades a day.
  const int days = trades / kAccounts;  // one trade per account and day
  for (int i = 0; i < trades; ++i) {
    const int account = i % kAccounts;
    std::string account_id = "Z";
    // Account 3 becomes "Z10000003".
    account_id += std::to_string(10000000 + account);
    const int day = i / kAccounts;
    // About one draw in three makes a sale.
    const bool sale = rng() % 3 == 0;
    const char* symbol = kSymbols[rng() % std::size(kSymbols)];
    // Prices run from 10 to 99, and quantities from 1 to 50.
    const double price = 10 + rng() % 90;
    const double qty = 1 + rng() % 50;
    // Day 0 lies `days` days before today, and the last day (days - 1) is yesterday.
    const std::string date = ad::format_ymd(today - std::chrono::days(days - day));
    // A sale stores a negative quantity and a positive amount, and a buy the reverse. Buying 3 at
    // 20 stores quantity 3 and amount -60.
    if (!insert->reset() ||
        !insert->bind_all(date, symbol, sale ? -qty : qty, price, sale ? "SELL" : "BUY",
                          sale ? qty * price : -qty * price, account_id) ||
        !insert->run()) {
      return false;
    }
  }
  return static_cast<bool>(tx->commit());
}

// Returns the fastest of seven scans in milliseconds, or -1 after printing why generation, opening
// or a scan failed.
double time_scan(const std::filesystem::path& dir, int trades) {
  // Each trade count gets its own portfolio file. The demo database is shared and was already
  // migrated by main.
  const std::string portfolio = (dir / ("p" + std::to_string(trades) + ".db")).string();
  const std::string demo = (dir / "demo.db").string();
  if (!generate(portfolio, trades)) {
    std::fprintf(stderr, "could not generate %d trades\n", trades);
    return -1;
  }
  auto manager = wendle_finance_lib::db::ConnectionManager::create(demo, portfolio);
  if (!manager) {
    std::fprintf(stderr, "open failed: %s\n", manager.error().display().c_str());
    return -1;
  }
  // Starts high so the first run always replaces it.
  double best = 1e9;
  size_t found = 0;
  // Keeping the minimum of seven runs discards runs slowed by unrelated load.
  for (int run = 0; run < 7; ++run) {
    const auto start = std::chrono::steady_clock::now();
    auto proposals = ad::propose_allocation_decisions(**manager, std::nullopt, 100000, std::nullopt);
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (!proposals) {
      std::fprintf(stderr, "scan failed: %s\n", proposals.error().display().c_str());
      return -1;
    }
    found = proposals->size();
    best = std::min(best, ms);
  }
  // Where the time goes: reading the window, detection, merging and filtering.
  auto phases = (*manager)->with_read_conn(
      std::nullopt, [&](Connection& c) -> wendle_finance_lib::error::AppResult<bool> {
        using clock = std::chrono::steady_clock;
        auto ms = [](clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); };
        auto t0 = clock::now();
        // This second pass runs the pipeline steps once more only to print their separate times;
        // its results are thrown away and do not affect the best time.
        WENDLE_TRY_ASSIGN(auto rows, ad::read_trade_window(c, std::nullopt, 100000));
        auto t1 = clock::now();
        auto detected = ad::detect_proposals(rows);
        auto t2 = clock::now();
        auto merged = ad::merge_repeated_proposals(std::move(detected));
        auto t3 = clock::now();
        WENDLE_TRY(ad::filter_already_confirmed(c, std::move(merged)));
        auto t4 = clock::now();
        std::printf("        read %.2f ms, detect %.2f ms, merge %.2f ms, filter %.2f ms\n", ms(t1 - t0),
                    ms(t2 - t1), ms(t3 - t2), ms(t4 - t3));
        return true;
      });
  if (!phases) return -1;
  std::printf("%6d trades: %9.2f ms (%zu proposals)\n", trades, best, found);
  return best;
}

}  // namespace

int main() {
  // The process id keeps concurrent runs from sharing files.
  const auto dir = std::filesystem::temp_directory_path() / ("propose_bench_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  {
    // The demo database must exist and be migrated before ConnectionManager::create opens it. The
    // block closes this connection before the scans start.
    auto demo = portfolio_core::db::open_connection((dir / "demo.db").string());
    if (!demo || !wendle_finance_lib::db::migrations::run_migrations(*demo)) return 1;
  }
  const double small = time_scan(dir, 5000);
  const double large = time_scan(dir, 50000);
  std::filesystem::remove_all(dir);
  // A failed scan returns -1, so either failure ends with exit code 1.
  if (small <= 0 || large <= 0) return 1;
  // For example, 10 ms and 120 ms print a ratio of 12.00.
  std::printf("ratio 50,000 / 5,000: %.2f\n", large / small);
  return 0;
}
