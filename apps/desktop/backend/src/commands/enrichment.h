// Enrichment from the two further CSV kinds: a yields CSV fills missing
// yields in `market_data`; a lookup CSV sets the symbols' categories and
// fills missing market data. The file is read before the source is looked
// at and before any lock; a file without records answers all zeros with no
// database access (for any source). Otherwise the work runs under the
// portfolio connection's lock, Demo being refused before it.
#pragma once

#include <optional>
#include <string>

#include "db/connection_manager.h"
#include "enrichment/enricher.h"
#include "error/error.h"

namespace wendle_finance_lib::commands::enrichment {

using Source = std::optional<portfolio_core::db::DataSource>;
using portfolio_core::enrichment::enricher::EnrichmentSummary;

error::AppResult<EnrichmentSummary> import_yields_from_csv(db::ConnectionManager& conn_mgr,
                                                           const std::string& yields_csv_path, Source source);

// A price the file fills is dated `price_day` (price_date.h: the New York
// trading day of the moment of the import).
// categories_updated and skipped come from the category pass,
// market_data_inserted and market_data_updated from the market-data pass;
// both passes run under one lock and in one transaction, with the move of
// the reclassified symbols' values across the stored snapshot splits, whose
// dollars in the newest snapshot are moved_to_in_market and
// moved_to_ballast (the yields import changes no category: both 0).
error::AppResult<EnrichmentSummary> enrich_portfolio_with_categories(db::ConnectionManager& conn_mgr,
                                                                     const std::string& lookup_csv_path,
                                                                     Source source,
                                                                     const std::string& price_day);

}  // namespace wendle_finance_lib::commands::enrichment
