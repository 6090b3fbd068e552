/*
 * Defines the SQL that creates the portfolio database: separate statement constants for the
 * category and sleeve objects and the three views, and base_schema_script(), which joins an inline
 * script of the core tables and indexes with those constants into one text. Every statement uses
 * IF NOT EXISTS, so the script can run again on an existing file, but an object already present
 * keeps its old definition whatever the constant now says. The views follow the tables they read,
 * and sleeve_summary comes last since it reads portfolio_summary.
 */
#include "db/schema.h"

#include <string>

// The statements shared with the migration steps are spelled once and pasted
// into the script in their place.

namespace portfolio_core::db {

// Names that category_breakdown lists even when no symbol carries them: such a name gets a row
// with symbol_count 0 and zero totals. The view trims names, so 'Bonds ' here and 'Bonds' on a
// symbol count as one category. Its percent_of_portfolio divides by the value of all holdings,
// uncategorised ones included, so the shares can sum to less than 100.
const char* const kCategoriesTableSql = R"sql(CREATE TABLE IF NOT EXISTS categories (
    name TEXT PRIMARY KEY,
    created_at TIMESTAMP DEFAULT CURRENT_TIMESTAMP
);)sql";

// display_order defaults to 0 and is the first key of sleeve_summary's order, ties broken by
// value, then name. The trigger keeps updated_at current: an UPDATE that sets only role leaves
// updated_at equal, so the trigger stamps it; an UPDATE that writes a new updated_at is left as
// written. sleeve_summary divides by the total of all symbols in portfolio_summary, so value in
// symbols of no sleeve keeps the sleeves' shares below 100.
const char* const kSleevesTableSql = R"sql(CREATE TABLE IF NOT EXISTS sleeves (
    sleeve_id TEXT PRIMARY KEY,
    name TEXT NOT NULL UNIQUE,
    role TEXT,
    notes_markdown TEXT,
    review_cadence_months INTEGER,
    extra_json TEXT,
    display_order INTEGER DEFAULT 0,
    created_at TIMESTAMP DEFAULT CURRENT_TIMESTAMP,
    updated_at TIMESTAMP DEFAULT CURRENT_TIMESTAMP
);)sql";

const char* const kSleeveSymbolsTableSql = R"sql(CREATE TABLE IF NOT EXISTS sleeve_symbols (
    sleeve_id TEXT NOT NULL REFERENCES sleeves(sleeve_id) ON DELETE CASCADE,
    symbol TEXT NOT NULL REFERENCES symbols(symbol) ON DELETE CASCADE,
    created_at TIMESTAMP DEFAULT CURRENT_TIMESTAMP,
    PRIMARY KEY (sleeve_id, symbol)
);)sql";

// Serves lookups of one sleeve's symbols. The primary key forbids only the same pair twice, so
// linking one symbol to two sleeves passes it; the unique index on symbol that follows is what
// rejects the second link.
const char* const kSleeveSymbolsSleeveIndexSql =
    R"sql(CREATE INDEX IF NOT EXISTS idx_sleeve_symbols_sleeve ON sleeve_symbols(sleeve_id);)sql";

// One sleeve per symbol; dropping this index alone lifts the rule.
const char* const kSleeveSymbolsSymbolIndexSql =
    R"sql(CREATE UNIQUE INDEX IF NOT EXISTS ux_sleeve_symbols_symbol ON sleeve_symbols(symbol);)sql";

// Stamps updated_at on updates that did not set it themselves. Relies on
// recursive triggers being off (the engine's default).
const char* const kSleevesUpdatedAtTriggerSql = R"sql(CREATE TRIGGER IF NOT EXISTS trg_sleeves_updated_at
AFTER UPDATE ON sleeves
FOR EACH ROW
WHEN NEW.updated_at = OLD.updated_at
BEGIN
    UPDATE sleeves SET updated_at = CURRENT_TIMESTAMP WHERE sleeve_id = NEW.sleeve_id;
END;)sql";

