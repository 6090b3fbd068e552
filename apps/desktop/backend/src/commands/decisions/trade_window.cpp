#include "commands/decisions/trade_window.h"

#include <algorithm>
#include <map>

namespace wendle_finance_lib::commands::allocation_decisions {

using portfolio_core::db::Connection;
using portfolio_core::db::DbError;
using portfolio_core::db::DbResult;

namespace {

// A trade's columns by their place among TxnRow's fields: a value of the
// wrong type is reported at that place, whichever statement read it.
enum Place : int { kId, kOrderDate, kSymbol, kActionType, kQuantity, kPrice, kAmount, kAccountId };

DbError refused(sqlite3_stmt* s, int column, Place place) {
  const char* name = sqlite3_column_name(s, column);
  return DbError::invalid_column_type(place, name ? name : "", sqlite3_column_type(s, column));
}

DbResult<void> read_id(sqlite3_stmt* s, int column, int64_t& out) {
  if (sqlite3_column_type(s, column) != SQLITE_INTEGER) return portfolio_core::fail(refused(s, column, kId));
  out = sqlite3_column_int64(s, column);
  return {};
}

DbResult<void> read_text(sqlite3_stmt* s, int column, Place place, std::string& out) {
  if (sqlite3_column_type(s, column) != SQLITE_TEXT) return portfolio_core::fail(refused(s, column, place));
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s, column));
  out.assign(text, static_cast<size_t>(sqlite3_column_bytes(s, column)));
  return {};
}

DbResult<void> read_number(sqlite3_stmt* s, int column, Place place, double& out) {
  const int type = sqlite3_column_type(s, column);
  if (type != SQLITE_FLOAT && type != SQLITE_INTEGER) return portfolio_core::fail(refused(s, column, place));
  out = sqlite3_column_double(s, column);
  return {};
}

// True for a "YYYY-MM-DD" text with a month of 01 to 12 and a day of 01 to
// 31: SQLite's date() gives such a text back as it is (it does not check
// the day against the month).
bool is_plain_date(const std::string& text) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
  for (size_t i : {0, 1, 2, 3, 5, 6, 8, 9}) {
    if (text[i] < '0' || text[i] > '9') return false;
  }
  const int month = (text[5] - '0') * 10 + (text[6] - '0');
  const int day = (text[8] - '0') * 10 + (text[9] - '0');
  return month >= 1 && month <= 12 && day >= 1 && day <= 31;
}

// date(order_date) >= start, as SQLite decides it (NULL is not).
DbResult<bool> date_at_or_after(portfolio_core::db::Statement& test, const std::string& order_date,
                                const std::string& start) {
  WENDLE_TRY(test.reset());
  WENDLE_TRY(test.bind_all(order_date, start));
  WENDLE_TRY_ASSIGN(bool has_row, test.step());
  if (!has_row) return false;
  WENDLE_TRY_ASSIGN(std::optional<int64_t> passes, test.row().get<std::optional<int64_t>>(0));
  return passes.value_or(0) == 1;
}

// Day number of a plain "YYYY-MM-DD" date as YYYYMMDD: for such dates the
// numbers are in the byte order of the texts.
uint32_t plain_date_key(const std::string& text) {
  uint32_t key = 0;
  for (size_t i : {0, 1, 2, 3, 5, 6, 8, 9}) key = key * 10 + static_cast<uint32_t>(text[i] - '0');
  return key;
}

// A row's place in its account's order, for plain dates.
struct Key {
  uint32_t day;
  int64_t id;
  size_t index;
};

// Sorted by day, then id. Keys that come by day already (as the index on
// the order date gives them) need only each day's run sorted by id.
void sort_by_day_and_id(std::vector<Key>& keys) {
  auto by_day = [](const Key& l, const Key& r) { return l.day < r.day; };
  auto by_id = [](const Key& l, const Key& r) { return l.id < r.id; };
  if (!std::is_sorted(keys.begin(), keys.end(), by_day)) {
    std::sort(keys.begin(), keys.end(),
              [](const Key& l, const Key& r) { return l.day != r.day ? l.day < r.day : l.id < r.id; });
    return;
  }
  for (auto run = keys.begin(); run != keys.end();) {
    auto end = std::upper_bound(run, keys.end(), *run, by_day);
    if (!std::is_sorted(run, end, by_id)) std::sort(run, end, by_id);
    run = end;
  }
}

