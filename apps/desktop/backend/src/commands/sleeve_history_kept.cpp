#include "commands/sleeve_history_kept.h"

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <limits>
#include <mutex>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "commands/day_average_price.h"
#include "commands/sleeve_history_records.h"
#include "db/if_handled.h"
#include "db/load_aside.h"
#include "util/json_writer.h"
#include "util/sqlite_sum.h"

namespace wendle_finance_lib::commands::sleeve_history {
namespace {

using portfolio_core::db::Connection;
using portfolio_core::db::DbResult;
using portfolio_core::db::IfHandled;

// A kept value holds at most this many rows of its table (the kept holdings need
// 24 bytes a row); a larger table is read through SQLite.
std::atomic<size_t> max_kept_rows{2'000'000};

// In id order, as the symbol index gives each member's rows, from id ?1 on
// (a load reads in pieces; its first piece from the smallest id there is).
constexpr const char* kHoldingRowsSql =
    "SELECT symbol, snapshot_id, total_value, cost_basis, is_cost_basis_approximate, id FROM holding_history "
    "WHERE id >= ?1 ORDER BY id";
constexpr const char* kTradeRowsSql =
    "SELECT symbol, order_date, action_type, quantity, price, id FROM transactions WHERE id >= ?1 ORDER BY "
    "id";
constexpr int kHoldingIdColumn = 5, kTradeIdColumn = 5;

std::atomic<int64_t> rows_per_piece{std::numeric_limits<int64_t>::max()};

portfolio_core::util::Mutex aside_hook_lock;
std::function<void(Connection&, std::string_view, int)> aside_hook WENDLE_GUARDED_BY(aside_hook_lock);

// Runs the tests' hook, if one is set, at the start of a load's piece.
void run_piece_hook(Connection& c, std::string_view table, int piece) {
  std::function<void(Connection&, std::string_view, int)> hook;
  {
    portfolio_core::util::MutexLock held(aside_hook_lock);
    hook = aside_hook;
  }
  if (hook) hook(c, table, piece);
}

// A table a load reads, its statement of the rows from id ?1 on in id order,
// and the id's column in it.
struct RowSource {
  std::string_view table;
  const char* sql;
  int id_column;
};

// Where a load of one table stands between its pieces: the id the next
// piece reads from, the pieces begun, the rows read, and whether the table
// has more rows than a kept value holds (the load then gives nullopt).
class TableReading {
 public:
  explicit TableReading(const RowSource& source)
      : table_(source.table), sql_(source.sql), id_column_(source.id_column) {}

  // Steps through the rows not read yet, in id order, giving each to `take`,
  // until `until`, the piece's row count or the table's end; true once the
  // end is reached (or the table is refused). A row of the largest id there
  // can be is the table's last.
  template <typename Take>
  DbResult<bool> read_piece(Connection& c, portfolio_core::db::PieceClock::time_point until, Take&& take) {
    run_piece_hook(c, table_, piece_++);
    WENDLE_TRY_ASSIGN(auto stmt, c.prepare(sql_));
    WENDLE_TRY(stmt.bind(1, from_));
    const int64_t most = rows_per_piece.load();
    for (int64_t rows = 0;; ++rows) {
      if (rows == most) return false;
      if (rows % 256 == 255 && portfolio_core::db::PieceClock::now() >= until) return false;
      WENDLE_TRY_ASSIGN(bool has_row, stmt.step());
      if (!has_row) return true;
      sqlite3_stmt* h = stmt.handle();
      const int64_t id = sqlite3_column_int64(h, id_column_);
      if (++read_ > max_kept_rows.load()) {
        refused_ = true;
        return true;
      }
      take(h);
      if (id == std::numeric_limits<int64_t>::max()) return true;
      from_ = id + 1;
    }
  }

  bool refused() const { return refused_; }