// One row per symbol, also without holdings; totals of its holdings and its
// market figures.
const char* const kPortfolioSummaryViewSql = R"sql(CREATE VIEW IF NOT EXISTS portfolio_summary AS
SELECT
    s.symbol,
    s.description,
    s.category,
    COALESCE(SUM(h.quantity), 0) AS total_quantity,
    COALESCE(SUM(h.current_value), 0) AS total_value,
    COALESCE(SUM(h.cost_basis), 0) AS total_cost_basis,
    COALESCE(SUM(h.total_gain_loss_dollars), 0) AS total_gain_loss,
    CASE
        WHEN COALESCE(SUM(h.cost_basis), 0) > 0
        THEN ROUND(COALESCE(SUM(h.total_gain_loss_dollars), 0) / COALESCE(SUM(h.cost_basis), 0) * 100, 2)
        ELSE 0
    END AS gain_loss_percent,
    COUNT(DISTINCT h.account_name) AS num_accounts,
    m.current_price,
    m.trailing_pe,
    m.trailing_yield,
    m.yield_30_day_sec,
    m.number_of_shares,
    CASE
        WHEN m.trailing_yield IS NOT NULL AND m.trailing_yield > 0
        THEN ROUND(COALESCE(SUM(h.current_value), 0) * (m.trailing_yield / 100), 2)
        ELSE 0
    END AS estimated_annual_income_trailing,
    CASE
        WHEN m.yield_30_day_sec IS NOT NULL AND m.yield_30_day_sec > 0
        THEN ROUND(COALESCE(SUM(h.current_value), 0) * (m.yield_30_day_sec / 100), 2)
        ELSE 0
    END AS estimated_annual_income_30day
FROM symbols s
LEFT JOIN holdings h ON h.symbol = s.symbol
LEFT JOIN market_data m ON m.symbol = s.symbol
GROUP BY s.symbol, s.description, s.category,
         m.current_price, m.trailing_pe, m.trailing_yield, m.yield_30_day_sec, m.number_of_shares;)sql";

// Category names are the trimmed, non-empty names of `categories` and of
// the symbols' categories, compared exactly. Income figures are not rounded.
const char* const kCategoryBreakdownViewSql = R"sql(CREATE VIEW IF NOT EXISTS category_breakdown AS
WITH category_names AS (
    SELECT TRIM(name) AS category FROM categories
    WHERE name IS NOT NULL AND TRIM(name) <> ''
    UNION
    SELECT TRIM(category) AS category FROM symbols
    WHERE category IS NOT NULL AND TRIM(category) <> ''
)
SELECT
    cn.category AS category,
    COUNT(DISTINCT s.symbol) AS symbol_count,
    COALESCE(SUM(h.current_value), 0) AS total_value,
    CASE
        WHEN (SELECT SUM(current_value) FROM holdings) > 0
        THEN ROUND(COALESCE(SUM(h.current_value), 0) / (SELECT SUM(current_value) FROM holdings) * 100, 2)
        ELSE 0
    END AS percent_of_portfolio,
    COALESCE(SUM(CASE
        WHEN m.trailing_yield IS NOT NULL AND m.trailing_yield > 0
        THEN h.current_value * (m.trailing_yield / 100)
        ELSE 0
    END), 0) AS estimated_annual_income_trailing,
    COALESCE(SUM(CASE
        WHEN m.yield_30_day_sec IS NOT NULL AND m.yield_30_day_sec > 0
        THEN h.current_value * (m.yield_30_day_sec / 100)
        ELSE 0
    END), 0) AS estimated_annual_income_30day
FROM category_names cn
LEFT JOIN symbols s ON TRIM(s.category) = cn.category
LEFT JOIN holdings h ON h.symbol = s.symbol
LEFT JOIN market_data m ON m.symbol = s.symbol
GROUP BY cn.category
ORDER BY total_value DESC, cn.category ASC;)sql";

