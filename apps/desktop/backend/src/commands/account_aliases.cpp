#include "commands/account_aliases.h"

#include <sqlite3.h>

#include <algorithm>
#include <map>
#include <unordered_map>

#include "commands/json_fields.h"
#include "util/text.h"

namespace wendle_finance_lib::commands::account_aliases {
namespace {

using portfolio_core::db::Connection;
using portfolio_core::db::DbResult;
using portfolio_core::db::Row;

constexpr const char* kTypeName = "struct SetAccountAliasInput";

bridge::Decoded<std::string> string_field(const Json& v) {
  if (!v.is_string()) return portfolio_core::fail(bridge::invalid_type(v, "a string"));
  return v.get<std::string>();
}

DbResult<AccountAliasDto> map_alias(const Row& r) {
  AccountAliasDto d;
  WENDLE_TRY_ASSIGN(d.account_id, r.get<std::string>(0));
  WENDLE_TRY_ASSIGN(d.display_name, r.get<std::string>(1));
  WENDLE_TRY_ASSIGN(d.created_at, r.get<std::optional<std::string>>(2));
  WENDLE_TRY_ASSIGN(d.updated_at, r.get<std::optional<std::string>>(3));
  return d;
}

DbResult<AccountIdSummaryDto> map_account(const Row& r) {
  AccountIdSummaryDto d;
  WENDLE_TRY_ASSIGN(d.account_id, r.get<std::string>(0));
  WENDLE_TRY_ASSIGN(d.txn_count, r.get<int64_t>(1));
  WENDLE_TRY_ASSIGN(d.most_recent_date, r.get<std::optional<std::string>>(2));
  return d;
}

constexpr const char* kAccountsSql =
    "SELECT account_id, COUNT(*) AS n, MAX(order_date) AS last_date FROM transactions "
    "WHERE account_id IS NOT NULL AND LENGTH(account_id) >= 4 AND account_id <> 'History' "
    "GROUP BY account_id ORDER BY last_date DESC";

constexpr const char* kTopSymbolsSql =
    "SELECT symbol FROM transactions WHERE account_id = ?1 GROUP BY symbol ORDER BY COUNT(*) DESC LIMIT 5";

// The same filter as kAccountsSql, over the table itself: one pass in
// row order instead of an index walk with a table lookup per row.
constexpr const char* kTradeAccountsSql =
    "SELECT account_id, symbol, order_date FROM transactions NOT INDEXED "
    "WHERE account_id IS NOT NULL AND LENGTH(account_id) >= 4 AND account_id <> 'History'";

std::string text_of(sqlite3_stmt* stmt, int column) {
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
  return std::string(text ? text : "", static_cast<size_t>(sqlite3_column_bytes(stmt, column)));
}

// What kAccountsSql and kTopSymbolsSql answer, from one pass over the
// table. Their orders are kept: accounts by newest date, equal dates in
// account order; an account's symbols by count, equal counts the later
// symbol first (byte order, as the statements' sorters leave them). Gives
// nullopt when an account, symbol or date is not stored as text; the
// statements then run themselves, with their own errors.
DbResult<std::optional<std::vector<AccountIdSummaryDto>>> summarise_in_one_pass(Connection& c) {
  using Result = std::optional<std::vector<AccountIdSummaryDto>>;
  struct Account {
    int64_t count = 0;
    std::string last_date;
    std::unordered_map<std::string, int64_t> per_symbol;
  };
  std::map<std::string, Account> accounts;
  WENDLE_TRY_ASSIGN(auto stmt, c.prepare(kTradeAccountsSql));
  std::string account_id, symbol;
  Account* account = nullptr;
  for (;;) {
    WENDLE_TRY_ASSIGN(bool has_row, stmt.step());
    if (!has_row) break;
    sqlite3_stmt* h = stmt.handle();
    for (int column = 0; column < 3; ++column)
      if (sqlite3_column_type(h, column) != SQLITE_TEXT) return Result();
    std::string id = text_of(h, 0);
    if (!account || id != account_id) {
      account_id = std::move(id);
      account = &accounts[account_id];
    }
    std::string date = text_of(h, 2);
    if (account->count++ == 0 || date > account->last_date) account->last_date = std::move(date);
    ++account->per_symbol[text_of(h, 1)];
  }
  std::vector<AccountIdSummaryDto> out;
  out.reserve(accounts.size());
  for (auto& [id, a] : accounts) {
    AccountIdSummaryDto d;
    d.account_id = id;
    d.txn_count = a.count;
    d.most_recent_date = a.last_date;
    std::vector<std::pair<int64_t, std::string>> ranked;
    ranked.reserve(a.per_symbol.size());
    for (auto& [sym, n] : a.per_symbol) ranked.emplace_back(n, sym);
    const size_t top = std::min<size_t>(5, ranked.size());
    std::partial_sort(ranked.begin(), ranked.begin() + static_cast<std::ptrdiff_t>(top), ranked.end(),
                      [](const auto& l, const auto& r) { return l.first != r.first ? l.first > r.first : l.second > r.second; });
    for (size_t i = 0; i < top; ++i) d.top_symbols.push_back(std::move(ranked[i].second));
    out.push_back(std::move(d));
  }
  std::stable_sort(out.begin(), out.end(), [](const AccountIdSummaryDto& l, const AccountIdSummaryDto& r) {
    return *l.most_recent_date > *r.most_recent_date;
  });
  return Result(std::move(out));
}

}  // namespace

bridge::Decoded<SetAccountAliasInput> SetAccountAliasInput::from_json(const Json& value) {
  SetAccountAliasInput input;
  if (value.is_object()) {
    for (const char* key : {"account_id", "display_name"}) {
      auto it = value.find(key);
      if (it == value.end()) return portfolio_core::fail(std::string("missing field `") + key + "`");
      auto text = string_field(*it);
      if (!text) return portfolio_core::fail(std::move(text).error());
      (std::string_view(key) == "account_id" ? input.account_id : input.display_name) = std::move(*text);
    }
    return input;
  }
  if (value.is_array()) {
    if (value.size() < 2) {
      return portfolio_core::fail("invalid length " + std::to_string(value.size()) + ", expected " +
                                  kTypeName + " with 2 elements");
    }
    auto id = string_field(value[0]);
    if (!id) return portfolio_core::fail(std::move(id).error());
    auto name = string_field(value[1]);
    if (!name) return portfolio_core::fail(std::move(name).error());
    if (value.size() > 2) {
      return portfolio_core::fail("invalid length " + std::to_string(value.size()) +
                                  ", expected fewer elements in array");
    }
    input.account_id = std::move(*id);
    input.display_name = std::move(*name);
    return input;
  }
  return portfolio_core::fail(bridge::invalid_type(value, kTypeName));
}

void to_json(Json& j, const AccountAliasDto& d) {
  j = Json::object();
  j["account_id"] = d.account_id;
  j["display_name"] = d.display_name;
  j["created_at"] = or_null(d.created_at);
  j["updated_at"] = or_null(d.updated_at);
}

void to_json(Json& j, const AccountIdSummaryDto& d) {
  j = Json::object();
  j["account_id"] = d.account_id;
  j["txn_count"] = d.txn_count;
  j["most_recent_date"] = or_null(d.most_recent_date);
  j["top_symbols"] = d.top_symbols;
}

error::AppResult<void> set_account_alias(db::ConnectionManager& conn, const SetAccountAliasInput& input,
                                         std::optional<DataSource> source) {
  const std::string account_id(portfolio_core::util::trim(input.account_id));
  const std::string display_name(portfolio_core::util::trim(input.display_name));
  if (account_id.empty()) return portfolio_core::fail(error::Error::message("account_id required"));
  return conn.with_write_conn(source, [&](Connection& c) -> error::AppResult<void> {
    if (display_name.empty()) {
      WENDLE_TRY(c.execute("DELETE FROM account_aliases WHERE account_id = ?1", account_id));
      return {};
    }
    WENDLE_TRY(
        c.execute("INSERT INTO account_aliases (account_id, display_name) VALUES (?1, ?2) "
                  "ON CONFLICT(account_id) DO UPDATE SET display_name = excluded.display_name, "
                  "updated_at = CURRENT_TIMESTAMP",
                  account_id, display_name));
    return {};
  });
}

error::AppResult<void> delete_account_alias(db::ConnectionManager& conn, const std::string& account_id,
                                            std::optional<DataSource> source) {
  return conn.with_write_conn(source, [&](Connection& c) -> error::AppResult<void> {
    WENDLE_TRY(c.execute("DELETE FROM account_aliases WHERE account_id = ?1", account_id));
    return {};
  });
}

error::AppResult<std::vector<AccountAliasDto>> list_account_aliases(db::ConnectionManager& conn,
                                                                    std::optional<DataSource> source) {
  return conn.with_conn(source, false, [&](Connection& c) -> error::AppResult<std::vector<AccountAliasDto>> {
    WENDLE_TRY_ASSIGN(auto rows, c.query_all("SELECT account_id, display_name, created_at, updated_at "
                                             "FROM account_aliases ORDER BY display_name",
                                             map_alias));
    return rows;
  });
}

error::AppResult<std::vector<AccountIdSummaryDto>> list_account_id_summary(db::ConnectionManager& conn,
                                                                           std::optional<DataSource> source) {
  return conn.with_conn(
      source, false, [&](Connection& c) -> error::AppResult<std::vector<AccountIdSummaryDto>> {
        WENDLE_TRY_ASSIGN(auto fast, summarise_in_one_pass(c));
        if (fast) return std::move(*fast);
        // Every account row is read before the per-account query runs.
        WENDLE_TRY_ASSIGN(std::vector<AccountIdSummaryDto> accounts, c.query_all(kAccountsSql, map_account));
        WENDLE_TRY_ASSIGN(auto top, c.prepare(kTopSymbolsSql));
        for (AccountIdSummaryDto& account : accounts) {
          WENDLE_TRY(top.reset());
          WENDLE_TRY(top.bind(1, account.account_id));
          for (;;) {
            WENDLE_TRY_ASSIGN(bool has_row, top.step());
            if (!has_row) break;
            WENDLE_TRY_ASSIGN(std::string symbol, top.row().get<std::string>(0));
            account.top_symbols.push_back(std::move(symbol));
          }
        }
        return accounts;
      });
}

}  // namespace wendle_finance_lib::commands::account_aliases