// The rows by account id, then order date, then id: byte order of the texts,
// as the BINARY collation; ids are unique, so the order is total. Accounts
// are few, so the rows are first dealt out per account (the rows of one
// account mostly follow each other, so the last account is tried first).
// Each account's rows are then ordered by date and id; when all of its dates
// are plain dates, they are compared as numbers.
std::vector<TxnRow> sorted_by_account_date_id(std::vector<TxnRow> rows) {
  std::map<std::string, std::vector<size_t>> by_account;
  std::vector<size_t>* last = nullptr;
  const std::string* last_account = nullptr;
  for (size_t i = 0; i < rows.size(); ++i) {
    if (!last_account || *last_account != rows[i].account_id) {
      auto it = by_account.try_emplace(rows[i].account_id).first;
      last = &it->second;
      last_account = &it->first;
    }
    last->push_back(i);
  }
  std::vector<TxnRow> sorted;
  sorted.reserve(rows.size());
  std::vector<Key> keys;
  for (auto& [account, indexes] : by_account) {
    const bool plain_dates = std::all_of(indexes.begin(), indexes.end(),
                                         [&rows](size_t i) { return is_plain_date(rows[i].order_date); });
    if (plain_dates) {
      keys.clear();
      keys.reserve(indexes.size());
      for (size_t i : indexes) keys.push_back(Key{plain_date_key(rows[i].order_date), rows[i].id, i});
      sort_by_day_and_id(keys);
      for (const Key& k : keys) sorted.push_back(std::move(rows[k.index]));
      continue;
    }
    auto date_then_id = [&rows](size_t l, size_t r) {
      if (int c = rows[l].order_date.compare(rows[r].order_date)) return c < 0;
      return rows[l].id < rows[r].id;
    };
    if (!std::is_sorted(indexes.begin(), indexes.end(), date_then_id)) {
      std::sort(indexes.begin(), indexes.end(), date_then_id);
    }
    for (size_t i : indexes) sorted.push_back(std::move(rows[i]));
  }
  return sorted;
}

// What the second statement gives of the trades in the text range: each
// one's action and amount, or, when either has the wrong type, the error
// for it (raised only if the trade is one of the window's), found by id.
class ActionsAndAmounts {
 public:
  struct Entry {
    std::string action_type;
    double amount = 0;
    int refusal = -1;  // index into refusals_
  };

  static DbResult<ActionsAndAmounts> read(Connection& conn, const std::string& start) {
    WENDLE_TRY_ASSIGN(
        portfolio_core::db::Statement select,
        conn.prepare("SELECT id, action_type, amount FROM transactions WHERE order_date >= ?1"));
    WENDLE_TRY(select.bind_all(start));
    ActionsAndAmounts out;
    sqlite3_stmt* s = select.handle();
    for (;;) {
      WENDLE_TRY_ASSIGN(bool has_row, select.step());
      if (!has_row) break;
      int64_t id = 0;
      WENDLE_TRY(read_id(s, 0, id));
      out.ids_.push_back({id, static_cast<uint32_t>(out.entries_.size())});
      Entry& e = out.entries_.emplace_back();
      auto action = read_text(s, 1, kActionType, e.action_type);
      auto amount = action ? read_number(s, 2, kAmount, e.amount) : DbResult<void>{};
      for (DbResult<void>* checked : {&action, &amount}) {
        if (*checked) continue;
        e.refusal = static_cast<int>(out.refusals_.size());
        out.refusals_.push_back(std::move(*checked).error());
      }
    }
    std::sort(out.ids_.begin(), out.ids_.end());
    return out;
  }

  size_t size() const { return entries_.size(); }

  // The entry of trade `id`; null when the statement gave none.
  Entry* find(int64_t id) {
    auto it = std::lower_bound(ids_.begin(), ids_.end(), std::pair<int64_t, uint32_t>(id, 0));
    return it == ids_.end() || it->first != id ? nullptr : &entries_[it->second];
  }

  DbError refusal(const Entry& e) const { return refusals_[static_cast<size_t>(e.refusal)]; }

 private:
  std::vector<std::pair<int64_t, uint32_t>> ids_;  // by id: the place of its entry
  std::vector<Entry> entries_;
  std::vector<DbError> refusals_;
};

