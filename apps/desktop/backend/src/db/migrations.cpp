#include "db/migrations.h"

#include <string>
#include <vector>

#include "db/app_state.h"
#include "db/connection.h"
#include "db/owned_sql.h"
#include "db/schema.h"
#include "snapshot/snapshot.h"

namespace wendle_finance_lib::db::migrations {
namespace {

using portfolio_core::db::Connection;
namespace base = portfolio_core::db;

const char* const kSchemaMigrationsTable = R"sql(CREATE TABLE IF NOT EXISTS schema_migrations (
    id INTEGER PRIMARY KEY,
    name TEXT NOT NULL UNIQUE,
    executed_at TIMESTAMP DEFAULT CURRENT_TIMESTAMP
);)sql";

const char* const kRecordStep = "INSERT OR IGNORE INTO schema_migrations (name) VALUES (?1)";

const char* const kCashlikeInclusionsTable = R"sql(CREATE TABLE IF NOT EXISTS cashlike_inclusions (
    symbol TEXT PRIMARY KEY REFERENCES symbols(symbol) ON DELETE CASCADE,
    created_at TEXT DEFAULT (CURRENT_TIMESTAMP)
);)sql";

const char* const kCashFlowsTable = R"sql(CREATE TABLE IF NOT EXISTS cash_flows (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    effective_date TEXT NOT NULL,
    amount REAL NOT NULL,
    flow_type TEXT NOT NULL,
    status TEXT NOT NULL DEFAULT 'posted',
    included_in_performance INTEGER NOT NULL DEFAULT 1,
    description TEXT,
    account_id TEXT,
    source TEXT NOT NULL DEFAULT 'manual',
    source_fingerprint TEXT UNIQUE NOT NULL,
    created_at TEXT DEFAULT CURRENT_TIMESTAMP
);)sql";

const char* const kAppStateTable = R"sql(CREATE TABLE IF NOT EXISTS app_state (
    key TEXT PRIMARY KEY,
    value TEXT NOT NULL,
    updated_at TIMESTAMP DEFAULT CURRENT_TIMESTAMP
);)sql";

// A snapshot row stored without a cost basis takes the symbol's current total
// cost basis (0 without current holdings) and is marked approximate.
const char* const kBackfillCostBasis = R"sql(UPDATE holding_history
SET cost_basis = (
        SELECT ps.total_cost_basis FROM portfolio_summary ps WHERE ps.symbol = holding_history.symbol
    ),
    is_cost_basis_approximate = 1
WHERE cost_basis IS NULL;)sql";

// destination_type is added by a later step, so it is not declared here.
const char* const kAllocationDecisionsTable = R"sql(CREATE TABLE IF NOT EXISTS allocation_decisions (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    account_id TEXT NOT NULL,
    name TEXT,
    notes TEXT,
    status TEXT NOT NULL CHECK (status IN ('proposed','confirmed','dismissed')),
    idle_start TEXT,
    idle_end TEXT,
    confidence_score REAL,
    confidence_factors TEXT,
    created_at TIMESTAMP DEFAULT CURRENT_TIMESTAMP,
    confirmed_at TIMESTAMP,
    updated_at TIMESTAMP DEFAULT CURRENT_TIMESTAMP
);)sql";

const char* const kAllocationDecisionLegsTable = R"sql(CREATE TABLE IF NOT EXISTS allocation_decision_legs (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    decision_id INTEGER NOT NULL REFERENCES allocation_decisions(id) ON DELETE CASCADE,
    transaction_id INTEGER NOT NULL REFERENCES transactions(id),
    role TEXT NOT NULL CHECK (role IN ('source','destination')),
    amount_attributed REAL NOT NULL,
    created_at TIMESTAMP DEFAULT CURRENT_TIMESTAMP,
    UNIQUE (decision_id, transaction_id)
);)sql";

const char* const kCounterfactualPricesTable = R"sql(CREATE TABLE IF NOT EXISTS counterfactual_prices (
    symbol TEXT NOT NULL,
    as_of_date TEXT NOT NULL,
    price REAL NOT NULL,
    fetched_at TIMESTAMP DEFAULT CURRENT_TIMESTAMP,
    PRIMARY KEY (symbol, as_of_date)
);)sql";

// Every decision still marked 'security' without a destination leg kept its
// proceeds in cash.
const char* const kBackfillCashType = R"sql(UPDATE allocation_decisions
SET destination_type = 'cash'
WHERE destination_type = 'security'
  AND id NOT IN (
      SELECT decision_id FROM allocation_decision_legs WHERE role = 'destination'
  );)sql";

const char* const kAccountAliasesTable = R"sql(CREATE TABLE IF NOT EXISTS account_aliases (
    account_id TEXT PRIMARY KEY,
    display_name TEXT NOT NULL,
    created_at TIMESTAMP DEFAULT CURRENT_TIMESTAMP,
    updated_at TIMESTAMP DEFAULT CURRENT_TIMESTAMP
);)sql";

