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

// The rows by account id, then order date, then id: byte order of the texts,
// as the BINARY collation; ids are unique, so the order is total. Accounts
// are few, so the rows are first dealt out per account; the table is read in
// id order and trades are mostly stored in date order, so each account's
// rows are then usually sorted already and only need checking. This keeps a
// long history from paying a full sort of its rows.
std::vector<TxnRow> sorted_by_account_date_id(std::vector<TxnRow> rows) {
  std::map<std::string, std::vector<size_t>> by_account;
  for (size_t i = 0; i < rows.size(); ++i) by_account[rows[i].account_id].push_back(i);
  auto date_then_id = [&rows](size_t l, size_t r) {
    if (int c = rows[l].order_date.compare(rows[r].order_date)) return c < 0;
    return rows[l].id < rows[r].id;
  };
  std::vector<TxnRow> sorted;
  sorted.reserve(rows.size());
  for (auto& [account, indexes] : by_account) {
    if (!std::is_sorted(indexes.begin(), indexes.end(), date_then_id)) {
      std::sort(indexes.begin(), indexes.end(), date_then_id);
    }
    for (size_t i : indexes) sorted.push_back(std::move(rows[i]));
  }
  return sorted;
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

}  // namespace

DbResult<std::vector<TxnRow>> read_trade_window(Connection& conn,
                                                const std::optional<std::string>& account_id,
                                                int64_t lookback_days) {
  // The window's first day, from a bound modifier, never spliced: "-365
  // days". A negative count gives "--5 days", which SQLite rejects as NULL,
  // so nothing matches.
  const std::string window = std::string("-").append(std::to_string(lookback_days)).append(" days");
  WENDLE_TRY_ASSIGN(std::optional<std::string> start,
                    conn.query_row("SELECT date('now', ?1)",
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
  WENDLE_TRY_ASSIGN(std::vector<TxnRow> rows,
                    account_id ? conn.query_all(std::string(kSelect) + " AND +account_id = ?2", read_trade,
                                                *start, *account_id)
                               : conn.query_all(kSelect, read_trade, *start));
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