 private:
  std::string_view table_;
  const char* sql_;
  int id_column_;
  int64_t from_ = std::numeric_limits<int64_t>::min();
  int piece_ = 0;
  size_t read_ = 0;
  bool refused_ = false;
};

struct TextHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const { return std::hash<std::string_view>()(s); }
};
// Symbol (or other text) -> slot, looked up by the bytes SQLite gives.
using TextIndex = std::unordered_map<std::string, uint32_t, TextHash, std::equal_to<>>;

std::string_view text_column(sqlite3_stmt* h, int i) {
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(h, i));
  return {text ? text : "", static_cast<size_t>(sqlite3_column_bytes(h, i))};
}

bool finite_real(sqlite3_stmt* h, int i) {
  return sqlite3_column_type(h, i) == SQLITE_FLOAT && std::isfinite(sqlite3_column_double(h, i));
}

uint32_t slot_of(TextIndex& index, std::string_view text) {
  auto found = index.find(text);
  if (found != index.end()) return found->second;
  const auto slot = static_cast<uint32_t>(index.size());
  index.emplace(std::string(text), slot);
  return slot;
}

constexpr uint32_t kNoSlot = std::numeric_limits<uint32_t>::max();

// Slots of texts that mostly repeat the last one or come in a repeating
// order (the symbols of one snapshot after another, the trades of one day
// after another): the last text, then the one that followed it last time, are
// tried before the index.
class SlotFinder {
 public:
  explicit SlotFinder(TextIndex& index) : index_(index) {}

  uint32_t find(std::string_view text) {
    if (last_ != kNoSlot && texts_[last_] == text) return last_;
    const uint32_t guess = last_ == kNoSlot ? kNoSlot : next_[last_];
    uint32_t slot = guess;
    if (guess == kNoSlot || texts_[guess] != text) {
      slot = slot_of(index_, text);
      if (slot == texts_.size()) {
        // The index's keys stay where they are while it grows.
        texts_.push_back(index_.find(text)->first);
        next_.push_back(kNoSlot);
      }
      if (last_ != kNoSlot) next_[last_] = slot;
    }
    last_ = slot;
    return slot;
  }

 private:
  TextIndex& index_;
  std::vector<std::string_view> texts_;  // by slot
  std::vector<uint32_t> next_;           // by slot: the slot that followed it last
  uint32_t last_ = kNoSlot;
};

// The value texts kept at most (about 8 MB for kept holdings of 600,000
// rows); past that, replies format the values themselves.
constexpr size_t kMaxTextBytes = 32u << 20;

struct SymbolHoldings {
  std::vector<KeptHolding> rows;                // id order; empty once the value is refused
  bool plain_value = true;                      // snapshot ids and values plain (db/if_handled.h)
  bool plain_cost = true;                       // and cost bases and marks too
  mutable std::optional<KeptValueTexts> texts;  // filled on first use
};

struct HoldingsBySymbol {
  TextIndex symbols;  // -> index into by_symbol
  std::vector<SymbolHoldings> by_symbol;
  std::unordered_map<int64_t, uint32_t> snapshot_slots;  // snapshot id -> KeptHolding::snapshot
  mutable size_t text_bytes = 0;                         // the symbols' value texts
};

size_t text_bytes(const KeptValueTexts& texts) {
  return texts.text.capacity() + texts.end.capacity() * sizeof(uint32_t);
}

// The symbol's value texts, filled now if they are not yet and they may
// be kept; null otherwise.
const KeptValueTexts* value_texts(const HoldingsBySymbol& kept, const SymbolHoldings& symbol) {
  if (symbol.texts) return &*symbol.texts;
  if (kept.text_bytes >= kMaxTextBytes) return nullptr;
  KeptValueTexts& texts = symbol.texts.emplace();
  texts.end.reserve(symbol.rows.size());
  for (const KeptHolding& row : symbol.rows) {
    portfolio_core::util::append_json_number(texts.text, row.total_value);
    texts.end.push_back(static_cast<uint32_t>(texts.text.size()));
  }
  texts.text.shrink_to_fit();
  kept.text_bytes += text_bytes(texts);
  return &texts;
}

// Dates and actions are ranks in TradesBySymbol::dates and ::actions.
using TradeGroup = KeptTradeGroup;

struct SymbolTrades {
  std::vector<TradeGroup> groups;  // by date, then action; empty once refused
  bool plain = true;               // plain values (db/if_handled.h), and no group summing to 0
};