// The stock splits the chart service reports, one per symbol and day of the
// exchange: from split_date on, each share is numerator / denominator shares.
const char* const kPriceSplitsTable = R"sql(CREATE TABLE IF NOT EXISTS price_splits (
    symbol TEXT NOT NULL,
    split_date TEXT NOT NULL,
    numerator REAL NOT NULL CHECK (numerator > 0),
    denominator REAL NOT NULL CHECK (denominator > 0),
    fetched_at TIMESTAMP DEFAULT CURRENT_TIMESTAMP,
    PRIMARY KEY (symbol, split_date)
);)sql";

// The day (year-month-day, UTC) the chart service last answered for each
// symbol's splits, its answer of no data or "not found" included: a symbol
// without a row may have splits that were never asked, so a decision that
// holds it shows no verdict.
const char* const kPriceSplitAnswersTable = R"sql(CREATE TABLE IF NOT EXISTS price_split_answers (
    symbol TEXT NOT NULL PRIMARY KEY,
    answered_on TEXT NOT NULL
);)sql";

// A statement of a step. A column addition fails once the column exists (on
// every later run); such failures, of any kind, are discarded.
struct Statement {
  const char* sql;
  bool ignore_failure = false;
};

struct Step {
  const char* name;
  std::vector<Statement> statements;
  // Runs after the statements, before the name is recorded.
  error::AppResult<void> (*finish)(Connection&) = nullptr;
};

// Replaces an older stored definition of category_breakdown with the current
// one. A view that already has the current definition is left in place, so
// a run on a current file changes no schema object.
error::AppResult<void> refresh_category_breakdown(Connection& conn) {
  WENDLE_TRY_ASSIGN(
      auto stored,
      conn.query_optional(
          "SELECT sql FROM sqlite_master WHERE type = 'view' AND name = 'category_breakdown'",
          [](const portfolio_core::db::Row& r) { return r.get<std::optional<std::string>>(0); }));
  if (stored && *stored && **stored == owned_sql::stored_form(base::kCategoryBreakdownViewSql)) return {};
  WENDLE_TRY(conn.execute_batch("DROP VIEW IF EXISTS category_breakdown;"));
  WENDLE_TRY(conn.execute_batch(base::kCategoryBreakdownViewSql));
  return {};
}

// What a reclassification reads: one symbol's value in every snapshot, from
// the index alone.
const char* const kHistoryValuesIndex =
    "CREATE INDEX IF NOT EXISTS idx_history_symbol_values ON holding_history(symbol, snapshot_id, "
    "total_value);";

// What the proposal scan reads of each trade in its window beside the
// trade's unique key (whose index starts with the order date too): its
// action and amount, from the index alone. The window is a range of order
// dates whose rows would otherwise be one seek each into the wide rows of
// the table.
const char* const kDateActionAmountIndex =
    "CREATE INDEX IF NOT EXISTS idx_transactions_date_action_amount ON transactions(order_date, action_type, "
    "amount);";

// Splits every stored snapshot again, once per rule: a file from before the
// writers kept the splits lacks the key, one split by an earlier rule holds
// that rule. The re-split and the key are written in one transaction, so an
// interrupted run is done again in full.
error::AppResult<void> resplit_snapshots_once(Connection& conn) {
  WENDLE_TRY_ASSIGN(auto rule, app_state::get_string(conn, kSplitRuleKey));
  if (rule == kSplitRule) return {};
  return portfolio_core::db::all_or_nothing(conn, "resplit_snapshots",
                                            [&] { return resplit_snapshots(conn); });
}