// One row per sleeve, also without symbols, valued through portfolio_summary.
const char* const kSleeveSummaryViewSql = R"sql(CREATE VIEW IF NOT EXISTS sleeve_summary AS
SELECT
    sl.sleeve_id,
    sl.name,
    sl.role,
    sl.notes_markdown,
    sl.display_order,
    COUNT(DISTINCT ss.symbol) AS symbol_count,
    COALESCE(SUM(ps.total_value), 0) AS total_value,
    COALESCE(SUM(ps.total_cost_basis), 0) AS total_cost_basis,
    CASE
        WHEN (SELECT SUM(total_value) FROM portfolio_summary) > 0
        THEN ROUND(COALESCE(SUM(ps.total_value), 0) / (SELECT SUM(total_value) FROM portfolio_summary) * 100, 2)
        ELSE 0
    END AS percent_of_portfolio,
    sl.created_at,
    sl.updated_at
FROM sleeves sl
LEFT JOIN sleeve_symbols ss ON ss.sleeve_id = sl.sleeve_id
LEFT JOIN portfolio_summary ps ON ps.symbol = ss.symbol
GROUP BY sl.sleeve_id, sl.name, sl.role, sl.notes_markdown, sl.display_order, sl.created_at, sl.updated_at
ORDER BY sl.display_order ASC, total_value DESC, sl.name ASC;)sql";

