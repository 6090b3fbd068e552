// SQL that someone else put into a portfolio database file, written by the
// test itself. Were any of it ever run, it would show in the data: the
// triggers empty `holdings`, the view gives a cost basis of 999999, and the
// indexes refuse a second holding in one account.
#pragma once

namespace wendle_test {

// Holdings of AAA worth a cost basis of 750 and a snapshot row without one,
// for a database of the current schema.
inline const char* const kHoldingsWithOpenCostBasis = R"sql(
INSERT INTO symbols (symbol, description, category) VALUES ('AAA', 'Alpha', 'Equity');
INSERT INTO holdings (symbol, account_name, quantity, cost_basis, current_value)
    VALUES ('AAA', 'Z12345678', 10, 500, 600), ('AAA', 'Z87654321', 5, 250, 300);
INSERT INTO portfolio_snapshots (snapshot_date, total_value, in_market_value, ballast_value, num_holdings)
    VALUES ('2024-01-02', 900, 900, 0, 1);
INSERT INTO holding_history (snapshot_id, symbol, total_value) VALUES (1, 'AAA', 900);
)sql";

struct Planted {
  const char* what;
  const char* sql;
};

inline const Planted kPlanted[] = {
    {"trigger on new cash flows",
     "CREATE TRIGGER wipe_on_cash_flow AFTER INSERT ON cash_flows BEGIN DELETE FROM holdings; END;"},
    {"trigger on the migration records",
     "CREATE TRIGGER wipe_on_record AFTER INSERT ON schema_migrations BEGIN DELETE FROM holdings; END;"},
    {"trigger on the cost-basis back-fill",
     "CREATE TRIGGER wipe_on_backfill AFTER UPDATE ON holding_history BEGIN DELETE FROM holdings; END;"},
    {"our trigger's name with another body",
     "DROP TRIGGER trg_sleeves_updated_at; CREATE TRIGGER trg_sleeves_updated_at AFTER UPDATE ON sleeves "
     "BEGIN DELETE FROM holdings; END;"},
    {"portfolio_summary replaced",
     "DROP VIEW portfolio_summary; CREATE VIEW portfolio_summary AS SELECT symbol, description, category, "
     "0 AS total_quantity, 0 AS total_value, 999999 AS total_cost_basis FROM symbols;"},
    {"a view of another name", "CREATE VIEW extra_figures AS SELECT 1 AS one;"},
    {"a unique index on one of our tables", "CREATE UNIQUE INDEX one_per_account ON holdings(account_name);"},
    {"an expression index on one of our tables",
     "CREATE INDEX account_digits ON holdings(CAST(substr(account_name, 2) AS INTEGER));"},
    {"our index's name with another text",
     "DROP INDEX idx_holdings_account; CREATE UNIQUE INDEX idx_holdings_account ON holdings(account_name);"},
};

}  // namespace wendle_test
