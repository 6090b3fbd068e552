#include "commands/account_aliases.h"

#include <sqlite3.h>

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/json_fields.h"
#include "commands/text_numbers.h"
#include "db/if_handled.h"
#include "db/kept_value.h"
#include "util/text.h"

namespace wendle_finance_lib::commands::account_aliases {
namespace {

using portfolio_core::db::Connection;
using portfolio_core::db::DbResult;
using portfolio_core::db::IfHandled;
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
    "GROUP BY account_id ORDER BY last_date DESC, account_id ASC";

constexpr const char* kTopSymbolsSql =
    "SELECT symbol FROM transactions WHERE account_id = ?1 GROUP BY symbol ORDER BY COUNT(*) DESC, symbol "
    "DESC LIMIT 5";

// Every trade's account and symbol, handed to count_trade. SQLite serves it
// from the unique key's index, which holds both and is much smaller than the
// table. kAccountsSql's filter is applied once per account afterwards
// (kKeptAccountSql), not once per row.
constexpr const char* kCountTradeFunction = "wendle_count_trade";
constexpr const char* kTradeCountsSql = "SELECT wendle_count_trade(account_id, symbol) FROM transactions";

// The newest trades first, through the same index (its first column is the
// date), until every kept account has been met: an account's first row is
// its MAX(order_date). Dates that are not text sort first.
constexpr const char* kNewestTradesSql =
    "SELECT account_id, order_date FROM transactions ORDER BY order_date DESC";

constexpr const char* kKeptAccountSql = "SELECT ?1 IS NOT NULL AND LENGTH(?1) >= 4 AND ?1 <> 'History'";

std::string_view text_of(sqlite3_value* value) {
  const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(value));
  return std::string_view(text ? text : "", static_cast<size_t>(sqlite3_value_bytes(value)));
}

// Every trade's account and symbol counted, as the pass over them meets
// them. Fed by an aggregate function inside the scan, so the rows never
// leave SQLite's loop one by one.
struct TradeCounts {
  struct Account {
    int64_t count = 0;
    std::vector<int64_t> per_symbol;  // by the symbol's number
    bool kept = false;
    std::optional<std::string> last_date;
  };
  TextNumbers account_numbers;
  std::vector<Account> accounts;  // by the account's number
  TextNumbers symbol_numbers;
  // The rows come in key order, so the account changes often: the last one
  // met is compared first.
  PackedText last_id;
  uint32_t last_account = TextNumbers::kNone;
  // Set when an account or symbol is not stored as text.
  bool unusual = false;

  // False for a row whose account or symbol is not text.
  bool add(sqlite3_value* id_value, sqlite3_value* symbol_value) {
    const int id_type = sqlite3_value_type(id_value);
    if (id_type == SQLITE_NULL) return true;  // never kept by the filter
    if (id_type != SQLITE_TEXT || sqlite3_value_type(symbol_value) != SQLITE_TEXT) return false;
    const std::string_view id = text_of(id_value);
    uint32_t account = TextNumbers::kNone;
    PackedText packed;
    if (!PackedText::pack(id, packed)) {
      account = account_numbers.number(id);
    } else if (last_account != TextNumbers::kNone && packed == last_id) {
      account = last_account;
    } else {
      account = account_numbers.number(packed, id);
      last_id = packed;
      last_account = account;
    }
    if (account == accounts.size()) accounts.emplace_back();
    Account& a = accounts[account];
    ++a.count;
    const uint32_t symbol = symbol_numbers.number(text_of(symbol_value));
    if (a.per_symbol.size() <= symbol) a.per_symbol.resize(symbol_numbers.size());
    ++a.per_symbol[symbol];
    return true;
  }
};

// The aggregate kTradeCountsSql calls once per trade. A value that is not
// text ends the statement with an error, after marking the counts.
void count_trade(sqlite3_context* context, int, sqlite3_value** values) {
  auto* counts = static_cast<TradeCounts*>(sqlite3_user_data(context));
  if (counts->add(values[0], values[1])) return;
  counts->unusual = true;
  sqlite3_result_error(context, "not text", -1);
}

void finish_counting(sqlite3_context* context) { sqlite3_result_null(context); }

// Registers count_trade on the connection for the life of this object.
class CountingFunction {
 public:
  CountingFunction(sqlite3* db, TradeCounts& counts) : db_(db) {
    rc_ = sqlite3_create_function_v2(db_, kCountTradeFunction, 2, SQLITE_UTF8 | SQLITE_DIRECTONLY, &counts,
                                     nullptr, count_trade, finish_counting, nullptr);
  }
  ~CountingFunction() {
    if (rc_ == SQLITE_OK)
      sqlite3_create_function_v2(db_, kCountTradeFunction, 2, SQLITE_UTF8 | SQLITE_DIRECTONLY, nullptr,
                                 nullptr, nullptr, nullptr, nullptr);
  }
  CountingFunction(const CountingFunction&) = delete;
  CountingFunction& operator=(const CountingFunction&) = delete;
  int rc() const { return rc_; }