struct TradesBySymbol {
  TextIndex symbols;  // -> index into by_symbol
  std::vector<SymbolTrades> by_symbol;
  std::vector<std::string> dates, actions;  // in byte order
  // The same as JSON strings (see KeptSleeveTrades).
  std::vector<std::string> date_texts, action_texts;
  size_t longest_date = 0, longest_action = 0;
};

// Each of `texts` as a JSON string; gives the longest result's length.
size_t json_strings(const std::vector<std::string>& texts, std::vector<std::string>& strings) {
  size_t longest = 0;
  strings.resize(texts.size());
  for (size_t i = 0; i < texts.size(); ++i) {
    strings[i] = json_string(texts[i]);
    longest = std::max(longest, strings[i].size());
  }
  return longest;
}

// The kept holdings: each holding_history row as a load reads it, then the
// rows grouped by symbol.
// Not copied (its slot finder points into it): it lives in its TableLoad.
class HoldingRows {
 public:
  using Value = HoldingsBySymbol;
  static constexpr RowSource kSource{"holding_history", kHoldingRowsSql, kHoldingIdColumn};

  IfHandled<HoldingsBySymbol> finish() {
    for (SymbolHoldings& symbol : kept_.by_symbol) symbol.rows.shrink_to_fit();
    return std::optional<HoldingsBySymbol>(std::move(kept_));
  }

  void take(sqlite3_stmt* h) {
    // A symbol that is not text never equals a member's.
    if (sqlite3_column_type(h, 0) != SQLITE_TEXT) return;
    const uint32_t slot = symbols_.find(text_column(h, 0));
    if (slot == kept_.by_symbol.size()) kept_.by_symbol.emplace_back();
    SymbolHoldings& symbol = kept_.by_symbol[slot];
    if (!symbol.plain_value) return;
    if (sqlite3_column_type(h, 1) != SQLITE_INTEGER || !finite_real(h, 2)) {
      symbol = SymbolHoldings{{}, false, false, std::nullopt};
      return;
    }
    KeptHolding row;
    row.cost_basis = std::numeric_limits<double>::quiet_NaN();
    row.total_value = sqlite3_column_double(h, 2);
    const int64_t snapshot_id = sqlite3_column_int64(h, 1);
    if (last_snapshot_ == kNoSlot || snapshot_id != last_snapshot_id_) {
      last_snapshot_id_ = snapshot_id;
      last_snapshot_ =
          kept_.snapshot_slots.try_emplace(snapshot_id, static_cast<uint32_t>(kept_.snapshot_slots.size()))
              .first->second;
    }
    row.snapshot = last_snapshot_;
    if (symbol.plain_cost) {
      const int cost_type = sqlite3_column_type(h, 3), mark_type = sqlite3_column_type(h, 4);
      const int64_t mark = sqlite3_column_int64(h, 4);
      if ((cost_type != SQLITE_NULL && !finite_real(h, 3)) ||
          (mark_type != SQLITE_NULL && mark_type != SQLITE_INTEGER) ||
          mark < std::numeric_limits<int32_t>::min() || mark > std::numeric_limits<int32_t>::max()) {
        symbol.plain_cost = false;
      } else {
        if (cost_type != SQLITE_NULL) row.cost_basis = sqlite3_column_double(h, 3);
        row.approximate = static_cast<int32_t>(mark);
      }
    }
    symbol.rows.push_back(row);
  }

 private:
  HoldingsBySymbol kept_;
  SlotFinder symbols_{kept_.symbols};
  int64_t last_snapshot_id_ = 0;
  uint32_t last_snapshot_ = kNoSlot;
};

struct RawTrade {
  uint32_t date = 0, action = 0;  // slots, ranks once sorted
  double quantity = 0, price = 0;
};