const std::vector<Step>& numbered_steps() {
  static const std::vector<Step> steps = {
      // The transactions table is part of the base script.
      {"002_create_transactions_table", {}},
      {"004_create_cashlike_inclusions_table", {{kCashlikeInclusionsTable}}},
      {"005_create_cash_flows_table",
       {{kCashFlowsTable},
        {"CREATE INDEX IF NOT EXISTS idx_cash_flows_date ON cash_flows(effective_date);"},
        {"CREATE INDEX IF NOT EXISTS idx_cash_flows_perf ON cash_flows(included_in_performance, "
         "effective_date);"}}},
      {"006_create_sleeves_tables",
       {{base::kSleevesTableSql},
        {base::kSleeveSymbolsTableSql},
        {base::kSleeveSymbolsSleeveIndexSql},
        {base::kSleeveSymbolsSymbolIndexSql},
        {base::kSleevesUpdatedAtTriggerSql}}},
      // The view is rebuilt whenever its stored definition is not the current
      // one (see refresh_category_breakdown).
      {"007_create_categories_table", {{base::kCategoriesTableSql}}, refresh_category_breakdown},
      {"008_create_app_state_table", {{kAppStateTable}}},
      {"009_holding_history_cost_basis",
       {{"ALTER TABLE holding_history ADD COLUMN cost_basis REAL;", true},
        {"ALTER TABLE holding_history ADD COLUMN is_cost_basis_approximate INTEGER DEFAULT 0;", true},
        {kBackfillCostBasis}}},
      {"010_allocation_decisions",
       {{kAllocationDecisionsTable},
        {"CREATE INDEX IF NOT EXISTS idx_allocation_decisions_account ON allocation_decisions(account_id);"},
        {"CREATE INDEX IF NOT EXISTS idx_allocation_decisions_status ON allocation_decisions(status);"},
        {kAllocationDecisionLegsTable},
        {"CREATE INDEX IF NOT EXISTS idx_allocation_decision_legs_decision ON "
         "allocation_decision_legs(decision_id);"},
        {"CREATE INDEX IF NOT EXISTS idx_allocation_decision_legs_txn ON "
         "allocation_decision_legs(transaction_id);"},
        {kCounterfactualPricesTable},
        {owned_sql::kAllocationDecisionsTriggerSql}}},
      {"011_allocation_decision_destination_type",
       {{"ALTER TABLE allocation_decisions ADD COLUMN destination_type TEXT NOT NULL DEFAULT 'security' "
         "CHECK (destination_type IN ('security','cash'));",
         true}}},
      {"012_allocation_decision_backfill_cash_type", {{kBackfillCashType}}},
      {"013_account_aliases", {{kAccountAliasesTable}, {owned_sql::kAccountAliasesTriggerSql}}},
      {"014_price_splits", {{kPriceSplitsTable}}},
      // The day of market_data's current_price (year-month-day), written with
      // the price; a price stored before the column has none.
      {"015_market_data_price_date", {{"ALTER TABLE market_data ADD COLUMN price_date TEXT;", true}}},
      // The index the moves read; the re-split itself is step 020's, which
      // does it once for each rule.
      {"016_resplit_snapshots", {{kHistoryValuesIndex}}},
      {"017_price_split_answers", {{kPriceSplitAnswersTable}}},
      {"018_transactions_date_action_amount", {{kDateActionAmountIndex}}},
      // The day each split answer's request started (year-month-day): a
      // valuation on an earlier day needs the splits asked again. An answer
      // stored before the column has none.
      {"019_price_split_answers_asked_from",
       {{"ALTER TABLE price_split_answers ADD COLUMN asked_from TEXT;", true}}},
      {"020_resplit_snapshots_rule_2", {}, resplit_snapshots_once},
      // The moment each split answer came (RFC 3339, UTC), its answered_on
      // from then on New York's day (calendar.h, new_york_today). An answer
      // stored before the column has none, and its answered_on is UTC's
      // day: it counts as known through the day before.
      {"021_price_split_answers_answered_at",
       {{"ALTER TABLE price_split_answers ADD COLUMN answered_at TEXT;", true}}},
  };
  return steps;
}

error::AppResult<void> record(Connection& conn, const char* name) {
  WENDLE_TRY(conn.execute(kRecordStep, std::string(name)));
  return {};
}

}  // namespace

error::AppResult<void> resplit_snapshots(Connection& conn) {
  WENDLE_TRY(portfolio_core::snapshot::resplit_all_snapshots(conn));
  WENDLE_TRY(app_state::set_string(conn, kSplitRuleKey, kSplitRule));
  return {};
}

error::AppResult<void> run_migrations(Connection& conn, SnapshotSplits splits) {
  WENDLE_TRY(conn.execute_batch(kSchemaMigrationsTable));
  // Before any statement that writes rows or reads a view: the steps' own
  // inserts and back-fills must not fire, or read through, SQL that came
  // with the file. The steps create ours again where they are missing.
  WENDLE_TRY(owned_sql::drop_foreign(conn));

  WENDLE_TRY(portfolio_core::db::ensure_schema(conn));  // a failure here is Error::Core
  WENDLE_TRY(record(conn, "001_create_base_schema"));

  for (const Step& step : numbered_steps()) {
    for (const Statement& statement : step.statements) {
      auto result = conn.execute_batch(statement.sql);
      if (!result && !statement.ignore_failure) return portfolio_core::fail(std::move(result).error());
    }
    // Left to the caller, step 020 records its name without splitting
    // anything or writing the key.
    const bool resplit_left =
        step.finish == resplit_snapshots_once && splits == SnapshotSplits::kLeftToCaller;
    if (step.finish && !resplit_left) WENDLE_TRY(step.finish(conn));
    WENDLE_TRY(record(conn, step.name));
  }
  return {};
}

}  // namespace wendle_finance_lib::db::migrations
