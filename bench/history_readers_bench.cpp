// Throughput of the account-history readers on synthetic exports: 10 accounts,
// 100,000 trade rows and 5,000 cash movements in all, written to a temporary
// directory. Reports rows per second of the trade reader and of the
// cash-flow reader (each reads every row of every file).
//
//   history_readers_bench [repetitions]   (default 5; the best run counts)
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "csv_import/activity_parser.h"
#include "csv_import/transaction_parser.h"

namespace {

// Each account gets 10,000 trades and 500 cash movements. The per-account split and `every` in
// write_exports use integer division, so any change that leaves a remainder writes fewer rows than
// these totals, and main then exits with 1.
constexpr int kAccounts = 10;
constexpr int kTradeRows = 100'000;
constexpr int kCashRows = 5'000;

// The UTF-8 byte order mark is written ahead of this header. Price ($) comes before Quantity here,
// so the readers must find columns by name.
const char* const kHeader =
    "Run Date,Action,Symbol,Description,Type,Price ($),Quantity,Commission ($),Fees ($),"
    "Accrued Interest ($),Amount ($),Cash Balance ($),Settlement Date\n";

// Maps a day number onto 2024 with 28-day months: day 0 gives 1/1/2024, day 27 gives 1/28/2024,
// day 28 gives 2/1/2024, and day 336 wraps back to 1/1/2024.
std::string date(int day) {
  const int month = 1 + (day / 28) % 12;
  const int dom = 1 + day % 28;
  return std::to_string(month) + "/" + std::to_string(dom) + "/2024";
}

// Writes one export per account; trades and cash movements interleaved.
std::vector<std::string> write_exports(const std::filesystem::path& dir) {
  // Trades cycle through these symbols by i % 8, so every eighth trade is in MMKT**.
  static const char* const kSymbols[] = {"AAA", "BBB", "CCC", "DDD", "EEE", "FFF", "GGG", "MMKT**"};
  static const char* const kFlows[] = {"ELECTRONIC FUNDS TRANSFER RECEIVED", "DIRECT DEPOSIT PAYROLL",
                                       "ELECTRONIC FUNDS TRANSFER PAID", "WIRE RECEIVED"};
  std::vector<std::string> paths;
  const int trades_per_account = kTradeRows / kAccounts;
  const int flows_per_account = kCashRows / kAccounts;
  // With the sizes above, every = 10000 / 500 = 20: a cash movement follows trades 0, 20, 40 and
  // so on, and the `flows` guard caps them at 500 per account.
  const int every = trades_per_account / flows_per_account;
  for (int a = 0; a < kAccounts; ++a) {
    std::string account = "Z";
    account += std::to_string(10000000 + a);
    const auto path = dir / ("History_for_Account_" + account + ".csv");
    std::ofstream out(path, std::ios::binary);
    out << "\xEF\xBB\xBF" << kHeader;
    int flows = 0;
    for (int i = 0; i < trades_per_account; ++i) {
      const char* symbol = kSymbols[i % 8];
      // Each third row is a sale. The size is 1 to 50, so i = 3 gives -4 and i = 4 gives 5.
      const int qty = (i % 3 == 0 ? -1 : 1) * (1 + i % 50);
      const double price = 10.0 + (i % 997) / 10.0;
      // The description is quoted because it holds a comma. Amount is -qty * price, so sales are
      // positive and purchases negative.
      out << date(i) << ",YOU " << (qty < 0 ? "SOLD" : "BOUGHT") << " " << symbol << "," << symbol
          << ",\"Synthetic Fund " << symbol << ", Class A\",Cash," << price << "," << qty << ",,0.01,,"
          << -qty * price << "," << 1000 + i << "," << date(i + 2) << "\n";
      if (i % every == 0 && flows < flows_per_account) {
        ++flows;
        // Cash movements only occur at multiples of 20, so this marks those at multiples of 140.
        // Their cash balance column holds "Processing" instead of a number.
        const bool processing = i % 7 == 0;
        out << date(i) << "," << kFlows[i % 4] << ",,Transfer " << i << ",Cash,,,,,,"
            << (i % 4 == 2 ? -250 - i : 500 + i) << "," << (processing ? "Processing" : "2500.00") << ","
            << date(i + 1) << "\n";
      }
    }
    paths.push_back(path.string());
  }
  return paths;
}

// Runs `run` the given number of times and returns the shortest wall time. main passes at least 1,
// so the 1e300 start is always replaced.
template <typename F>
double best_seconds(int repetitions, F&& run) {
  double best = 1e300;
  for (int r = 0; r < repetitions; ++r) {
    const auto start = std::chrono::steady_clock::now();
    run();
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    if (took.count() < best) best = took.count();
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  namespace tp = portfolio_core::csv_import::transaction_parser;
  namespace ap = portfolio_core::csv_import::activity_parser;
  // A non-numeric or non-positive argument makes atoi give 0 or less, which is lifted to 1.
  const int repetitions = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;

  // The process id in the directory name keeps concurrent runs from writing into each other's
  // files.
  const auto dir =
      std::filesystem::temp_directory_path() / ("wendle-history-bench-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const auto paths = write_exports(dir);
  // Both readers are scored against all 105,000 rows, since each reads every row of every file.
  const double rows = kTradeRows + kCashRows;

  std::size_t trades = 0;
  const double trade_s = best_seconds(repetitions, [&] {
    auto result = tp::read_transaction_csv_files(paths);
    if (!result) std::abort();
    // Reset on each repetition, so the count kept is the one from the last run.
    trades = 0;
    for (const auto& [account, list] : *result) trades += list.size();
  });
  std::size_t flows = 0;
  const double flow_s = best_seconds(repetitions, [&] {
    auto result = ap::parse_activity_csv_files(paths);
    if (!result) std::abort();
    flows = result->size();
  });
  // Files are removed before printing. The results are already held in trade_s, flow_s, trades and
  // flows.
  std::filesystem::remove_all(dir);

  std::cout.setf(std::ios::fixed);
  std::cout.precision(0);
  std::cout << "history exports: " << kAccounts << " files, " << rows << " rows (" << kTradeRows
            << " trades, " << kCashRows << " cash movements), best of " << repetitions << "\n";
  std::cout.precision(3);
  std::cout << "  trade reader:     " << trade_s * 1000 << " ms, ";
  std::cout.precision(0);
  std::cout << rows / trade_s << " rows/s, " << trades << " trades\n";
  std::cout.precision(3);
  std::cout << "  cash-flow reader: " << flow_s * 1000 << " ms, ";
  std::cout.precision(0);
  std::cout << rows / flow_s << " rows/s, " << flows << " flows\n";
  // Exits with 0 only when the trade reader returned exactly 100,000 trades and the cash-flow
  // reader exactly 5,000 flows.
  return trades == static_cast<std::size_t>(kTradeRows) && flows == static_cast<std::size_t>(kCashRows) ? 0
                                                                                                        : 1;
}
