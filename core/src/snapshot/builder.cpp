// The two snapshot builders: from the stored holdings (create_snapshot) and
// from the positions the import has just read (inside its transaction).
#include <map>
#include <string_view>

#include "snapshot/snapshot.h"
#include "util/clock.h"

namespace portfolio_core::snapshot {

namespace {

using csv_import::importer::Aggregate;
using csv_import::importer::AggregateEntry;

bool is_leap_year(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// "YYYY-MM-DD" naming a real day of the Gregorian calendar. Dates are compared
// as text everywhere, so nothing else may be stored as a snapshot date.
bool is_calendar_date(std::string_view text) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
  auto number = [&](size_t from, size_t count, int& out) {
    out = 0;
    for (size_t i = from; i < from + count; ++i) {
      if (text[i] < '0' || text[i] > '9') return false;
      out = out * 10 + (text[i] - '0');
    }
    return true;
  };
  int year = 0, month = 0, day = 0;
  if (!number(0, 4, year) || !number(5, 2, month) || !number(8, 2, day)) return false;
  if (year < 1 || month < 1 || month > 12 || day < 1) return false;
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  int last = kDays[month - 1] + (month == 2 && is_leap_year(year) ? 1 : 0);
  return day <= last;
}

std::string settle_date(std::optional<std::string> date) {
  return date ? std::move(*date) : util::local_date_today();
}

db::DbResult<int64_t> snapshot_id_of(db::Connection& conn, const std::string& date) {
  return conn.query_row(
      "SELECT snapshot_id FROM portfolio_snapshots WHERE snapshot_date = ?1",
      [](const db::Row& row) { return row.get<int64_t>(0); }, date);
}

// One holding_history row per holding, in list order; a row of the same
// snapshot and symbol is replaced (and gets a new id).
db::DbResult<void> write_holding_rows(db::Connection& conn, int64_t snapshot_id,
                                      const std::vector<HoldingSnapshot>& holdings) {
  WENDLE_TRY_ASSIGN(db::Statement insert,
                    conn.prepare("INSERT OR REPLACE INTO holding_history (snapshot_id, symbol, total_value, "
                                 "gain_loss_dollar, gain_loss_percent, quantity, current_price, category, "
                                 "account_positions, cost_basis, is_cost_basis_approximate) "
                                 "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, 0)"));
  for (const HoldingSnapshot& h : holdings) {
    WENDLE_TRY(insert.reset());
    WENDLE_TRY(insert.bind_all(snapshot_id, h.symbol, h.total_value, h.gain_loss_dollar, h.gain_loss_percent,
                               h.quantity, h.current_price, h.category, h.account_positions, h.cost_basis));
    WENDLE_TRY(insert.run());
  }
  return {};
}

db::DbResult<std::vector<HoldingSnapshot>> read_summary_holdings(db::Connection& conn) {
  return conn.query_all(
      "SELECT symbol, category, total_value, total_gain_loss, gain_loss_percent, total_quantity, "
      "current_price, num_accounts, total_cost_basis FROM portfolio_summary "
      "WHERE total_value > 0 ORDER BY total_value DESC",
      [](const db::Row& row) -> db::DbResult<HoldingSnapshot> {
        HoldingSnapshot h;
        WENDLE_TRY_ASSIGN(h.symbol, row.get<std::string>(0));
        WENDLE_TRY_ASSIGN(h.category, row.get<std::optional<std::string>>(1));
        WENDLE_TRY_ASSIGN(h.total_value, row.get<double>(2));
        WENDLE_TRY_ASSIGN(h.gain_loss_dollar, row.get<double>(3));
        WENDLE_TRY_ASSIGN(h.gain_loss_percent, row.get<double>(4));
        WENDLE_TRY_ASSIGN(h.quantity, row.get<std::optional<double>>(5));
        WENDLE_TRY_ASSIGN(h.current_price, row.get<std::optional<double>>(6));
        WENDLE_TRY_ASSIGN(h.account_positions, row.get<int>(7));
        WENDLE_TRY_ASSIGN(h.cost_basis, row.get<std::optional<double>>(8));
        return h;
      });
}

// The symbol's category in `symbols`; none for a missing row, a NULL or
// non-text value, or any failure of the lookup.
// `lookup` is the statement prepared once for every symbol of a snapshot
// (a failed preparation fails each lookup, as a fresh one would).
std::optional<std::string> category_of(db::DbResult<db::Statement>& lookup, const std::string& symbol) {
  if (!lookup || !lookup->reset() || !lookup->bind(1, symbol)) return std::nullopt;
  auto has_row = lookup->step();
  if (!has_row || !*has_row) return std::nullopt;
  auto category = lookup->row().get<std::string>(0);
  if (!category) return std::nullopt;
  return std::move(*category);
}

// Merges the import's (symbol, account) entries into one line per symbol, in
// the order symbols were first met. For a symbol held in several accounts the
// percent is its summed gain over its summed cost basis (0 when that basis is
// not positive), and the price is the first one present.
std::vector<HoldingSnapshot> merge_by_symbol(db::Connection& conn, const Aggregate& aggregate) {
  std::vector<HoldingSnapshot> merged;
  std::map<std::string, size_t> index;
  std::vector<std::optional<double>> single_percent;
  for (const AggregateEntry& entry : aggregate.entries()) {
    auto [it, inserted] = index.try_emplace(entry.symbol, merged.size());
    if (inserted) {
      HoldingSnapshot fresh;
      fresh.symbol = entry.symbol;
      fresh.quantity = 0.0;
      merged.push_back(std::move(fresh));
      single_percent.push_back(entry.holding.gain_loss_percent);
    }
    HoldingSnapshot& h = merged[it->second];
    const auto& a = entry.holding;
    if (a.current_value) h.total_value += *a.current_value;
    if (a.gain_loss_dollar) h.gain_loss_dollar += *a.gain_loss_dollar;
    *h.quantity += a.quantity;
    if (!h.current_price) h.current_price = a.last_price;
    h.account_positions += 1;
    if (a.cost_basis) h.cost_basis = *a.cost_basis + h.cost_basis.value_or(0.0);
  }
  auto lookup = conn.prepare("SELECT category FROM symbols WHERE symbol = ?1");
  for (size_t i = 0; i < merged.size(); ++i) {
    HoldingSnapshot& h = merged[i];
    if (h.account_positions == 1) {
      h.gain_loss_percent = single_percent[i].value_or(0.0);
    } else {
      double basis = h.cost_basis.value_or(0.0);
      h.gain_loss_percent = basis > 0.0 ? h.gain_loss_dollar / basis * 100.0 : 0.0;
    }
    h.category = category_of(lookup, h.symbol);
  }
  return merged;
}

PortfolioSnapshot make_snapshot(int64_t id, std::string date, std::pair<double, double> split, size_t count) {
  PortfolioSnapshot s;
  s.snapshot_id = id;
  s.snapshot_date = std::move(date);
  s.in_market_value = split.first;
  s.ballast_value = split.second;
  s.total_value = split.first + split.second;
  s.holdings_count = static_cast<int32_t>(count);
  return s;
}

}  // namespace

error::CoreResult<PortfolioSnapshot> create_snapshot(db::Connection& conn, std::optional<std::string> date) {
  if (date && !is_calendar_date(*date)) {
    return fail(
        db::DbError::layer("Invalid snapshot date '" + *date + "': expected a calendar date YYYY-MM-DD"));
  }
  // All of the snapshot or none of it: a failure part-way leaves the earlier
  // snapshot of the date as it was. The holdings it records are read in the
  // same transaction, under the write lock.
  WENDLE_TRY_ASSIGN(db::WriteTransaction tx, db::WriteTransaction::begin(conn, "create_snapshot"));
  WENDLE_TRY_ASSIGN(std::vector<HoldingSnapshot> holdings, read_summary_holdings(conn));
  const auto split = categorize_and_sum(holdings, load_cashlike_inclusions(conn));
  std::string day = settle_date(std::move(date));
  WENDLE_TRY(conn.execute(
      "INSERT INTO portfolio_snapshots (snapshot_date, total_value, in_market_value, ballast_value, "
      "num_holdings) "
      "VALUES (?1, ?2, ?3, ?4, ?5) ON CONFLICT(snapshot_date) DO UPDATE SET "
      "total_value = excluded.total_value, in_market_value = excluded.in_market_value, "
      "ballast_value = excluded.ballast_value, num_holdings = excluded.num_holdings, "
      "updated_at = CURRENT_TIMESTAMP",
      day, split.first + split.second, split.first, split.second, static_cast<int64_t>(holdings.size())));
  WENDLE_TRY_ASSIGN(int64_t id, snapshot_id_of(conn, day));
  // Rows of symbols no longer held must not outlive a re-recording of the day:
  // the snapshot's rows are exactly its holdings.
  WENDLE_TRY(conn.execute("DELETE FROM holding_history WHERE snapshot_id = ?1", id));
  WENDLE_TRY(write_holding_rows(conn, id, holdings));
  WENDLE_TRY(tx.commit());
  return make_snapshot(id, std::move(day), split, holdings.size());
}

error::CoreResult<PortfolioSnapshot> create_snapshot_from_aggregated_in_tx(db::Connection& conn,
                                                                           std::optional<std::string> date,
                                                                           const Aggregate& aggregate) {
  std::vector<HoldingSnapshot> holdings = merge_by_symbol(conn, aggregate);
  const auto split = categorize_and_sum(holdings, load_cashlike_inclusions(conn));
  std::string day = settle_date(std::move(date));

  WENDLE_TRY(conn.execute(
      "INSERT INTO portfolio_snapshots (snapshot_date, total_value, in_market_value, ballast_value, "
      "num_holdings) "
      "VALUES (?1, ?2, ?3, ?4, ?5)",
      day, split.first + split.second, split.first, split.second, static_cast<int64_t>(holdings.size())));
  WENDLE_TRY_ASSIGN(int64_t id, snapshot_id_of(conn, day));
  WENDLE_TRY(write_holding_rows(conn, id, holdings));
  return make_snapshot(id, std::move(day), split, holdings.size());
}

}  // namespace portfolio_core::snapshot