// Sorts `texts` (slot order) into byte order and gives each slot's rank.
std::vector<uint32_t> sort_ranks(std::vector<std::string>& texts) {
  std::vector<uint32_t> order(texts.size());
  for (uint32_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(), [&](uint32_t l, uint32_t r) { return texts[l] < texts[r]; });
  std::vector<uint32_t> rank(texts.size());
  std::vector<std::string> sorted(texts.size());
  for (uint32_t i = 0; i < order.size(); ++i) {
    rank[order[i]] = i;
    sorted[i] = std::move(texts[order[i]]);
  }
  texts = std::move(sorted);
  return rank;
}

// A symbol's trades (id order) summed per date and action by the rule in
// sleeve_history.h.
void group_trades(std::vector<RawTrade>& raw, std::vector<TradeGroup>& groups) {
  std::stable_sort(raw.begin(), raw.end(), [](const RawTrade& l, const RawTrade& r) {
    return l.date != r.date ? l.date < r.date : l.action < r.action;
  });
  portfolio_core::util::SqliteSum quantity, weighted;
  auto close_group = [&] {
    TradeFigures& f = groups.back().figures;
    f.net_quantity = quantity.value();
    // SQLite divides by 0 to NULL.
    f.weighted_avg_price = day_average_price(
        f.net_quantity != 0 ? std::optional<double>(weighted.value() / f.net_quantity) : std::nullopt);
  };
  for (size_t i = 0; i < raw.size(); ++i) {
    const RawTrade& t = raw[i];
    if (i == 0 || t.date != raw[i - 1].date || t.action != raw[i - 1].action) {
      if (i > 0) close_group();
      groups.push_back({t.date, t.action, {}});
      quantity = {};
      weighted = {};
    }
    quantity.add(std::fabs(t.quantity));
    weighted.add(std::fabs(t.quantity) * t.price);
    ++groups.back().figures.num_orders;
  }
  if (!groups.empty()) close_group();
}

// The kept trades: each transactions row as a load reads it, then sorted
// and grouped by symbol, date and action.
// Not copied (its slot finders point into it): it lives in its TableLoad.
class TradeRows {
 public:
  using Value = TradesBySymbol;
  static constexpr RowSource kSource{"transactions", kTradeRowsSql, kTradeIdColumn};

  IfHandled<TradesBySymbol> finish() {
    using Result = std::optional<TradesBySymbol>;
    const std::vector<uint32_t> date_rank = sort_ranks(kept_.dates);
    const std::vector<uint32_t> action_rank = sort_ranks(kept_.actions);
    kept_.longest_date = json_strings(kept_.dates, kept_.date_texts);
    kept_.longest_action = json_strings(kept_.actions, kept_.action_texts);
    for (size_t s = 0; s < raw_.size(); ++s) {
      SymbolTrades& symbol = kept_.by_symbol[s];
      if (!symbol.plain) continue;
      for (RawTrade& t : raw_[s]) {
        t.date = date_rank[t.date];
        t.action = action_rank[t.action];
      }
      group_trades(raw_[s], symbol.groups);
      symbol.groups.shrink_to_fit();
      raw_[s] = {};
    }
    return Result(std::move(kept_));
  }

  void take(sqlite3_stmt* h) {
    if (sqlite3_column_type(h, 0) != SQLITE_TEXT) return;
    const uint32_t slot = symbols_.find(text_column(h, 0));
    if (slot == kept_.by_symbol.size()) {
      kept_.by_symbol.emplace_back();
      raw_.emplace_back();
    }
    if (!kept_.by_symbol[slot].plain) return;
    if (sqlite3_column_type(h, 1) != SQLITE_TEXT || sqlite3_column_type(h, 2) != SQLITE_TEXT ||
        !finite_real(h, 3) || !finite_real(h, 4)) {
      kept_.by_symbol[slot].plain = false;
      raw_[slot] = {};
      return;
    }
    RawTrade t;
    t.date = dates_.find(text_column(h, 1));
    if (t.date == kept_.dates.size()) kept_.dates.emplace_back(text_column(h, 1));
    t.action = actions_.find(text_column(h, 2));
    if (t.action == kept_.actions.size()) kept_.actions.emplace_back(text_column(h, 2));
    t.quantity = sqlite3_column_double(h, 3);
    t.price = sqlite3_column_double(h, 4);
    raw_[slot].push_back(t);
  }