// Every other column of the window's trades, from the other statement.
DbResult<std::vector<TxnRow>> read_trades(Connection& conn, const std::string& start,
                                          const std::optional<std::string>& account_id, size_t expected) {
  constexpr const char* kSelect =
      "SELECT id, order_date, symbol, quantity, price, account_id FROM transactions WHERE order_date >= ?1";
  WENDLE_TRY_ASSIGN(portfolio_core::db::Statement select,
                    conn.prepare(account_id ? std::string(kSelect) + " AND +account_id = ?2" : kSelect));
  if (account_id) {
    WENDLE_TRY(select.bind_all(start, *account_id));
  } else {
    WENDLE_TRY(select.bind_all(start));
  }
  std::vector<TxnRow> rows;
  rows.reserve(expected);
  sqlite3_stmt* s = select.handle();
  for (;;) {
    WENDLE_TRY_ASSIGN(bool has_row, select.step());
    if (!has_row) break;
    TxnRow& t = rows.emplace_back();
    WENDLE_TRY(read_id(s, 0, t.id));
    WENDLE_TRY(read_text(s, 1, kOrderDate, t.order_date));
    WENDLE_TRY(read_text(s, 2, kSymbol, t.symbol));
    WENDLE_TRY(read_number(s, 3, kQuantity, t.quantity));
    WENDLE_TRY(read_number(s, 4, kPrice, t.price));
    WENDLE_TRY(read_text(s, 5, kAccountId, t.account_id));
  }
  return rows;
}

}  // namespace

DbResult<std::vector<TxnRow>> read_trade_window(Connection& conn,
                                                const std::optional<std::string>& account_id,
                                                int64_t lookback_days) {
  // The window's first day, from a bound modifier, never spliced: "-365
  // days". A negative count gives "--5 days", which SQLite rejects as NULL,
  // so nothing matches.
  const std::string window = std::string("-").append(std::to_string(lookback_days)).append(" days");
  WENDLE_TRY_ASSIGN(
      std::optional<std::string> start,
      conn.query_row(
          "SELECT date('now', ?1)",
          [](const portfolio_core::db::Row& r) { return r.get<std::optional<std::string>>(0); }, window));
  if (!start) return std::vector<TxnRow>();
  // A trade is in the window when date(order_date) >= start. The plain text
  // comparison lets an index on the order date serve: for a text that
  // starts with its date, as every imported order date does, date() never
  // gives more than the text itself, so the comparison drops no row the
  // date() test keeps. Each statement reads only the columns of one index
  // that starts with the order date (the order date with action and amount
  // for those two, the trade's unique key for the others), so no row of the
  // wide table is read; both see the same trades, in one read transaction,
  // and are joined by id. The account test is kept off the
  // account index (`+`), which would otherwise be chosen over the range.
  WENDLE_TRY_ASSIGN(portfolio_core::db::Savepoint reading,
                    portfolio_core::db::Savepoint::begin(conn, "trade_window"));
  WENDLE_TRY_ASSIGN(ActionsAndAmounts actions, ActionsAndAmounts::read(conn, *start));
  WENDLE_TRY_ASSIGN(std::vector<TxnRow> rows, read_trades(conn, *start, account_id, actions.size()));
  WENDLE_TRY(reading.commit());
  for (TxnRow& t : rows) {
    ActionsAndAmounts::Entry* e = actions.find(t.id);
    if (!e)
      return portfolio_core::fail(
          DbError::layer("trade " + std::to_string(t.id) + " changed while it was read"));
    if (e->refusal >= 0) return portfolio_core::fail(actions.refusal(*e));
    t.action_type = std::move(e->action_type);
    t.amount = e->amount;
  }
  // The date() test itself: a plain date is its own date() and already
  // passed; any other text (a time after the date, a two-digit year) is
  // given to date().
  std::optional<portfolio_core::db::Statement> date_test;
  size_t kept = 0;
  for (size_t i = 0; i < rows.size(); ++i) {
    if (!is_plain_date(rows[i].order_date)) {
      if (!date_test) {
        WENDLE_TRY_ASSIGN(date_test, conn.prepare("SELECT date(?1) >= ?2"));
      }
      WENDLE_TRY_ASSIGN(bool in_window, date_at_or_after(*date_test, rows[i].order_date, *start));
      if (!in_window) continue;
    }
    if (kept != i) rows[kept] = std::move(rows[i]);
    ++kept;
  }
  rows.resize(kept);
  // Sorted here rather than by the statement: SQLite's sorter spills long
  // histories to temporary files.
  return sorted_by_account_date_id(std::move(rows));
}

}  // namespace wendle_finance_lib::commands::allocation_decisions
