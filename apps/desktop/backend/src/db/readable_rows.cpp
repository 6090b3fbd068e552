#include "db/readable_rows.h"

#include <utility>
#include <vector>

namespace wendle_finance_lib::db {
namespace {

using portfolio_core::db::Row;
constexpr Reading kText = Reading::kText, kReal = Reading::kReal, kFinite = Reading::kFinite,
                  kWhole64 = Reading::kWhole64, kWhole32 = Reading::kWhole32, kFlag = Reading::kFlag;
constexpr bool kNull = true, kNoNull = false;

// Every column of ours, as its readers take it. NULL is refused where the
// schema refuses it, and also where the schema lets it be but our readers
// need a value (our import never leaves one there): a trade's amount (the
// proposal search and the decision list), its description, type, commission
// and fees (the symbol's trade list), the key of a cash-like inclusion and
// of an account alias (their lists). A trade's quantity is summed and
// divided by; our import never stores ±Infinity there, nor does a restore.
const ColumnRule kColumnRules[] = {
    {"schema_migrations", "id", kWhole64, kNull},
    {"schema_migrations", "name", kText, kNoNull},
    {"schema_migrations", "executed_at", kText, kNull},
    {"symbols", "symbol", kText, kNull},
    {"symbols", "description", kText, kNoNull},
    {"symbols", "category", kText, kNull},
    {"symbols", "created_at", kText, kNull},
    {"symbols", "updated_at", kText, kNull},
    {"holdings", "id", kWhole64, kNull},
    {"holdings", "symbol", kText, kNoNull},
    {"holdings", "account_name", kText, kNoNull},
    {"holdings", "quantity", kReal, kNoNull},
    {"holdings", "cost_basis", kReal, kNull},
    {"holdings", "current_value", kReal, kNull},
    {"holdings", "last_price", kReal, kNull},
    {"holdings", "total_gain_loss_dollars", kReal, kNull},
    {"holdings", "total_gain_loss_percent", kReal, kNull},
    {"holdings", "created_at", kText, kNull},
    {"holdings", "updated_at", kText, kNull},
    {"market_data", "symbol", kText, kNull},
    {"market_data", "current_price", kReal, kNull},
    {"market_data", "trailing_pe", kReal, kNull},
    {"market_data", "trailing_yield", kReal, kNull},
    {"market_data", "yield_30_day_sec", kReal, kNull},
    {"market_data", "number_of_shares", kReal, kNull},
    {"market_data", "last_updated", kText, kNull},
    {"market_data", "price_date", kText, kNull},
    {"portfolio_snapshots", "snapshot_id", kWhole64, kNull},
    {"portfolio_snapshots", "snapshot_date", kText, kNoNull},
    {"portfolio_snapshots", "total_value", kReal, kNoNull},
    {"portfolio_snapshots", "in_market_value", kReal, kNoNull},
    {"portfolio_snapshots", "ballast_value", kReal, kNoNull},
    {"portfolio_snapshots", "num_holdings", kWhole32, kNoNull},
    {"portfolio_snapshots", "notes", kText, kNull},
    {"portfolio_snapshots", "created_at", kText, kNull},
    {"portfolio_snapshots", "updated_at", kText, kNull},
    {"import_metadata", "key", kText, kNull},
    {"import_metadata", "value", kText, kNoNull},
    {"import_metadata", "updated_at", kText, kNull},
    {"holding_history", "id", kWhole64, kNull},
    {"holding_history", "snapshot_id", kWhole64, kNoNull},
    {"holding_history", "symbol", kText, kNoNull},
    {"holding_history", "total_value", kReal, kNoNull},
    {"holding_history", "gain_loss_dollar", kReal, kNull},
    {"holding_history", "gain_loss_percent", kReal, kNull},
    {"holding_history", "quantity", kReal, kNull},
    {"holding_history", "current_price", kReal, kNull},
    {"holding_history", "category", kText, kNull},
    {"holding_history", "account_positions", kWhole32, kNull},
    {"holding_history", "cost_basis", kReal, kNull},
    {"holding_history", "is_cost_basis_approximate", kFlag, kNull},
    {"market_index_history", "id", kWhole64, kNull},
    {"market_index_history", "index_symbol", kText, kNoNull},
    {"market_index_history", "index_name", kText, kNoNull},
    {"market_index_history", "price_date", kText, kNoNull},
    {"market_index_history", "close_price", kReal, kNoNull},
    {"market_index_history", "created_at", kText, kNull},
    {"market_index_history", "updated_at", kText, kNull},
    {"transactions", "id", kWhole64, kNull},
    {"transactions", "order_date", kText, kNoNull},
    {"transactions", "settlement_date", kText, kNoNull},
    {"transactions", "symbol", kText, kNoNull},
    {"transactions", "description", kText, kNoNull},
    {"transactions", "quantity", kFinite, kNoNull},
    {"transactions", "price", kReal, kNoNull},
    {"transactions", "action_type", kText, kNoNull},
    {"transactions", "transaction_type", kText, kNoNull},
    {"transactions", "amount", kReal, kNoNull},
    {"transactions", "commission", kReal, kNoNull},
    {"transactions", "fees", kReal, kNoNull},
    {"transactions", "account_id", kText, kNoNull},
    {"transactions", "account_name", kText, kNull},
    {"transactions", "cash_balance_after", kReal, kNull},
    {"transactions", "created_at", kText, kNull},
    {"transactions", "updated_at", kText, kNull},
    {"categories", "name", kText, kNull},
    {"categories", "created_at", kText, kNull},
    {"sleeves", "sleeve_id", kText, kNull},
    {"sleeves", "name", kText, kNoNull},
    {"sleeves", "role", kText, kNull},
    {"sleeves", "notes_markdown", kText, kNull},
    {"sleeves", "review_cadence_months", kWhole64, kNull},
    {"sleeves", "extra_json", kText, kNull},
    {"sleeves", "display_order", kWhole64, kNull},
    {"sleeves", "created_at", kText, kNull},
    {"sleeves", "updated_at", kText, kNull},
    {"sleeve_symbols", "sleeve_id", kText, kNoNull},
    {"sleeve_symbols", "symbol", kText, kNoNull},
    {"sleeve_symbols", "created_at", kText, kNull},
    {"cashlike_inclusions", "symbol", kText, kNoNull},
    {"cashlike_inclusions", "created_at", kText, kNull},
    {"cash_flows", "id", kWhole64, kNull},
    {"cash_flows", "effective_date", kText, kNoNull},
    {"cash_flows", "amount", kReal, kNoNull},
    {"cash_flows", "flow_type", kText, kNoNull},
    {"cash_flows", "status", kText, kNoNull},
    {"cash_flows", "included_in_performance", kFlag, kNoNull},
    {"cash_flows", "description", kText, kNull},
    {"cash_flows", "account_id", kText, kNull},
    {"cash_flows", "source", kText, kNoNull},
    {"cash_flows", "source_fingerprint", kText, kNoNull},
    {"cash_flows", "created_at", kText, kNull},
    {"app_state", "key", kText, kNull},
    {"app_state", "value", kText, kNoNull},
    {"app_state", "updated_at", kText, kNull},
    {"allocation_decisions", "id", kWhole64, kNull},
    {"allocation_decisions", "account_id", kText, kNoNull},
    {"allocation_decisions", "name", kText, kNull},
    {"allocation_decisions", "notes", kText, kNull},
    {"allocation_decisions", "status", kText, kNoNull},
    {"allocation_decisions", "idle_start", kText, kNull},
    {"allocation_decisions", "idle_end", kText, kNull},
    {"allocation_decisions", "confidence_score", kReal, kNull},
    {"allocation_decisions", "confidence_factors", kText, kNull},
    {"allocation_decisions", "created_at", kText, kNull},
    {"allocation_decisions", "confirmed_at", kText, kNull},
    {"allocation_decisions", "updated_at", kText, kNull},
    {"allocation_decisions", "destination_type", kText, kNoNull},
    {"allocation_decision_legs", "id", kWhole64, kNull},
    {"allocation_decision_legs", "decision_id", kWhole64, kNoNull},
    {"allocation_decision_legs", "transaction_id", kWhole64, kNoNull},
    {"allocation_decision_legs", "role", kText, kNoNull},
    {"allocation_decision_legs", "amount_attributed", kReal, kNoNull},
    {"allocation_decision_legs", "created_at", kText, kNull},
    {"counterfactual_prices", "symbol", kText, kNoNull},
    {"counterfactual_prices", "as_of_date", kText, kNoNull},
    {"counterfactual_prices", "price", kReal, kNoNull},
    {"counterfactual_prices", "fetched_at", kText, kNull},
    {"account_aliases", "account_id", kText, kNoNull},
    {"account_aliases", "display_name", kText, kNoNull},
    {"account_aliases", "created_at", kText, kNull},
    {"account_aliases", "updated_at", kText, kNull},
    {"price_splits", "symbol", kText, kNoNull},
    {"price_splits", "split_date", kText, kNoNull},
    {"price_splits", "numerator", kReal, kNoNull},
    {"price_splits", "denominator", kReal, kNoNull},
    {"price_splits", "fetched_at", kText, kNull},
    {"price_split_answers", "symbol", kText, kNoNull},
    {"price_split_answers", "answered_on", kText, kNoNull},
    {"price_split_answers", "asked_from", kText, kNull},
    {"price_split_answers", "answered_at", kText, kNull},
};

struct Column {
  std::string name;
  std::string type;  // the declared type, upper-cased
  int key = 0;       // its place in the primary key, 0 when outside it
  bool not_null;     // the schema's own NOT NULL
};

// SQLite's rule for a declared type of TEXT affinity: it turns every number
// into text, so only a blob is not text there.
bool text_affinity(const std::string& type) {
  return type.find("INT") == std::string::npos &&
         (type.find("CHAR") != std::string::npos || type.find("CLOB") != std::string::npos ||
          type.find("TEXT") != std::string::npos);
}

// The condition that a value of `c` (quoted) breaks `rule`, or "" when none
// can. Written as comparisons, which SQLite runs without a function call: in
// its order NULL comes before numbers, numbers before text ('' the least)
// and text before blobs (x'' the least; 9e999 is +Infinity), and a
// comparison with NULL is never true; a unary + compares the value as it is
// stored. A number in an INTEGER column stays REAL only when it is a
// fraction or beyond 64 bits, and then differs from its cast to a whole
// number, as text and blobs do.
std::string breaks(const std::string& c, const Column& column, const ColumnRule& rule) {
  switch (rule.reading) {
    case Reading::kText:
      if (text_affinity(column.type)) return "+" + c + " >= x''";
      return "NOT (+" + c + " >= '' AND +" + c + " < x'')";
    case Reading::kReal:
      return "+" + c + " >= ''";
    case Reading::kFinite:
      return "+" + c + " >= 9e999 OR +" + c + " <= -9e999";
    case Reading::kWhole64:
      return c + " <> CAST(" + c + " AS INTEGER)";
    case Reading::kWhole32:
      return "NOT (" + c + " = CAST(" + c + " AS INTEGER) AND " + c + " BETWEEN -2147483648 AND 2147483647)";
    case Reading::kFlag:
      return c + " NOT IN (0, 1)";
  }
  return "";
}

}  // namespace

const ColumnRule* column_rule(std::string_view table, std::string_view column) {
  for (const ColumnRule& rule : kColumnRules)
    if (table == rule.table && column == rule.column) return &rule;
  return nullptr;
}

portfolio_core::db::DbResult<bool> has_unreadable_row(portfolio_core::db::Connection& conn,
                                                      const std::string& table) {
  WENDLE_TRY_ASSIGN(
      auto columns,
      conn.query_all(
          "SELECT name, upper(type), pk, \"notnull\" FROM pragma_table_info(?1, 'main') ORDER BY cid",
          [](const Row& r) -> portfolio_core::db::DbResult<Column> {
            WENDLE_TRY_ASSIGN(auto name, r.get<std::string>(0));
            WENDLE_TRY_ASSIGN(auto type, r.get<std::string>(1));
            WENDLE_TRY_ASSIGN(int key, r.get<int>(2));
            WENDLE_TRY_ASSIGN(bool not_null, r.get<bool>(3));
            return Column{std::move(name), std::move(type), key, not_null};
          },
          table));
  int key_columns = 0;
  for (const Column& column : columns) key_columns += column.key > 0;
  std::string unreadable;
  auto add = [&](const std::string& condition) {
    unreadable += (unreadable.empty() ? "" : " OR ") + condition;
  };
  for (const Column& column : columns) {
    const ColumnRule* rule = column_rule(table, column.name);
    if (!rule) continue;
    // The rowid itself, always a whole number within 64 bits.
    if (key_columns == 1 && column.key == 1 && column.type == "INTEGER") continue;
    const std::string quoted = portfolio_core::db::quoted_identifier(column.name);
    add(breaks(quoted, column, *rule));
    if (!rule->null_allowed && !column.not_null) add(quoted + " IS NULL");
  }
  if (unreadable.empty()) return false;
  WENDLE_TRY_ASSIGN(auto found, conn.query_row("SELECT EXISTS (SELECT 1 FROM main." +
                                                   portfolio_core::db::quoted_identifier(table) + " WHERE " +
                                                   unreadable + ")",
                                               [](const Row& r) { return r.get<bool>(0); }));
  return found;
}

}  // namespace wendle_finance_lib::db
