// The base schema script: every table, view, index and trigger of the base
// schema, each statement conditional (IF NOT EXISTS), run as one batch by
// ensure_schema. The pieces that the migration steps create again with the
// same definition, and the views and triggers, are exported on their own, so
// every place that needs their text shares one copy.
#pragma once

#include <string>

namespace portfolio_core::db {

// The whole base script, in its fixed statement order.
const std::string& base_schema_script();

// Single statements of the base script, each conditional.
extern const char* const kCategoriesTableSql;           // table categories
extern const char* const kSleevesTableSql;              // table sleeves
extern const char* const kSleeveSymbolsTableSql;        // table sleeve_symbols
extern const char* const kSleeveSymbolsSleeveIndexSql;  // idx_sleeve_symbols_sleeve
extern const char* const kSleeveSymbolsSymbolIndexSql;  // ux_sleeve_symbols_symbol (unique)
extern const char* const kSleevesUpdatedAtTriggerSql;   // trg_sleeves_updated_at
extern const char* const kPortfolioSummaryViewSql;      // view portfolio_summary
extern const char* const kCategoryBreakdownViewSql;     // view category_breakdown
extern const char* const kSleeveSummaryViewSql;         // view sleeve_summary

}  // namespace portfolio_core::db
