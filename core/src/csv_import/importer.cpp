#include "csv_import/importer.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <iostream>
#include <map>
#include <optional>

#include "csv_import/positions_digest.h"
#include "csv_import/positions_reader.h"
#include "csv_import/refusals.h"
#include "snapshot/snapshot.h"
#include "util/clock.h"
#include "util/text.h"

namespace portfolio_core::csv_import::importer {

namespace {

// The file's modification time.
error::CoreResult<std::time_t> modification_time(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return fail(error::FsError::from_errno(errno));
  return info.st_mtime;
}

// The stored date of the newest import; anything unreadable counts as none.
std::optional<std::string> last_import_date(db::Connection& conn) {
  auto stmt = conn.prepare("SELECT value FROM import_metadata WHERE key = ?1");
  if (!stmt || !stmt->bind(1, kLastImportDateKey)) return std::nullopt;
  auto has_row = stmt->step();
  if (!has_row || !*has_row) return std::nullopt;
  auto value = stmt->row().get<std::string>(0);
  if (!value) return std::nullopt;
  return std::move(*value);
}

// The gain of a holding: the file's when present, else value minus cost.
std::optional<double> gain_of(const AggregatedHolding& h) {
  if (h.gain_loss_dollar) return h.gain_loss_dollar;
  if (h.current_value && h.cost_basis) return *h.current_value - *h.cost_basis;
  return std::nullopt;
}

// Binds `args` to a statement prepared once for a loop and runs it.
template <typename... A>
db::DbResult<void> run_again(db::Statement& stmt, const A&... args) {
  WENDLE_TRY(stmt.reset());
  WENDLE_TRY(stmt.bind_all(args...));
  return stmt.run();
}

db::DbResult<void> delete_snapshot_of(db::Connection& conn, const std::string& date) {
  WENDLE_TRY(
      conn.execute("DELETE FROM holding_history WHERE snapshot_id IN "
                   "(SELECT snapshot_id FROM portfolio_snapshots WHERE snapshot_date = ?1)",
                   date));
  WENDLE_TRY(conn.execute("DELETE FROM portfolio_snapshots WHERE snapshot_date = ?1", date));
  return {};
}

db::DbResult<void> upsert_symbols(db::Connection& conn,
                                  const std::vector<std::pair<std::string, std::string>>& descriptions) {
  WENDLE_TRY_ASSIGN(
      db::Statement upsert,
      conn.prepare("INSERT INTO symbols (symbol, description) VALUES (?1, ?2) ON CONFLICT(symbol) "
                   "DO UPDATE SET description = excluded.description, updated_at = CURRENT_TIMESTAMP"));
  for (const auto& [symbol, description] : descriptions) WENDLE_TRY(run_again(upsert, symbol, description));
  return {};
}

db::DbResult<void> write_holdings(db::Connection& conn, const Aggregate& aggregate) {
  WENDLE_TRY_ASSIGN(
      db::Statement upsert,
      conn.prepare(
          "INSERT INTO holdings (symbol, account_name, quantity, cost_basis, current_value, last_price, "
          "total_gain_loss_dollars, total_gain_loss_percent) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8) "
          "ON CONFLICT(symbol, account_name) DO UPDATE SET quantity = excluded.quantity, "
          "cost_basis = excluded.cost_basis, current_value = excluded.current_value, "
          "last_price = excluded.last_price, total_gain_loss_dollars = excluded.total_gain_loss_dollars, "
          "total_gain_loss_percent = excluded.total_gain_loss_percent, updated_at = CURRENT_TIMESTAMP"));
  for (const AggregateEntry& e : aggregate.entries()) {
    const AggregatedHolding& h = e.holding;
    const std::optional<double> gain = gain_of(h);
    std::optional<double> percent;
    if (gain && h.cost_basis && *h.cost_basis > 0.0) percent = *gain / *h.cost_basis * 100.0;
    WENDLE_TRY(run_again(upsert, e.symbol, e.account_name, h.quantity, h.cost_basis, h.current_value,
                         h.last_price, gain, percent));
  }
  return {};
}

// One market_data row per symbol: the summed quantity and the first price
// present among its accounts (NULL when none has one, which overwrites). A
// price is of the download's price day (`date`): the valuation of decisions
// counts the splits up to that day as being in it.
db::DbResult<void> write_market_data(db::Connection& conn, const Aggregate& aggregate,
                                     const std::vector<std::pair<std::string, std::string>>& descriptions,
                                     const std::string& date) {
  struct Market {
    std::optional<double> price;
    double shares = 0.0;
  };
  std::map<std::string, Market> by_symbol;
  for (const AggregateEntry& e : aggregate.entries()) {
    Market& m = by_symbol[e.symbol];
    m.shares += e.holding.quantity;
    if (!m.price) m.price = e.holding.last_price;
  }
  WENDLE_TRY_ASSIGN(
      db::Statement upsert,
      conn.prepare("INSERT INTO market_data (symbol, current_price, number_of_shares, last_updated, "
                   "price_date) VALUES (?1, ?2, ?3, CURRENT_TIMESTAMP, ?4) ON CONFLICT(symbol) DO UPDATE SET "
                   "current_price = excluded.current_price, "
                   "number_of_shares = excluded.number_of_shares, last_updated = CURRENT_TIMESTAMP, "
                   "price_date = excluded.price_date"));
  for (const auto& [symbol, description] : descriptions) {
    const Market& m = by_symbol[symbol];
    const std::optional<std::string> price_date = m.price ? std::optional<std::string>(date) : std::nullopt;
    WENDLE_TRY(run_again(upsert, symbol, m.price, m.shares, price_date));
  }
  return {};
}

db::DbResult<void> record_import_date(db::Connection& conn, const std::string& date) {
  WENDLE_TRY(
      conn.execute("INSERT INTO import_metadata (key, value, updated_at) VALUES (?1, ?2, CURRENT_TIMESTAMP) "
                   "ON CONFLICT(key) DO UPDATE SET value = excluded.value, updated_at = CURRENT_TIMESTAMP",
                   kLastImportDateKey, date));
  return {};
}

// The aggregate as the snapshot sees it: a missing gain is value minus cost
// where both are known. The holdings written afterwards read the same gain
// (gain_of), so the aggregate is filled in place rather than copied.
void fill_gains(Aggregate& aggregate) {
  for (AggregateEntry& e : aggregate.entries()) {
    AggregatedHolding& h = e.holding;
    if (!h.gain_loss_dollar && h.current_value && h.cost_basis)
      h.gain_loss_dollar = *h.current_value - *h.cost_basis;
  }
}

// Adds rows one at a time into the aggregate and the first-seen descriptions.
class RowAggregator {
 public:
  RowAggregator(Aggregate& aggregate, std::vector<std::pair<std::string, std::string>>& descriptions)
      : aggregate_(aggregate), descriptions_(descriptions) {}

