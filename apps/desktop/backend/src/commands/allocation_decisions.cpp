#include "commands/allocation_decisions.h"

#include <algorithm>
#include <map>

namespace wendle_finance_lib::commands::allocation_decisions {

using error::AppResult;
using portfolio_core::db::Connection;
using portfolio_core::db::DbResult;
using portfolio_core::db::Row;

namespace {

DbResult<TxnRow> read_trade(const Row& r) {
  TxnRow t;
  WENDLE_TRY_ASSIGN(t.id, r.get<int64_t>(0));
  WENDLE_TRY_ASSIGN(t.order_date, r.get<std::string>(1));
  WENDLE_TRY_ASSIGN(t.symbol, r.get<std::string>(2));
  WENDLE_TRY_ASSIGN(t.action_type, r.get<std::string>(3));
  WENDLE_TRY_ASSIGN(t.quantity, r.get<double>(4));
  WENDLE_TRY_ASSIGN(t.price, r.get<double>(5));
  WENDLE_TRY_ASSIGN(t.amount, r.get<double>(6));
  WENDLE_TRY_ASSIGN(t.account_id, r.get<std::string>(7));
  return t;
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

void assign_text(std::string& out, sqlite3_stmt* s, int column) {
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s, column));
  out.assign(text, static_cast<size_t>(sqlite3_column_bytes(s, column)));
}

// read_trade for a row whose columns all hold what it accepts (an integer
// id, texts, numbers), straight from the statement; false, reading nothing,
// for any other row, which read_trade then reads or refuses.
bool read_usual_trade(sqlite3_stmt* s, TxnRow& t) {
  if (sqlite3_column_type(s, 0) != SQLITE_INTEGER) return false;
  for (int column : {1, 2, 3, 7}) {
    if (sqlite3_column_type(s, column) != SQLITE_TEXT) return false;
  }
  for (int column : {4, 5, 6}) {
    const int type = sqlite3_column_type(s, column);
    if (type != SQLITE_FLOAT && type != SQLITE_INTEGER) return false;
  }
  t.id = sqlite3_column_int64(s, 0);
  assign_text(t.order_date, s, 1);
  assign_text(t.symbol, s, 2);
  assign_text(t.action_type, s, 3);
  t.quantity = sqlite3_column_double(s, 4);
  t.price = sqlite3_column_double(s, 5);
  t.amount = sqlite3_column_double(s, 6);
  assign_text(t.account_id, s, 7);
  return true;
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
  struct Key {
    uint32_t day;
    int64_t id;
    size_t index;
  };
  std::vector<Key> keys;
  for (auto& [account, indexes] : by_account) {
    const bool plain_dates = std::all_of(indexes.begin(), indexes.end(),
                                         [&rows](size_t i) { return is_plain_date(rows[i].order_date); });
    if (plain_dates) {
      keys.clear();
      keys.reserve(indexes.size());
      for (size_t i : indexes) keys.push_back(Key{plain_date_key(rows[i].order_date), rows[i].id, i});
      auto before = [](const Key& l, const Key& r) { return l.day != r.day ? l.day < r.day : l.id < r.id; };
      if (!std::is_sorted(keys.begin(), keys.end(), before)) std::sort(keys.begin(), keys.end(), before);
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

}  // namespace

DbResult<std::vector<TxnRow>> read_trade_window(Connection& conn,
                                                const std::optional<std::string>& account_id,
                                                int64_t lookback_days) {
  // The window's first day, from a bound modifier, never spliced: "-365
  // days". A negative count gives "--5 days", which SQLite rejects as NULL,
  // so nothing matches.
  const std::string window = std::string("-").append(std::to_string(lookback_days)).append(" days");
  WENDLE_TRY_ASSIGN(std::optional<std::string> start,
                    conn.query_row(
                        "SELECT date('now', ?1)",
                        [](const Row& r) { return r.get<std::optional<std::string>>(0); }, window));
  if (!start) return std::vector<TxnRow>();
  // A trade is in the window when date(order_date) >= start. The plain text
  // comparison lets the order-date index serve: for a text that starts with
  // its date, as every imported order date does, date() never gives more
  // than the text itself, so the comparison drops no row the date() test
  // keeps. The window's ids come from that index alone; SQLite keeps them
  // sorted, so the rows are then fetched in id order, each table page read
  // once, rather than one random seek per row in date order. The account
  // test is kept off the account index (`+`), which would otherwise be
  // searched once per id.
  constexpr const char* kSelect =
      "SELECT id, order_date, symbol, action_type, quantity, price, amount, account_id FROM transactions "
      "WHERE id IN (SELECT id FROM transactions WHERE order_date >= ?1)";
  WENDLE_TRY_ASSIGN(portfolio_core::db::Statement select,
                    conn.prepare(account_id ? std::string(kSelect) + " AND +account_id = ?2" : kSelect));
  if (account_id) {
    WENDLE_TRY(select.bind_all(*start, *account_id));
  } else {
    WENDLE_TRY(select.bind_all(*start));
  }
  std::vector<TxnRow> rows;
  for (;;) {
    WENDLE_TRY_ASSIGN(bool has_row, select.step());
    if (!has_row) break;
    TxnRow& t = rows.emplace_back();
    if (!read_usual_trade(select.handle(), t)) {
      WENDLE_TRY_ASSIGN(t, read_trade(select.row()));
    }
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

AppResult<std::vector<ProposedDecisionDto>> propose_allocation_decisions(
    db::ConnectionManager& conn, const std::optional<std::string>& account_id,
    std::optional<int64_t> lookback_days, std::optional<portfolio_core::db::DataSource> source) {
  return conn.with_read_conn(source, [&](Connection& c) -> AppResult<std::vector<ProposedDecisionDto>> {
    WENDLE_TRY_ASSIGN(std::vector<TxnRow> trades,
                      read_trade_window(c, account_id, lookback_days.value_or(kDefaultLookbackDays)));
    std::vector<ProposedDecisionDto> merged = merge_repeated_proposals(detect_proposals(trades));
    WENDLE_TRY_ASSIGN(std::vector<ProposedDecisionDto> open, filter_already_confirmed(c, std::move(merged)));
    return open;
  });
}

AppResult<portfolio_core::util::JsonText> propose_allocation_decisions_reply(
    db::ConnectionManager& conn, const std::optional<std::string>& account_id,
    std::optional<int64_t> lookback_days, std::optional<portfolio_core::db::DataSource> source) {
  WENDLE_TRY_ASSIGN(std::vector<ProposedDecisionDto> open,
                    propose_allocation_decisions(conn, account_id, lookback_days, source));
  return proposals_json(open);
}

}  // namespace wendle_finance_lib::commands::allocation_decisions