 private:
  TradesBySymbol kept_;
  std::vector<std::vector<RawTrade>> raw_;
  TextIndex date_slots_, action_slots_;
  SlotFinder symbols_{kept_.symbols}, dates_{date_slots_}, actions_{action_slots_};
};

// A load of one table by id, in pieces (db/load_aside.h): `Rows` takes each
// row and does the work after the reads; nullopt when the table has more rows
// than a kept value holds.
template <typename Rows>
class TableLoad {
 public:
  TableLoad() = default;
  TableLoad(const TableLoad&) = delete;
  TableLoad& operator=(const TableLoad&) = delete;

  DbResult<bool> read_piece(Connection& c, portfolio_core::db::PieceClock::time_point until) {
    return reading_.read_piece(c, until, [this](sqlite3_stmt* h) { rows_.take(h); });
  }

  IfHandled<typename Rows::Value> finish() {
    if (reading_.refused()) return std::optional<typename Rows::Value>();
    return rows_.finish();
  }

 private:
  TableReading reading_{Rows::kSource};
  Rows rows_;
};

struct KeptHoldings : portfolio_core::db::KeptAside<HoldingsBySymbol> {};
struct KeptTrades : portfolio_core::db::KeptAside<TradesBySymbol> {};

std::atomic<int64_t> rows_loaded_aside{100'000};

// Whether `table` may hold more rows than are loaded in the caller's time:
// its largest id, which is at least its number of rows.
DbResult<bool> many_rows(Connection& c, const char* sql) {
  WENDLE_TRY_ASSIGN(auto stmt, c.prepare(sql));
  WENDLE_TRY_ASSIGN(bool has_row, stmt.step());
  if (!has_row) return false;
  return sqlite3_column_int64(stmt.handle(), 0) > rows_loaded_aside.load();
}

// The kept value of the current state, loaded again when a table its load read
// may have changed since; null when the table is too large to keep, the
// state cannot be read (the caller then reads through SQLite, which reports
// what went wrong) or the value is being loaded aside (db/load_aside.h) because
// the table is large. A load in the call runs inside the caller's read
// transaction, so the mark and the rows are of one state. A load aside reads
// its rows in one read transaction of its own connection, begun after the
// mark was taken on the caller's: its rows are of one state, that mark's or
// a newer one, and the value is served only while the tables are unchanged
// since the mark.
template <typename Kept, typename Load>
const typename Kept::Value* fresh_kept(Connection& c, const char* largest_id_sql) {
  auto kept = portfolio_core::db::kept_value_aside<Kept, Load>(
      c, [largest_id_sql](Connection& conn) { return many_rows(conn, largest_id_sql); });
  return kept ? *kept : nullptr;
}

// The sleeve's member symbols in byte order (the BINARY collation's order);
// nullopt when one is not stored as text.
IfHandled<std::vector<std::string>> read_members(Connection& c, const std::string& sleeve_id) {
  using Result = std::optional<std::vector<std::string>>;
  WENDLE_TRY_ASSIGN(auto stmt, c.prepare("SELECT symbol FROM sleeve_symbols WHERE sleeve_id = ?1"));
  WENDLE_TRY(stmt.bind_all(sleeve_id));
  std::vector<std::string> members;
  for (;;) {
    WENDLE_TRY_ASSIGN(bool has_row, stmt.step());
    if (!has_row) break;
    if (sqlite3_column_type(stmt.handle(), 0) != SQLITE_TEXT) return Result();
    WENDLE_TRY_ASSIGN(std::string symbol, stmt.row().get<std::string>(0));
    members.push_back(std::move(symbol));
  }
  std::sort(members.begin(), members.end());
  members.erase(std::unique(members.begin(), members.end()), members.end());
  return Result(std::move(members));
}

// The window's snapshot dates, oldest first, into `dates`, and each snapshot
// id's position among them; the window's test is the one the history
// statements make. False where an id is not an integer or a date not text.
DbResult<bool> read_window_snapshots(Connection& c, const std::optional<std::string>& window,
                                     std::vector<std::string>& dates,
                                     std::unordered_map<int64_t, uint32_t>& position) {
  WENDLE_TRY_ASSIGN(auto stmt, c.prepare("SELECT snapshot_id, snapshot_date FROM portfolio_snapshots "
                                         "WHERE (?1 IS NULL OR snapshot_date >= date('now', ?1)) "
                                         "ORDER BY snapshot_date"));
  WENDLE_TRY(stmt.bind_all(window));
  for (;;) {
    WENDLE_TRY_ASSIGN(bool has_row, stmt.step());
    if (!has_row) break;
    sqlite3_stmt* h = stmt.handle();
    if (sqlite3_column_type(h, 0) != SQLITE_INTEGER || sqlite3_column_type(h, 1) != SQLITE_TEXT) return false;
    WENDLE_TRY_ASSIGN(std::string date, stmt.row().get<std::string>(1));
    position.emplace(sqlite3_column_int64(h, 0), static_cast<uint32_t>(dates.size()));
    dates.push_back(std::move(date));
  }
  return true;
}

// What the kept values need: the connection's own read transaction. Inside a
// transaction of the caller's, a rollback could undo rows the kept value took.
IfHandled<portfolio_core::db::Transaction> begin_own_read(Connection& c) {
  using Result = std::optional<portfolio_core::db::Transaction>;
  if (c.in_transaction()) return Result();
  WENDLE_TRY_ASSIGN(auto tx, portfolio_core::db::Transaction::begin(c));
  return Result(std::move(tx));
}

}  // namespace

