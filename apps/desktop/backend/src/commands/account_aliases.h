// Account aliases: display names the user gives to the brokerage's account
// ids, and a summary of the account ids found in the stored trades that helps
// the user tell the accounts apart while naming them.
//
// The two writers hold the portfolio lock (the demo source is refused before
// it is taken); the two listings hold the lock of the connection `source`
// selects, the summary across both of its queries.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "db/connection_manager.h"
#include "lib/bridge/args.h"
#include "lib/bridge/json.h"

namespace wendle_finance_lib::commands::account_aliases {

using portfolio_core::db::DataSource;

// The `input` of set_account_alias: {"account_id": s, "display_name": s}
// (other keys ignored) or [account_id, display_name].
struct SetAccountAliasInput {
  std::string account_id;
  std::string display_name;

  static bridge::Decoded<SetAccountAliasInput> from_json(const Json& value);
};

struct AccountAliasDto {
  std::string account_id;
  std::string display_name;
  std::optional<std::string> created_at;
  std::optional<std::string> updated_at;
};

struct AccountIdSummaryDto {
  std::string account_id;
  int64_t txn_count = 0;
  std::optional<std::string> most_recent_date;
  std::vector<std::string> top_symbols;  // at most 5, most traded first
};

void to_json(Json& j, const AccountAliasDto& d);
void to_json(Json& j, const AccountIdSummaryDto& d);

// Trims both values. An empty id answers "account_id required" before any
// database access (whatever the source); an empty name removes the alias.
error::AppResult<void> set_account_alias(db::ConnectionManager& conn, const SetAccountAliasInput& input,
                                         std::optional<DataSource> source);

// Removes the alias of `account_id` exactly as sent (not trimmed).
error::AppResult<void> delete_account_alias(db::ConnectionManager& conn, const std::string& account_id,
                                            std::optional<DataSource> source);

error::AppResult<std::vector<AccountAliasDto>> list_account_aliases(db::ConnectionManager& conn,
                                                                    std::optional<DataSource> source);

// Every account id of the trades (not NULL, at least 4 characters, not
// "History") with its number of trades, its newest order date and its five
// most traded symbols. The order is written out in the SQL and in the
// one-pass reader alike, so that the two cannot disagree whatever plan
// SQLite picks: accounts by most_recent_date descending, then account_id
// ascending; top_symbols by count descending, then symbol descending; texts
// compared in byte order.
error::AppResult<std::vector<AccountIdSummaryDto>> list_account_id_summary(db::ConnectionManager& conn,
                                                                           std::optional<DataSource> source);

// The summary is kept with the connection while `transactions` is unchanged;
// the passes over the trades made for it on `c` so far, for tests and
// measurements.
uint64_t summary_loads(portfolio_core::db::Connection& c);

}  // namespace wendle_finance_lib::commands::account_aliases
