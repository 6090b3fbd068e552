// Applies lookup and yields records to the database: categories onto
// `symbols` (always overwritten) and market figures into `market_data`
// (only where a value is missing; stored values take precedence).
//
// Each function borrows the caller's connection for the whole run, runs one
// statement at a time and opens no transaction of its own (a failure
// part-way leaves the earlier changes to the caller, which decides), binds
// every value by position, and never creates or deletes a `symbols` row. The
// caller holds the connection's lock. A caller that changes categories keeps
// the stored snapshot splits with them (snapshot::reclassifying).
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "db/sqlite.h"
#include "enrichment/lookup.h"
#include "enrichment/yields.h"
#include "error/core_error.h"

namespace portfolio_core::enrichment::enricher {

// The counts of one run; a function sets only the counts it names. The two
// amounts are the dollars the run's new categories moved across the split of
// the newest snapshot (snapshot::NewestMoves), set by the caller that keeps
// the stored splits with the categories; no function here sets them.
struct EnrichmentSummary {
  int32_t categories_updated = 0;
  int32_t market_data_inserted = 0;
  int32_t market_data_updated = 0;
  int32_t skipped = 0;
  double moved_to_in_market = 0.0;
  double moved_to_ballast = 0.0;
};

void to_json(nlohmann::ordered_json& j, const EnrichmentSummary& s);

// Writes each usable category onto the first of the symbol's variants that
// `symbols` holds. Counts categories_updated and skipped.
error::CoreResult<EnrichmentSummary> enrich_categories(db::Connection& conn,
                                                       const std::vector<lookup::LookupRecord>& records);

// Fills missing price, trailing yield, trailing P/E and share count of the
// symbol as written, inserting its row when there is none (a symbol that
// `symbols` does not hold is refused by the foreign key and counted nowhere).
// A price it fills is dated `price_day` ("%Y-%m-%d", the caller's trading
// day of the moment of the import) in price_date.
// Counts market_data_inserted and market_data_updated.
error::CoreResult<EnrichmentSummary> enrich_market_data(db::Connection& conn,
                                                        const std::vector<lookup::LookupRecord>& records,
                                                        const std::string& price_day);

// Fills missing trailing and 30-day SEC yields, trying the symbol's variants
// in turn. Counts market_data_inserted, market_data_updated and skipped.
error::CoreResult<EnrichmentSummary> enrich_yields(db::Connection& conn,
                                                   const std::vector<yields::YieldsRecord>& records);

}  // namespace portfolio_core::enrichment::enricher