void set_rows_loaded_aside(int64_t rows) { rows_loaded_aside.store(rows); }

void set_max_kept_rows(size_t rows) { max_kept_rows.store(rows); }

void set_rows_per_piece(int64_t rows) { rows_per_piece.store(rows); }

void set_aside_load_hook(std::function<void(Connection&, std::string_view, int)> hook) {
  portfolio_core::util::MutexLock held(aside_hook_lock);
  aside_hook = std::move(hook);
}

IfHandled<KeptSleeveHoldings> kept_sleeve_rows(Connection& c, const std::string& sleeve_id,
                                               const std::optional<std::string>& window, bool with_cost,
                                               bool with_texts) {
  using Result = std::optional<KeptSleeveHoldings>;
  WENDLE_TRY_ASSIGN(std::optional<portfolio_core::db::Transaction> reading, begin_own_read(c));
  if (!reading) return Result();
  const HoldingsBySymbol* kept =
      fresh_kept<KeptHoldings, TableLoad<HoldingRows>>(c, "SELECT max(id) FROM holding_history");
  if (!kept) return Result();
  KeptSleeveHoldings out;
  WENDLE_TRY_ASSIGN(std::optional<std::vector<std::string>> members, read_members(c, sleeve_id));
  if (!members) return Result();
  out.members = std::move(*members);
  std::unordered_map<int64_t, uint32_t> position;
  WENDLE_TRY_ASSIGN(bool plain_dates, read_window_snapshots(c, window, out.dates, position));
  if (!plain_dates) return Result();
  out.rows.assign(out.members.size(), nullptr);
  if (out.members.empty() || out.dates.empty()) return Result(std::move(out));
  out.position_of_slot.assign(kept->snapshot_slots.size(), KeptSleeveHoldings::kOutside);
  for (const auto& [id, at] : position) {
    auto slot = kept->snapshot_slots.find(id);
    if (slot != kept->snapshot_slots.end()) out.position_of_slot[slot->second] = at;
  }
  if (with_texts) out.value_texts.assign(out.members.size(), nullptr);
  for (uint32_t m = 0; m < out.members.size(); ++m) {
    auto found = kept->symbols.find(std::string_view(out.members[m]));
    if (found == kept->symbols.end()) continue;
    const SymbolHoldings& held = kept->by_symbol[found->second];
    if (!(with_cost ? held.plain_cost : held.plain_value)) return Result();
    out.rows[m] = &held.rows;
    if (with_texts) out.value_texts[m] = value_texts(*kept, held);
  }
  return Result(std::move(out));
}

