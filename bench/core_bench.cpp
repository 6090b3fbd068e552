// Throughput of the positions side on synthetic exports: 10 accounts, 2,000
// positions in all (plus one cash line per account), written to a temporary
// directory. Reports rows per second of the positions reader and of the
// whole positions import (read, aggregate, one transaction), side by side
// with the limit: a plain single-transaction insert of the same rows into the
// same tables with statements prepared once. Every import and every limit run
// starts from a fresh database file whose schema is made before the clock
// starts.
//
//   core_bench [repetitions]   (default 5; the best run counts)
//
// The account-history readers have their own driver (history_readers_bench).
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "csv_import/importer.h"
#include "csv_import/positions_reader.h"
#include "db/connection.h"
#include "util/decimal.h"

namespace {

namespace fs = std::filesystem;
using portfolio_core::db::Connection;

constexpr int kAccounts = 10;
constexpr int kPositions = 2'000;
// Each account's 200 positions span 200 consecutive n values, so a symbol never repeats within an
// account. Account 1 (n 37..236) shares n 37..199 with account 0 (n 0..199), so symbols do repeat
// across accounts.
constexpr int kSymbolPool = 600;  // symbols repeat across accounts

// i is taken modulo the pool, so names run from S10000 to S10599; for example, i = 605 gives
// S10005.
std::string symbol_of(int i) {
  std::string symbol = "S";
  symbol += std::to_string(10000 + i % kSymbolPool);
  return symbol;
}

struct Position {
  std::string account, symbol, description;
  double quantity, price, value, cost, gain;
};

// Writes 200 positions per account plus one cash line, so 2,010 rows come out in all, grouped by
// account.
std::vector<Position> make_positions() {
  std::vector<Position> out;
  const int per_account = kPositions / kAccounts;
  for (int a = 0; a < kAccounts; ++a) {
    std::string account = "Z";
    account += std::to_string(10000000 + a);
    for (int i = 0; i < per_account; ++i) {
      // For example, account 2 with i = 5 gives n = 79. The quantity is 1 + 79 % 90 = 80, the
      // price is 5 + 79 / 4.0 = 24.75, and the value is 1980, with cost 1782 and gain 198.
      const int n = a * 37 + i;  // spreads accounts over the pool
      Position p{account,
                 symbol_of(n),
                 std::string("Synthetic Fund ").append(symbol_of(n)).append(", Class A"),
                 1.0 + n % 90,
                 5.0 + (n % 400) / 4.0,
                 0,
                 0,
                 0};
      // These are filled in after construction because they depend on quantity and price. The cost
      // is 90% of the value, so the gain is always a tenth of the value.
      p.value = p.quantity * p.price;
      p.cost = p.value * 0.9;
      p.gain = p.value - p.cost;
      out.push_back(p);
    }
    // The cash line carries 2500 at a price of 1 with zero cost and gain.
    out.push_back(Position{account, "MMKT**", "HELD IN MONEY MARKET", 2500.0, 1.0, 2500.0, 0, 0});
  }
  return out;
}

using portfolio_core::util::format_fixed;

// Formats the magnitude and puts any minus sign ahead of the dollar sign.
std::string money(double v) { return (v < 0 ? "-$" : "$") + format_fixed(v < 0 ? -v : v, 2); }

// A new file starts whenever the account changes, so the input must be grouped by account. Each
// file opens with the UTF-8 byte order mark and the header row.
std::vector<std::string> write_exports(const fs::path& dir, const std::vector<Position>& positions) {
  std::vector<std::string> paths;
  std::ofstream out;
  std::string current;
  for (const Position& p : positions) {
    if (p.account != current) {
      current = p.account;
      out.close();
      paths.push_back((dir / ("Portfolio_Positions_" + current + ".csv")).string());
      out.open(paths.back(), std::ios::binary);
      out << "\xEF\xBB\xBF"
          << "Account Number,Account Name,Symbol,Description,Quantity,Last Price,Last Price Change,"
             "Current Value,Today's Gain/Loss Dollar,Total Gain/Loss Dollar,Total Gain/Loss Percent,"
             "Cost Basis Total,Type\n";
    }
    // Cash lines leave quantity, price, gain, percent and cost empty.
    const bool cash = p.symbol == "MMKT**";
    out << "X" << p.account << "," << p.account << "," << p.symbol << ",\"" << p.description << "\","
        << (cash ? "" : format_fixed(p.quantity, 3)) << "," << (cash ? "" : money(p.price)) << ",+$0.01,\""
        << money(p.value) << "\",+$1.00," << (cash ? "" : "+") << (cash ? "" : money(p.gain)) << ","
        << (cash ? "" : "+11.11%") << "," << (cash ? "" : money(p.cost)) << ",Cash\n";
  }
  // This footer is written after the loop, so only the last account's file gets it.
  out << "\n\"The data and information in this spreadsheet is provided to you solely for your use.\"\n";
  return paths;
}

template <typename F>
double best_seconds(int repetitions, F&& run) {
  // The huge start value means the first run always replaces it.
  double best = 1e300;
  for (int r = 0; r < repetitions; ++r) {
    const double took = run();
    best = std::min(best, took);
  }
  return best;
}

template <typename F>
double timed(F&& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  // A steady clock keeps wall-clock adjustments out of the measurement.
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void require(bool ok, const std::string& what) {
  if (!ok) {
    std::cerr << "core_bench: " << what << "\n";
    std::exit(2);
  }
}

// Each run gets its own numbered file, and any leftover file is removed first. The schema is made
// here, outside the timed part.
Connection fresh_database(const fs::path& dir, int run) {
  const fs::path path = dir / ("bench-" + std::to_string(run) + ".db");
  fs::remove(path);
  auto conn = portfolio_core::db::open_connection(path.string());
  require(conn.ok(), "open");
  require(portfolio_core::db::ensure_schema(*conn).ok(), "schema");
  return std::move(*conn);
}

// The limit: the same rows straight into the same tables, one transaction,
// statements prepared once. No reading, no aggregation, no snapshot split.
void plain_insert(Connection& conn, const std::vector<Position>& positions) {
  require(conn.execute_batch("BEGIN").ok(), "begin");
  // OR IGNORE is needed because symbols repeat across accounts.
  auto symbol = conn.prepare("INSERT OR IGNORE INTO symbols (symbol, description) VALUES (?1, ?2)");
  auto holding = conn.prepare(
      "INSERT INTO holdings (symbol, account_name, quantity, cost_basis, current_value, last_price, "
      "total_gain_loss_dollars) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)");
  // A repeated symbol adds its shares to the existing row and keeps the first price.
  auto market = conn.prepare(
      "INSERT INTO market_data (symbol, current_price, number_of_shares) VALUES (?1, ?2, ?3) "
      "ON CONFLICT(symbol) DO UPDATE SET number_of_shares = number_of_shares + excluded.number_of_shares");
  // Adds one snapshot row with zero totals; its rowid links every holding_history row below.
  require(conn.execute("INSERT INTO portfolio_snapshots (snapshot_date, total_value, in_market_value, "
                       "ballast_value, num_holdings) VALUES ('2024-01-02', 0, 0, 0, 0)")
              .ok(),
          "snapshot");
  const int64_t snapshot_id = conn.last_insert_rowid();
  // A symbol held in several accounts gets one history row per snapshot, with summed value and the
  // first quantity.
  auto history = conn.prepare(
      "INSERT INTO holding_history (snapshot_id, symbol, total_value, quantity) VALUES (?1, ?2, ?3, ?4) "
      "ON CONFLICT(snapshot_id, symbol) DO UPDATE SET total_value = total_value + excluded.total_value");
  require(symbol.ok() && holding.ok() && market.ok() && history.ok(), "prepare");
  for (const Position& p : positions) {
    // Each statement is reset before it is bound again. The chain stops at the first failure, and
    // require then exits with status 2.
    bool ok = symbol->reset().ok() && symbol->bind_all(p.symbol, p.description).ok() && symbol->run().ok();
    ok = ok && holding->reset().ok() &&
         holding->bind_all(p.symbol, p.account, p.quantity, p.cost, p.value, p.price, p.gain).ok() &&
         holding->run().ok();
    ok = ok && market->reset().ok() && market->bind_all(p.symbol, p.price, p.quantity).ok() &&
         market->run().ok();
    ok = ok && history->reset().ok() && history->bind_all(snapshot_id, p.symbol, p.value, p.quantity).ok() &&
         history->run().ok();
    require(ok, "insert");
  }
  require(conn.execute_batch("COMMIT").ok(), "commit");
}

void report(const char* name, double seconds, double rows) {
  std::cout << "  " << name << format_fixed(seconds * 1000.0, 3) << " ms, " << format_fixed(rows / seconds, 0)
            << " rows/s\n";
}

}  // namespace

int main(int argc, char** argv) {
  // A non-numeric or non-positive argument yields 0 from atoi and is raised to 1.
  const int repetitions = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  const fs::path dir = fs::temp_directory_path() / ("wendle-core-bench-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const std::vector<Position> positions = make_positions();
  const std::vector<std::string> paths = write_exports(dir, positions);
  const double rows = static_cast<double>(positions.size());

  // Each reader run checks that all 2,010 rows came back.
  const double read_s = best_seconds(repetitions, [&] {
    return timed([&] {
      auto read = portfolio_core::csv_import::fidelity_csv::read_csv_files(paths);
      require(read.ok() && read->size() == positions.size(), "reader row count");
    });
  });

  // Both import and limit runs share this counter, so database names never repeat. With 5
  // repetitions, imports use files 0 to 4 and limit runs use 5 to 9.
  int run = 0;
  int64_t holdings = 0;
  const double import_s = best_seconds(repetitions, [&] {
    // The database is opened and given its schema before timed starts, so setup is not counted.
    Connection conn = fresh_database(dir, run++);
    return timed([&] {
      auto summary = portfolio_core::csv_import::importer::import_from_files(paths, conn);
      require(summary.ok(), summary.ok() ? "" : summary.error().display());
      // Keeps the holding count from the last import run.
      holdings = summary->holdings;
    });
  });

  const double limit_s = best_seconds(repetitions, [&] {
    Connection conn = fresh_database(dir, run++);
    return timed([&] { plain_insert(conn, positions); });
  });
  // Each Connection was local to its run and has closed by now.
  fs::remove_all(dir);

  std::cout << "positions exports: " << kAccounts << " files, " << positions.size() << " rows, " << holdings
            << " holdings, best of " << repetitions << "\n";
  report("positions reader:        ", read_s, rows);
  report("positions import:        ", import_s, rows);
  report("plain insert (the limit): ", limit_s, rows);
  // A ratio above 1 means the import took longer than the plain insert.
  std::cout << "  import / limit time ratio: " << format_fixed(import_s / limit_s, 2) << "\n";
  // Exits 1 when the import's holding count differs from the row count, cash lines included.
  return holdings == static_cast<int64_t>(positions.size()) ? 0 : 1;
}
