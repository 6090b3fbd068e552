/*
 * Generates the brokerage CSV files for the large-portfolio benchmark from one Mersenne Twister
 * with a fixed seed and a table of current prices, one per symbol. write_positions moves every
 * price by a random step, then writes each account's positions and backdates the file's
 * modification time to its snapshot. write_histories draws trades and cash flows spread over the
 * configured years. write_lookup and write_single_trade read the current prices or the date
 * without drawing. Results repeat only when the calls come in the same order, because each call
 * that draws moves the shared generator on.
 */
#include "large_portfolio/portfolio_files.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <fstream>

namespace wendle_bench {
namespace {

// Seconds per day; all dates are computed as whole days from noon UTC.
constexpr std::time_t kDay = 86400;

const char* const kPositionsHeader =
    "Account Name,Symbol,Description,Quantity,Last Price,Current Value,Cost Basis Total,"
    "Total Gain/Loss Dollar,Total Gain/Loss Percent\n";

const char* const kHistoryHeader =
    "Run Date,Action,Symbol,Description,Type,Quantity,Price ($),Commission ($),Fees ($),"
    "Accrued Interest ($),Amount ($),Cash Balance ($),Settlement Date\n";

// Formats a time as MM/DD/YYYY in UTC, matching the export dates.
std::string us_date(std::time_t t) {
  std::tm tm{};
  gmtime_r(&t, &tm);
  char text[48];  // room for any int year the format could be given
  std::snprintf(text, sizeof text, "%02d/%02d/%04d", tm.tm_mon + 1, tm.tm_mday, tm.tm_year + 1900);
  return text;
}

// Sets both the access and modification times to `seconds`.
void set_mtime(const std::filesystem::path& path, std::time_t seconds) {
  struct timespec times[2];
  times[0].tv_sec = seconds;
  times[0].tv_nsec = 0;
  times[1] = times[0];
  ::utimensat(AT_FDCWD, path.c_str(), times, 0);
}

}  // namespace

// With the defaults this gives 200 symbols, 30 snapshots, 20,000 trades, 500 flows and 5 sleeves.
// The floors keep at least one of each and two snapshots, so snapshot_time still has a span.
// Accounts, years and sleeve_symbols are copied unchanged.
Sizes tenth_of(const Sizes& full) {
  Sizes s = full;
  s.symbols = std::max(1, full.symbols / 10);
  s.snapshots = std::max(2, full.snapshots / 10);
  s.trades = std::max(1, full.trades / 10);
  s.flows = std::max(1, full.flows / 10);
  s.sleeves = std::max(1, full.sleeves / 10);
  return s;
}

// Index 0 gives "Z10000001".
std::string account_id(int index) {
  std::string id = "Z";
  id += std::to_string(10000001 + index);
  return id;
}

// Writes the index in base 26 from the last letter back: 0 gives AAAA, 1 gives AAAB, 26 gives
// AABA. Indexes from 26^4 upward repeat earlier names.
std::string symbol_name(int index) {
  std::string name(4, 'A');
  for (int i = 3; i >= 0; --i, index /= 26)
    name[static_cast<size_t>(i)] = static_cast<char>('A' + index % 26);
  return name;
}

// Starting prices are drawn from the seeded generator, uniform between 10 and 500.
PortfolioFiles::PortfolioFiles(Sizes sizes, std::filesystem::path dir)
    : sizes_(sizes), dir_(std::move(dir)), prices_(static_cast<size_t>(sizes.symbols)) {
  // Rounds now down to midnight UTC and adds half a day. For example, time 100000 gives 86400 +
  // 43200 = 129600.
  today_noon_ = std::time(nullptr) / kDay * kDay + kDay / 2;
  std::filesystem::create_directories(dir_);
  std::uniform_real_distribution<double> start(10, 500);
  for (double& p : prices_) p = start(rng_);
}

std::time_t PortfolioFiles::snapshot_time(int k) const {
  const std::time_t span = static_cast<std::time_t>(sizes_.years) * 365 * kDay;
  const int last = std::max(1, sizes_.snapshots - 1);
  // The offset is rounded down to whole days so every snapshot stays at noon. k = 0 is span days
  // ago and k = last is today. With 10 years and 300 snapshots, span is 3650 days and k = 1 lands
  // 3650 / 299 = 12 days after the oldest.
  return today_noon_ - span + span * k / last / kDay * kDay;
}

std::vector<std::string> PortfolioFiles::write_positions(int k) {
  // Each call moves every price by a random factor with mean +0.2% and spread 3%, with a floor of
  // 1.0. Snapshots therefore form one price path only when written in increasing k.
  std::normal_distribution<double> move(0.002, 0.03);
  for (double& p : prices_) p = std::max(1.0, p * (1 + move(rng_)));
  std::vector<std::string> paths;
  for (int a = 0; a < sizes_.accounts; ++a) {
    const auto path = dir_ / ("Portfolio_Positions_" + account_id(a) + ".csv");
    // The path depends only on the account, so each call overwrites the previous snapshot's files;
    // they must be read before the next call.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << kPositionsHeader;
    char line[256];
    for (int s = 0; s < sizes_.symbols; ++s) {
      // The quantity is 10 to 99 and depends only on symbol and account, so holdings stay the same
      // across snapshots while prices move.
      const double qty = 10 + (s * 7 + a * 13) % 90;
      const double price = prices_[static_cast<size_t>(s)];
      const double value = qty * price;
      const double cost = qty * (20 + s % 200);
      const double gain = value - cost;
      std::snprintf(line, sizeof line, "%s,%s,Company %s,%.0f,%.2f,%.2f,%.2f,%.2f,%.2f%%\n",
                    account_id(a).c_str(), symbol_name(s).c_str(), symbol_name(s).c_str(), qty, price, value,
                    cost, gain, gain / cost * 100);
      out << line;
    }
    // The money-market row carries only a current value, rising by 10 per snapshot.
    std::snprintf(line, sizeof line, "%s,MMKT**,Money Market,,,%.2f,,,\n", account_id(a).c_str(),
                  1000.0 + k * 10 + a);
    out << line;
    out.close();
    // Done after close() so the final flush cannot set the time back to now.
    set_mtime(path, snapshot_time(k));
    paths.push_back(path.string());
  }
  return paths;
}

std::vector<std::string> PortfolioFiles::write_histories() {
  const std::time_t span = static_cast<std::time_t>(sizes_.years) * 365 * kDay;
  // Day offsets are inclusive at both ends, so a trade or flow can fall on today.
  std::uniform_int_distribution<std::time_t> day(0, span / kDay);
  std::uniform_int_distribution<int> symbol(0, sizes_.symbols - 1);
  std::uniform_int_distribution<int> qty(1, 200);
  std::uniform_real_distribution<double> price(10, 500);
  std::uniform_real_distribution<double> flow(100, 20000);
  std::vector<std::string> paths;
  char line[320];
  for (int a = 0; a < sizes_.accounts; ++a) {
    const auto path = dir_ / ("History_for_Account_" + account_id(a) + ".csv");
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << kHistoryHeader;
    // Trades are split evenly, with the remainder going to the first accounts: 7 trades over 2
    // accounts gives 4 and 3.
    const int trades = sizes_.trades / sizes_.accounts + (a < sizes_.trades % sizes_.accounts ? 1 : 0);
    for (int i = 0; i < trades; ++i) {
      const std::time_t t = today_noon_ - span + day(rng_) * kDay;
      const bool sale = rng_() % 2 == 0;
      const int q = qty(rng_);
      const double p = price(rng_);
      const std::string sym = symbol_name(symbol(rng_));
      // Purchases have a positive quantity and negative amount; sales the reverse. Settlement is
      // two days after the run date and the cash balance is left empty.
      std::snprintf(line, sizeof line, "%s,%s %s (%s) (Cash),%s,COMPANY %s,Cash,%d,%.4f,,,,%.2f,,%s\n",
                    us_date(t).c_str(), sale ? "YOU SOLD" : "YOU BOUGHT", sym.c_str(), sym.c_str(),
                    sym.c_str(), sym.c_str(), sale ? -q : q, p, sale ? q * p : -q * p,
                    us_date(t + 2 * kDay).c_str());
      out << line;
    }
    const int flows = sizes_.flows / sizes_.accounts + (a < sizes_.flows % sizes_.accounts ? 1 : 0);
    for (int i = 0; i < flows; ++i) {
      const std::time_t t = today_noon_ - span + day(rng_) * kDay;
      // About two flows in three are deposits. Each flow has a cash balance of 50000 + i and
      // settles on its run date.
      const bool in = rng_() % 3 != 0;
      const double amount = flow(rng_);
      std::snprintf(line, sizeof line, "%s,ELECTRONIC FUNDS TRANSFER %s,,EFT %d,Cash,,,,,,%.2f,%.2f,%s\n",
                    us_date(t).c_str(), in ? "RECEIVED" : "PAID", i, in ? amount : -amount, 50000.0 + i,
                    us_date(t).c_str());
      out << line;
    }
    paths.push_back(path.string());
  }
  return paths;
}

std::string PortfolioFiles::write_lookup(int variant) const {
  const auto path = dir_ / ("symbols_with_categories_" + std::to_string(variant) + ".csv");
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << "Symbol,Description,Category,number_of_shares,PE(TTM),Yield (TTM),current_price\n";
  char line[256];
  for (int s = 0; s < sizes_.symbols; ++s) {
    // Variant 0 marks symbols with s % 8 == 0 as bonds, and variant 2 marks none. Any other
    // variant, not only 1, marks s % 8 == 4.
    const bool bond = variant != 2 && s % 8 == (variant == 0 ? 0 : 4);
    std::snprintf(line, sizeof line, "%s,Company %s,%s,%d,%.1f,%.2f%%,$%.2f\n", symbol_name(s).c_str(),
                  symbol_name(s).c_str(), bond ? "Intermediate Core Bond" : "U.S. Equity", 1000000 + s,
                  8.0 + s % 30, 0.5 + (s % 40) / 10.0, prices_[static_cast<size_t>(s)]);
    out << line;
  }
  out << "MMKT**,Money Market,Money Market,,,4.90%,$1.00\n";
  return path.string();
}

// Uses the same file name as write_histories, so it replaces that account's history with this
// single purchase. The quantity is 1 and the amount is -price.
std::string PortfolioFiles::write_single_trade(const std::string& account, const std::string& symbol,
                                               double price) const {
  const auto path = dir_ / ("History_for_Account_" + account + ".csv");
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  char line[320];
  std::snprintf(line, sizeof line, "%s,YOU BOUGHT %s (%s) (Cash),%s,COMPANY %s,Cash,1,%.4f,,,,%.2f,,%s\n",
                us_date(today_noon_).c_str(), symbol.c_str(), symbol.c_str(), symbol.c_str(), symbol.c_str(),
                price, -price, us_date(today_noon_ + 2 * kDay).c_str());
  out << kHistoryHeader << line;
  return path.string();
}

}  // namespace wendle_bench