// Builds the script once, on the first call, into a function-local static; C++ runs that
// initialization once even when threads call together, and every later call returns the same
// string. The pieces are joined with blank lines so each statement keeps its own terminating
// semicolon and line.
const std::string& base_schema_script() {
  // Foreign keys are switched on before any table is made. The tables fix one row per key:
  // holdings per symbol and account_name, market_data per symbol, portfolio_snapshots per
  // snapshot_date, holding_history per snapshot and symbol. transactions accepts only BUY or SELL
  // and rejects a second row with equal order date, symbol, account, quantity and price; its
  // symbol has no reference to symbols. With one market_data row per symbol, portfolio_summary's
  // joins repeat no holding: cost 1000 and gain 150 give gain_loss_percent 15.0, value 10000 at
  // trailing_yield 3.5 gives 350.0 income, and no cost basis gives 0.
  static const std::string script = std::string(R"sql(PRAGMA foreign_keys = ON;

CREATE TABLE IF NOT EXISTS symbols (
    symbol TEXT PRIMARY KEY,
    description TEXT NOT NULL,
    category TEXT,
    created_at TIMESTAMP DEFAULT CURRENT_TIMESTAMP,
    updated_at TIMESTAMP DEFAULT CURRENT_TIMESTAMP
);

CREATE TABLE IF NOT EXISTS holdings (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    symbol TEXT NOT NULL REFERENCES symbols(symbol),
    account_name TEXT NOT NULL,
    quantity REAL NOT NULL,
    cost_basis REAL,
    current_value REAL,
    last_price REAL,
    total_gain_loss_dollars REAL,
    total_gain_loss_percent REAL,
    created_at TIMESTAMP DEFAULT CURRENT_TIMESTAMP,
    updated_at TIMESTAMP DEFAULT CURRENT_TIMESTAMP,
    UNIQUE(symbol, account_name)
);

CREATE INDEX IF NOT EXISTS idx_holdings_symbol ON holdings(symbol);
CREATE INDEX IF NOT EXISTS idx_holdings_account ON holdings(account_name);

CREATE TABLE IF NOT EXISTS market_data (
    symbol TEXT PRIMARY KEY REFERENCES symbols(symbol),
    current_price REAL,
    trailing_pe REAL,
    trailing_yield REAL,
    yield_30_day_sec REAL,
    number_of_shares REAL,
    last_updated TIMESTAMP DEFAULT CURRENT_TIMESTAMP,
    price_date TEXT
);

CREATE TABLE IF NOT EXISTS portfolio_snapshots (
    snapshot_id INTEGER PRIMARY KEY AUTOINCREMENT,
    snapshot_date DATE UNIQUE NOT NULL,
    total_value REAL NOT NULL,
    in_market_value REAL NOT NULL,
    ballast_value REAL NOT NULL,
    num_holdings INTEGER NOT NULL,
    notes TEXT,
    created_at TIMESTAMP DEFAULT CURRENT_TIMESTAMP,
    updated_at TIMESTAMP DEFAULT CURRENT_TIMESTAMP
);

CREATE INDEX IF NOT EXISTS idx_snapshots_date ON portfolio_snapshots(snapshot_date DESC);

CREATE TABLE IF NOT EXISTS import_metadata (
    key TEXT PRIMARY KEY,
    value TEXT NOT NULL,
    updated_at TIMESTAMP DEFAULT CURRENT_TIMESTAMP
);

CREATE TABLE IF NOT EXISTS holding_history (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    snapshot_id INTEGER NOT NULL REFERENCES portfolio_snapshots(snapshot_id),
    symbol TEXT NOT NULL REFERENCES symbols(symbol),
    total_value REAL NOT NULL,
    gain_loss_dollar REAL,
    gain_loss_percent REAL,
    quantity REAL,
    current_price REAL,
    category TEXT,
    account_positions INTEGER,
    cost_basis REAL,
    is_cost_basis_approximate INTEGER DEFAULT 0,
    UNIQUE(snapshot_id, symbol)
);

CREATE INDEX IF NOT EXISTS idx_history_snapshot ON holding_history(snapshot_id);
CREATE INDEX IF NOT EXISTS idx_history_symbol ON holding_history(symbol);
CREATE INDEX IF NOT EXISTS idx_history_value ON holding_history(total_value DESC);

CREATE TABLE IF NOT EXISTS market_index_history (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    index_symbol TEXT NOT NULL,
    index_name TEXT NOT NULL,
    price_date DATE NOT NULL,
    close_price REAL NOT NULL,
    created_at TIMESTAMP DEFAULT CURRENT_TIMESTAMP,
    updated_at TIMESTAMP DEFAULT CURRENT_TIMESTAMP,
    UNIQUE(index_symbol, price_date)
);

CREATE INDEX IF NOT EXISTS idx_market_index_date ON market_index_history(price_date DESC);
CREATE INDEX IF NOT EXISTS idx_market_index_symbol ON market_index_history(index_symbol, price_date DESC);

CREATE TABLE IF NOT EXISTS transactions (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    order_date TEXT NOT NULL,
    settlement_date TEXT NOT NULL,
    symbol TEXT NOT NULL,
    description TEXT,
    quantity REAL NOT NULL,
    price REAL NOT NULL,
    action_type TEXT NOT NULL CHECK (action_type IN ('BUY', 'SELL')),
    transaction_type TEXT,
    amount REAL,
    commission REAL DEFAULT 0.0,
    fees REAL DEFAULT 0.0,
    account_id TEXT NOT NULL,
    account_name TEXT,
    cash_balance_after REAL,
    created_at TIMESTAMP DEFAULT CURRENT_TIMESTAMP,
    updated_at TIMESTAMP DEFAULT CURRENT_TIMESTAMP,
    UNIQUE(order_date, symbol, account_id, quantity, price)
);

CREATE INDEX IF NOT EXISTS idx_transactions_symbol ON transactions(symbol);
CREATE INDEX IF NOT EXISTS idx_transactions_order_date ON transactions(order_date DESC);
CREATE INDEX IF NOT EXISTS idx_transactions_symbol_date ON transactions(symbol, order_date);
CREATE INDEX IF NOT EXISTS idx_transactions_account_id ON transactions(account_id);

)sql") + kPortfolioSummaryViewSql + R"sql(

)sql" + kCategoryBreakdownViewSql + R"sql(

)sql" + kCategoriesTableSql + R"sql(

)sql" + kSleevesTableSql + R"sql(

)sql" + kSleeveSymbolsTableSql + R"sql(

)sql" + kSleeveSymbolsSleeveIndexSql +
                                    R"sql(
)sql" + kSleeveSymbolsSymbolIndexSql +
                                    R"sql(

)sql" + kSleevesUpdatedAtTriggerSql +
                                    R"sql(

)sql" + kSleeveSummaryViewSql + R"sql(
)sql";
  // Returns a reference to the static, which stays valid for the rest of the program.
  return script;
}

}  // namespace portfolio_core::db