IfHandled<KeptSleeveTrades> kept_sleeve_trades(Connection& c, const std::string& sleeve_id) {
  using Result = std::optional<KeptSleeveTrades>;
  WENDLE_TRY_ASSIGN(std::optional<portfolio_core::db::Transaction> reading, begin_own_read(c));
  if (!reading) return Result();
  const TradesBySymbol* kept =
      fresh_kept<KeptTrades, TableLoad<TradeRows>>(c, "SELECT max(id) FROM transactions");
  if (!kept) return Result();
  WENDLE_TRY_ASSIGN(std::optional<std::vector<std::string>> members, read_members(c, sleeve_id));
  if (!members) return Result();
  KeptSleeveTrades out;
  out.members = std::move(*members);
  out.date_texts = &kept->date_texts;
  out.action_texts = &kept->action_texts;
  out.longest_date = kept->longest_date;
  out.longest_action = kept->longest_action;
  std::vector<const SymbolTrades*> held(out.members.size(), nullptr);
  size_t groups = 0;
  for (uint32_t m = 0; m < out.members.size(); ++m) {
    auto found = kept->symbols.find(std::string_view(out.members[m]));
    if (found == kept->symbols.end()) continue;
    held[m] = &kept->by_symbol[found->second];
    if (!held[m]->plain) return Result();
    groups += held[m]->groups.size();
  }
  out.listed.reserve(groups);
  for (uint32_t m = 0; m < held.size(); ++m) {
    if (!held[m]) continue;
    for (const TradeGroup& g : held[m]->groups) out.listed.push_back({m, &g});
  }
  // Listed by member, then date and action: a stable sort by date gives
  // date, member, action.
  std::stable_sort(out.listed.begin(), out.listed.end(),
                   [](const KeptSleeveTrades::Listed& l, const KeptSleeveTrades::Listed& r) {
                     return l.group->date < r.group->date;
                   });
  return Result(std::move(out));
}

SleeveHistoryKeptStats sleeve_history_kept_stats(Connection& c) {
  const std::optional<HoldingsBySymbol>& holdings = c.attachment<KeptHoldings>().value;
  const std::optional<TradesBySymbol>& trades = c.attachment<KeptTrades>().value;
  SleeveHistoryKeptStats stats;
  auto& holdings_kept = c.attachment<KeptHoldings>();
  auto& trades_kept = c.attachment<KeptTrades>();
  stats.holdings = holdings_kept.counts_now();
  stats.trades = trades_kept.counts_now();
  stats.loading_aside = (holdings_kept.aside != nullptr) + (trades_kept.aside != nullptr);
  stats.running_aside = holdings_kept.aside_running() + trades_kept.aside_running();
  auto texts = [](const TextIndex& index) {
    size_t bytes = 0;
    for (const auto& [text, slot] : index)
      bytes += sizeof(text) + sizeof(slot) + 2 * sizeof(void*) + text.capacity();
    return bytes;
  };
  if (holdings) {
    stats.bytes += texts(holdings->symbols);
    for (const SymbolHoldings& s : holdings->by_symbol)
      stats.bytes += sizeof(s) + s.rows.capacity() * sizeof(KeptHolding);
    stats.bytes += holdings->snapshot_slots.size() * (sizeof(int64_t) + sizeof(uint32_t) + 2 * sizeof(void*));
    stats.text_bytes = holdings->text_bytes;
    stats.bytes += stats.text_bytes;
  }
  if (trades) {
    stats.bytes += texts(trades->symbols);
    for (const SymbolTrades& s : trades->by_symbol)
      stats.bytes += sizeof(s) + s.groups.capacity() * sizeof(TradeGroup);
    for (const std::string& t : trades->dates) stats.bytes += sizeof(t) + t.capacity();
    for (const std::string& t : trades->actions) stats.bytes += sizeof(t) + t.capacity();
    for (const std::string& t : trades->date_texts) stats.bytes += sizeof(t) + t.capacity();
    for (const std::string& t : trades->action_texts) stats.bytes += sizeof(t) + t.capacity();
  }
  return stats;
}

}  // namespace wendle_finance_lib::commands::sleeve_history