 private:
  sqlite3* db_;
  int rc_;
};

// What kAccountsSql and kTopSymbolsSql answer, from one pass over the
// trades and a walk over the newest ones, in the order the header states.
// Gives nullopt when an account, symbol or newest date is not stored as
// text; the statements then run themselves, with their own errors.
IfHandled<std::vector<AccountIdSummaryDto>> summarise_in_one_pass(Connection& c) {
  using Result = std::optional<std::vector<AccountIdSummaryDto>>;
  using Account = TradeCounts::Account;
  TradeCounts counts;
  {
    CountingFunction function(c.handle(), counts);
    if (function.rc() != SQLITE_OK) return Result();
    WENDLE_TRY_ASSIGN(auto stmt, c.prepare(kTradeCountsSql));
    auto done = stmt.step();
    if (counts.unusual) return Result();
    if (!done) return portfolio_core::fail(std::move(done).error());
  }
  TextNumbers& account_numbers = counts.account_numbers;
  TextNumbers& symbol_numbers = counts.symbol_numbers;
  std::vector<Account>& accounts = counts.accounts;
  // kAccountsSql groups in account order.
  std::vector<uint32_t> by_id(accounts.size());
  for (uint32_t n = 0; n < by_id.size(); ++n) by_id[n] = n;
  std::sort(by_id.begin(), by_id.end(),
            [&](uint32_t l, uint32_t r) { return account_numbers.text(l) < account_numbers.text(r); });

  WENDLE_TRY_ASSIGN(auto kept, c.prepare(kKeptAccountSql));
  size_t undated = 0;
  for (uint32_t n : by_id) {
    WENDLE_TRY(kept.reset());
    WENDLE_TRY(kept.bind(1, account_numbers.text(n)));
    WENDLE_TRY_ASSIGN(bool has_row, kept.step());
    if (!has_row) continue;
    WENDLE_TRY_ASSIGN(int64_t keep, kept.row().get<int64_t>(0));
    accounts[n].kept = keep != 0;
    if (accounts[n].kept) ++undated;
  }
  if (undated > 0) {
    WENDLE_TRY_ASSIGN(auto newest, c.prepare(kNewestTradesSql));
    while (undated > 0) {
      WENDLE_TRY_ASSIGN(bool has_row, newest.step());
      if (!has_row) break;
      sqlite3_stmt* h = newest.handle();
      if (sqlite3_column_type(h, 0) != SQLITE_TEXT) continue;  // no account of the pass, or refused there
      const uint32_t n = account_numbers.find(text_of(sqlite3_column_value(h, 0)));
      if (n >= accounts.size()) continue;
      Account& a = accounts[n];
      if (!a.kept || a.last_date) continue;
      if (sqlite3_column_type(h, 1) != SQLITE_TEXT) return Result();
      a.last_date.emplace(text_of(sqlite3_column_value(h, 1)));
      --undated;
    }
    if (undated > 0) return Result();
  }

  std::vector<AccountIdSummaryDto> out;
  out.reserve(accounts.size());
  for (uint32_t n : by_id) {
    Account& a = accounts[n];
    if (!a.kept) continue;
    AccountIdSummaryDto d;
    d.account_id = account_numbers.text(n);
    d.txn_count = a.count;
    d.most_recent_date = a.last_date;
    std::vector<std::pair<int64_t, std::string_view>> ranked;
    for (uint32_t s = 0; s < a.per_symbol.size(); ++s)
      if (a.per_symbol[s] > 0) ranked.emplace_back(a.per_symbol[s], symbol_numbers.text(s));
    const size_t top = std::min<size_t>(5, ranked.size());
    std::partial_sort(ranked.begin(), ranked.begin() + static_cast<std::ptrdiff_t>(top), ranked.end(),
                      [](const auto& l, const auto& r) {
                        return l.first != r.first ? l.first > r.first : l.second > r.second;
                      });
    for (size_t i = 0; i < top; ++i) d.top_symbols.emplace_back(ranked[i].second);
    out.push_back(std::move(d));
  }
  std::sort(out.begin(), out.end(), [](const AccountIdSummaryDto& l, const AccountIdSummaryDto& r) {
    if (*l.most_recent_date != *r.most_recent_date) return *l.most_recent_date > *r.most_recent_date;
    return l.account_id < r.account_id;
  });
  return Result(std::move(out));
}

// The summary from the pass, kept with the connection while `transactions`
// is unchanged: naming an account, the page's reason to ask again, leaves
// the trades as they are.
struct KeptSummary : portfolio_core::db::KeptValue<std::vector<AccountIdSummaryDto>> {};

}  // namespace

uint64_t summary_loads(portfolio_core::db::Connection& c) {
  return portfolio_core::db::kept_counts<KeptSummary>(c).loads;
}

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
        WENDLE_TRY_ASSIGN(const auto* fast,
                          portfolio_core::db::kept_value<KeptSummary>(c, summarise_in_one_pass));
        if (fast) return *fast;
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
