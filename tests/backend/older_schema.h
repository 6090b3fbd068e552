// A portfolio database of an earlier version, written by the test itself.
#pragma once

namespace wendle_test {

// A file of an earlier version: holding_history without its cost-basis
// columns, market_data without its prices' days, decisions without a
// destination type and an outdated view.
inline const char* const kOlderSchema = R"sql(
CREATE TABLE symbols (symbol TEXT PRIMARY KEY, description TEXT NOT NULL, category TEXT,
    created_at TIMESTAMP DEFAULT CURRENT_TIMESTAMP, updated_at TIMESTAMP DEFAULT CURRENT_TIMESTAMP);
CREATE TABLE holdings (id INTEGER PRIMARY KEY AUTOINCREMENT, symbol TEXT NOT NULL REFERENCES symbols(symbol),
    account_name TEXT NOT NULL, quantity REAL NOT NULL, cost_basis REAL, current_value REAL, last_price REAL,
    total_gain_loss_dollars REAL, total_gain_loss_percent REAL, created_at TIMESTAMP DEFAULT CURRENT_TIMESTAMP,
    updated_at TIMESTAMP DEFAULT CURRENT_TIMESTAMP, UNIQUE(symbol, account_name));
CREATE TABLE portfolio_snapshots (snapshot_id INTEGER PRIMARY KEY AUTOINCREMENT, snapshot_date DATE UNIQUE NOT NULL,
    total_value REAL NOT NULL, in_market_value REAL NOT NULL, ballast_value REAL NOT NULL,
    num_holdings INTEGER NOT NULL, notes TEXT, created_at TIMESTAMP DEFAULT CURRENT_TIMESTAMP,
    updated_at TIMESTAMP DEFAULT CURRENT_TIMESTAMP);
CREATE TABLE holding_history (id INTEGER PRIMARY KEY AUTOINCREMENT,
    snapshot_id INTEGER NOT NULL REFERENCES portfolio_snapshots(snapshot_id),
    symbol TEXT NOT NULL REFERENCES symbols(symbol), total_value REAL NOT NULL, gain_loss_dollar REAL,
    gain_loss_percent REAL, quantity REAL, current_price REAL, category TEXT, account_positions INTEGER,
    UNIQUE(snapshot_id, symbol));
CREATE TABLE transactions (id INTEGER PRIMARY KEY AUTOINCREMENT, order_date TEXT NOT NULL,
    settlement_date TEXT NOT NULL, symbol TEXT NOT NULL, description TEXT, quantity REAL NOT NULL,
    price REAL NOT NULL, action_type TEXT NOT NULL CHECK (action_type IN ('BUY', 'SELL')), transaction_type TEXT,
    amount REAL, commission REAL DEFAULT 0.0, fees REAL DEFAULT 0.0, account_id TEXT NOT NULL, account_name TEXT,
    cash_balance_after REAL, created_at TIMESTAMP DEFAULT CURRENT_TIMESTAMP,
    updated_at TIMESTAMP DEFAULT CURRENT_TIMESTAMP, UNIQUE(order_date, symbol, account_id, quantity, price));
CREATE TABLE allocation_decisions (id INTEGER PRIMARY KEY AUTOINCREMENT, account_id TEXT NOT NULL, name TEXT,
    notes TEXT, status TEXT NOT NULL CHECK (status IN ('proposed','confirmed','dismissed')), idle_start TEXT,
    idle_end TEXT, confidence_score REAL, confidence_factors TEXT, created_at TIMESTAMP DEFAULT CURRENT_TIMESTAMP,
    confirmed_at TIMESTAMP, updated_at TIMESTAMP DEFAULT CURRENT_TIMESTAMP);
CREATE TABLE allocation_decision_legs (id INTEGER PRIMARY KEY AUTOINCREMENT,
    decision_id INTEGER NOT NULL REFERENCES allocation_decisions(id) ON DELETE CASCADE,
    transaction_id INTEGER NOT NULL REFERENCES transactions(id),
    role TEXT NOT NULL CHECK (role IN ('source','destination')), amount_attributed REAL NOT NULL,
    created_at TIMESTAMP DEFAULT CURRENT_TIMESTAMP, UNIQUE (decision_id, transaction_id));
CREATE TABLE market_data (symbol TEXT PRIMARY KEY REFERENCES symbols(symbol), current_price REAL,
    trailing_pe REAL, trailing_yield REAL, yield_30_day_sec REAL, number_of_shares REAL,
    last_updated TIMESTAMP DEFAULT CURRENT_TIMESTAMP);
CREATE TABLE categories (name TEXT PRIMARY KEY, created_at TIMESTAMP DEFAULT CURRENT_TIMESTAMP);
CREATE VIEW category_breakdown AS SELECT name AS category FROM categories;

INSERT INTO symbols (symbol, description, category) VALUES ('AAA', 'Alpha', 'Equity'), ('BBB', 'Beta', NULL);
INSERT INTO market_data (symbol, current_price) VALUES ('AAA', 60);
INSERT INTO holdings (symbol, account_name, quantity, cost_basis, current_value)
    VALUES ('AAA', 'Z12345678', 10, 500, 600), ('AAA', 'Z87654321', 5, 250, 300);
INSERT INTO portfolio_snapshots (snapshot_date, total_value, in_market_value, ballast_value, num_holdings)
    VALUES ('2024-01-02', 900, 900, 0, 1);
INSERT INTO holding_history (snapshot_id, symbol, total_value) VALUES (1, 'AAA', 900), (1, 'BBB', 0);
INSERT INTO transactions (order_date, settlement_date, symbol, description, quantity, price, action_type,
                          transaction_type, account_id, amount)
    VALUES ('2024-01-02', '2024-01-03', 'AAA', 'SOLD', -1, 10, 'SELL', 'Cash', 'X1', 10),
    ('2024-01-04', '2024-01-05', 'BBB', 'BOUGHT', 1, 10, 'BUY', 'Cash', 'X1', -10);
INSERT INTO allocation_decisions (account_id, status) VALUES ('X1', 'confirmed'), ('X1', 'dismissed'),
    ('X1', 'confirmed');
INSERT INTO allocation_decision_legs (decision_id, transaction_id, role, amount_attributed) VALUES
    (1, 1, 'source', 10), (2, 1, 'source', 10), (3, 1, 'source', 10), (3, 2, 'destination', 10);
)sql";

}  // namespace wendle_test
