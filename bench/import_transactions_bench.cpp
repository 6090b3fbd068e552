// Times import_transaction_csvs through the dispatcher on a generated
// account-history export of 100,000 trades, against the limit: the same
// parsed rows inserted into the same tables of a fresh database in one
// transaction through the SQLite API, with one prepared statement. Prints
// both times and their ratio (the goal is within 1.5x).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>

#include "csv_import/transaction_parser.h"
#include "db/connection.h"
#include "db/migrations.h"
#include "lib/bridge/dispatcher.h"
#include "lib/startup.h"

namespace {

namespace fs = std::filesystem;
namespace tp = portfolio_core::csv_import::transaction_parser;
using portfolio_core::db::Connection;
using Clock = std::chrono::steady_clock;

constexpr int kTrades = 100000;
constexpr const char* kSymbols[] = {"AAA", "BBB", "CCC", "DDD", "EEE", "FFF", "GGG", "HHH"};

// Writes one account history without a byte order mark, with Quantity before Price.
void write_export(const fs::path& path) {
  std::ofstream out(path);
  out << "Run Date,Action,Symbol,Description,Type,Quantity,Price ($),Commission ($),Fees ($),"
         "Accrued Interest ($),Amount ($),Cash Balance ($),Settlement Date\n";
  for (int i = 0; i < kTrades; ++i) {
    const int month = 1 + (i / 28) % 12;
    const int day = 1 + i % 28;
    // The year advances every 336 rows, so rows run from 2000 to 2297 (i = 99999 gives 99999 / 336
    // = 297). No two rows share a date, so INSERT OR IGNORE drops none of them.
    const int year = 2000 + i / (28 * 12);
    const bool sale = i % 3 == 0;
    const int qty = 1 + i % 97;
    const int price = 10 + i % 89;
    char line[256];
    // Sales print a negative quantity and a positive amount; purchases print the opposite. The
    // largest line is far below 256 bytes.
    std::snprintf(line, sizeof line, "%02d/%02d/%d,%s,%s,GENERATED,Cash,%s%d,%d,,,,%s%d,,%02d/%02d/%d\n",
                  month, day, year, sale ? "YOU SOLD" : "YOU BOUGHT", kSymbols[i % 8], sale ? "-" : "", qty,
                  price, sale ? "" : "-", qty * price, month, day, year);
    out << line;
  }
}

// Creates the parent directories, then opens the file and runs the migrations on it. Returns false
// if either the open or the migrations fail.
bool make_database(const fs::path& path) {
  fs::create_directories(path.parent_path());
  auto conn = portfolio_core::db::open_connection(path.string());
  return conn && wendle_finance_lib::db::migrations::run_migrations(*conn);
}

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// The limit: parsed rows into `transactions` in one transaction.
double time_limit(const fs::path& db_path, const std::string& csv) {
  // Reading the CSV happens before the clock starts, so the limit times only the inserts and the
  // commit.
  if (!make_database(db_path)) return -1;
  auto conn = portfolio_core::db::open_connection(db_path.string());
  auto pairs = tp::read_transaction_csv_files({csv});
  if (!conn || !pairs) return -1;
  const auto start = Clock::now();
  auto tx = portfolio_core::db::WriteTransaction::begin(*conn);
  // The statement is prepared once inside the transaction. INSERT OR IGNORE silently skips any row
  // that collides with a uniqueness rule.
  auto stmt = conn->prepare(
      "INSERT OR IGNORE INTO transactions (order_date, settlement_date, symbol, description, quantity, "
      "price, "
      "action_type, transaction_type, amount, commission, fees, account_id, cash_balance_after) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13)");
  if (!tx || !stmt) return -1;
  for (const auto& [account, trades] : *pairs) {
    for (const auto& t : trades) {
      // The cash balance is bound as 0.0 for every row.
      if (!stmt->bind_all(t.order_date, t.settlement_date, t.symbol, t.description, t.quantity, t.price,
                          t.action_type, t.transaction_type, t.amount, t.commission, t.fees, t.account_id,
                          0.0) ||
          !stmt->run() || !stmt->reset()) {
        return -1;
      }
    }
  }
  if (!tx->commit()) return -1;
  return seconds_since(start);
}

// One import into a freshly started application under `dir`; the number of
// trades stored goes to `imported`.
double time_command(const fs::path& dir, const std::string& csv, int& imported) {
  // Each call builds a new application under `dir`, so no import sees trades stored by an earlier
  // run.
  wendle_finance_lib::AppHandle app;
  app.data_dir = dir / "data";
  app.cache_dir = dir / "cache";
  app.resource_dir = dir / "res";
  // A migrated demo.db is placed under resource_dir/resources before prepare_data is called.
  // Startup errors are printed with their setup message.
  if (!make_database(app.resource_dir / "resources" / "demo.db")) return -1;
  auto prepared = wendle_finance_lib::prepare_data(app);
  if (!prepared) {
    std::fprintf(stderr, "%s\n", wendle_finance_lib::setup_failure_message(prepared.error()).c_str());
    return -1;
  }
  auto conn = std::move(*prepared);
  wendle_finance_lib::bridge::Dispatcher dispatcher(*conn, app);
  // The clock starts after startup, so the command's time covers parsing, storing and the answer.
  const auto start = Clock::now();
  // The promise lets this thread wait for the answer whether the dispatcher calls back at once or
  // later.
  std::promise<wendle_finance_lib::bridge::Answer> answer;
  dispatcher.dispatch("import_transaction_csvs", {{"csvPaths", {csv}}},
                      [&](wendle_finance_lib::bridge::Answer a) { answer.set_value(std::move(a)); });
  auto reply = answer.get_future().get();
  const double elapsed = seconds_since(start);
  if (!reply) {
    std::fprintf(stderr, "import failed: %s\n", reply.error().c_str());
    return -1;
  }
  // The reported count comes from the command's own reply.
  imported = (*reply)["total_transactions_imported"].get<int>();
  return elapsed;
}

}  // namespace

int main() {
  // mkdtemp replaces the XXXXXX with a unique suffix and creates the directory.
  char tmpl[] = "/tmp/wendle-import-bench-XXXXXX";
  if (!mkdtemp(tmpl)) return 1;
  const fs::path root = tmpl;
  const fs::path csv = root / "History_for_Account_Z12345678.csv";
  write_export(csv);

  // Best of three runs each, so that a busy machine disturbs the ratio less.
  double command = 1e9, limit = 1e9;
  int imported = 0;
  for (int run = 0; run < 3; ++run) {
    // Both sides get a new directory on each run, so neither inserts into tables already filled.
    const double c = time_command(root / ("app" + std::to_string(run)), csv.string(), imported);
    const double l = time_limit(root / ("limit" + std::to_string(run)) / "limit.db", csv.string());
    // Both timers return -1 on failure, so any non-positive time stops the benchmark with exit
    // code 1.
    if (c <= 0 || l <= 0) {
      std::fprintf(stderr, "run %d failed\n", run);
      return 1;
    }
    command = std::min(command, c);
    limit = std::min(limit, l);
  }
  // A ratio of 1.5 or less meets the goal; `imported` comes from the last run.
  std::printf("import_transaction_csvs, %d trades: command %.3f s, limit %.3f s, ratio %.2f\n", imported,
              command, limit, command / limit);
  // The error_code overload keeps a cleanup failure from throwing after the results are printed.
  std::error_code ec;
  fs::remove_all(root, ec);
  return 0;
}
