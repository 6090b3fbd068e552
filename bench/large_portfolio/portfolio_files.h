// Synthetic brokerage exports for the large-portfolio benchmark: positions
// exports (one file per account and snapshot) and account-history exports
// (one file per account with its trades and cash flows). Everything is drawn
// from a fixed seed, so two runs with the same sizes write the same files.
#pragma once

#include <ctime>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace wendle_bench {

struct Sizes {
  int symbols = 2000;  // each held in every account
  int accounts = 2;
  int snapshots = 300;
  int years = 10;  // the span of snapshots, trades and flows, ending today
  int trades = 200000;
  int flows = 5000;
  int sleeves = 50;  // created sleeves, each with `sleeve_symbols` symbols
  int sleeve_symbols = 40;
};

// The same portfolio at a tenth of the amounts (span and sleeve size kept).
Sizes tenth_of(const Sizes& full);

// "Z10000001", "Z10000002", ...
std::string account_id(int index);
// Four capital letters, distinct for every index below 26^4.
std::string symbol_name(int index);

class PortfolioFiles {
 public:
  PortfolioFiles(Sizes sizes, std::filesystem::path dir);

  // The date of snapshot `k` (0 = oldest), as seconds at noon UTC; the
  // newest is today.
  std::time_t snapshot_time(int k) const;

  // Writes the positions exports of snapshot `k` (prices move on from the
  // previous call) with their modification time set to snapshot_time(k).
  std::vector<std::string> write_positions(int k);

  // Writes History_for_Account_<id>.csv for every account.
  std::vector<std::string> write_histories();

  // Writes a lookup file giving every symbol a category and market figures.
  // In `variant` 0 one symbol in 8 (index 0, 8, 16, ...) is a bond fund, in
  // variant 1 another one in 8 (index 4, 12, ...), in variant 2 none; the
  // rest are equities and MMKT** is a money market in all three. From
  // variant 0 to 1 a quarter of the symbols change sides of the in-market /
  // ballast split, from 1 or 0 to 2 an eighth.
  std::string write_lookup(int variant) const;

  // Writes a history file of `account` with one purchase of `symbol` today
  // at `price`: a trade no earlier import has stored when the price is new.
  std::string write_single_trade(const std::string& account, const std::string& symbol, double price) const;

 private:
  Sizes sizes_;
  std::filesystem::path dir_;
  std::time_t today_noon_;
  std::mt19937 rng_{20261216};
  std::vector<double> prices_;
};

}  // namespace wendle_bench