  void add(const fidelity_csv::FidelityRow& row) {
    std::string symbol(util::trim(row.symbol));
    std::string account(util::trim(row.account_name));
    if (symbol.empty() || account.empty()) return;
    if (seen_.emplace(symbol, true).second)
      descriptions_.emplace_back(symbol, std::string(util::trim(row.description)));
    aggregate_.at(symbol, account).update(row);
  }

 private:
  Aggregate& aggregate_;
  std::vector<std::pair<std::string, std::string>>& descriptions_;
  std::map<std::string, bool> seen_;
};

// The accounts a chosen file holds rows of: by number where the file has an
// "Account Number" column, and by name; each with the name it shows.
struct FileAccounts {
  bool numbered = false;
  std::map<std::string, std::string> by_number;  // number -> name
  std::map<std::string, std::string> by_name;    // name -> name

  void add(const fidelity_csv::FidelityRow& row) {
    by_name.emplace(row.account_name, row.account_name);
    if (!row.account_number.empty()) by_number.emplace(row.account_number, row.account_name);
  }

  // The name of an account both files hold rows of: compared by number when
  // both files have the column, otherwise by name.
  std::optional<std::string> shared_with(const FileAccounts& other) const {
    const bool numbers = numbered && other.numbered;
    const auto& mine = numbers ? by_number : by_name;
    const auto& theirs = numbers ? other.by_number : other.by_name;
    for (const auto& [key, name] : mine) {
      if (theirs.count(key) != 0) return name;
    }
    return std::nullopt;
  }
};

// A file whose rows are summed into the import.
struct SummedFile {
  fidelity_csv::PositionsDigest digest;
  FileAccounts accounts;
  const std::string* path;
};

error::CoreError one_download_per_account(const std::string& earlier, const std::string& later,
                                          const std::string& account) {
  return error::CoreError::csv("\"" + earlier + "\" and \"" + later + "\" both hold the account \"" +
                               account + "\"; choose one download per account");
}

// read_csv_files and aggregate_rows over the files, one file's rows kept at
// a time. The same rows, warnings and errors; no path is
// CoreError::MissingCsvFiles, and no row in any file, after every file has
// been read, refusals.h's no_positions() of the first.
//
// A file whose rows are those of a file chosen before it, in any order (the
// same download saved twice, "x.csv" and "x (1).csv", or sorted again) is
// passed over with a warning: summed, it would double every holding. Two
// other files that both hold rows of one account (a download of the same
// day with moved prices, say) fail the import: summed, they would double
// that account, and which one is right only the user knows.
error::CoreResult<Aggregate> aggregate_files(const std::vector<std::string>& paths,
                                             std::vector<std::pair<std::string, std::string>>& descriptions) {
  Aggregate aggregate;
  RowAggregator aggregator(aggregate, descriptions);
  std::vector<SummedFile> files_summed;
  std::vector<fidelity_csv::FidelityRow> rows;
  size_t rows_read = 0;
  for (const std::string& path : paths) {
    rows.clear();
    SummedFile file{{}, {}, &path};
    WENDLE_TRY_ASSIGN(file.accounts.numbered,
                      fidelity_csv::for_each_csv_row(path, [&](fidelity_csv::FidelityRow&& row) {
                        file.digest.add(row);
                        file.accounts.add(row);
                        rows.push_back(std::move(row));
                      }));
    rows_read += rows.size();
    if (rows.empty()) continue;
    const auto same =
        std::find_if(files_summed.begin(), files_summed.end(),
                     [&file](const SummedFile& summed) { return summed.digest == file.digest; });
    if (same != files_summed.end()) {
      std::cerr << "Warning: \"" << path << "\" holds the same positions as \"" << *same->path
                << "\"; it is passed over\n";
      continue;
    }
    for (const SummedFile& summed : files_summed) {
      if (const auto account = file.accounts.shared_with(summed.accounts))
        return fail(one_download_per_account(*summed.path, path, *account));
    }
    for (const fidelity_csv::FidelityRow& row : rows) aggregator.add(row);
    files_summed.push_back(std::move(file));
  }
  if (paths.empty()) return fail(error::CoreError::missing_csv_files());
  if (rows_read == 0) return fail(no_positions(paths.front()));
  return aggregate;
}

}  // namespace

Aggregate aggregate_rows(const std::vector<fidelity_csv::FidelityRow>& rows,
                         std::vector<std::pair<std::string, std::string>>& descriptions) {
  Aggregate aggregate;
  RowAggregator aggregator(aggregate, descriptions);
  for (const fidelity_csv::FidelityRow& row : rows) aggregator.add(row);
  return aggregate;
}

error::CoreResult<ImportSummary> import_from_files(const std::vector<std::string>& paths,
                                                   db::Connection& conn, const PriceDayRule& price_day) {
  std::vector<std::pair<std::string, std::string>> descriptions;
  WENDLE_TRY_ASSIGN(Aggregate aggregate, aggregate_files(paths, descriptions));
  WENDLE_TRY_ASSIGN(std::time_t modified, modification_time(paths.front()));
  const std::string import_date = util::utc_date(modified);
  const std::string prices_day = price_day ? price_day(modified) : import_date;

  // Decided before the transaction: an old export never overwrites a newer
  // present. Dates compare as text, byte by byte.
  const std::optional<std::string> last_date = last_import_date(conn);
  const bool replace_present = !last_date || import_date >= *last_date;

  ImportSummary summary;
  summary.symbols = static_cast<int64_t>(descriptions.size());
  summary.holdings = static_cast<int64_t>(aggregate.size());
  for (const AggregateEntry& e : aggregate.entries())
    summary.total_value += e.holding.current_value.value_or(0.0);

  // Rolls back on every early return below, unless committed.
  WENDLE_TRY_ASSIGN(db::WriteTransaction tx, db::WriteTransaction::begin(conn, "import_positions"));
  WENDLE_TRY(delete_snapshot_of(conn, import_date));
  WENDLE_TRY(upsert_symbols(conn, descriptions));
  if (replace_present) WENDLE_TRY(conn.execute("DELETE FROM holdings"));
  fill_gains(aggregate);
  WENDLE_TRY(snapshot::create_snapshot_from_aggregated_in_tx(conn, import_date, aggregate));
  if (replace_present) {
    WENDLE_TRY(write_holdings(conn, aggregate));
    WENDLE_TRY(write_market_data(conn, aggregate, descriptions, prices_day));
    WENDLE_TRY(record_import_date(conn, import_date));
  }
  WENDLE_TRY(tx.commit());
  return summary;
}

}  // namespace portfolio_core::csv_import::importer
