/*
 * Two enrichment commands, each of which loads its CSV file first and answers an empty summary
 * when the file has no records. Otherwise the command runs its enricher on the write connection
 * that `source` selects. The yields import wraps enrich_yields in a named all_or_nothing
 * transaction. The lookup import runs the category pass and then the market-data pass inside
 * snapshot::reclassifying, which also reports through an out-parameter how much of the newest
 * snapshot moved between in-market and ballast. Errors from loading, from the connection accessor
 * or from any pass are returned through the WENDLE_TRY macros.
 */
#include "commands/enrichment.h"

#include "enrichment/lookup.h"
#include "enrichment/yields.h"
#include "snapshot/snapshot.h"

namespace wendle_finance_lib::commands::enrichment {

using error::AppResult;
using portfolio_core::db::Connection;
namespace enricher = portfolio_core::enrichment::enricher;

AppResult<EnrichmentSummary> import_yields_from_csv(db::ConnectionManager& conn_mgr,
                                                    const std::string& yields_csv_path, Source source) {
  WENDLE_TRY_ASSIGN(auto records, portfolio_core::enrichment::yields::load_yields_csv(yields_csv_path));
  if (records.empty()) return EnrichmentSummary{};
  return conn_mgr.with_write_conn(source, [&](Connection& c) -> AppResult<EnrichmentSummary> {
    // The summary leaves this lambda only when enrich_yields succeeds; any error it returns passes
    // out through all_or_nothing unchanged.
    return portfolio_core::db::all_or_nothing(c, "enrich_yields", [&]() -> AppResult<EnrichmentSummary> {
      WENDLE_TRY_ASSIGN(auto summary, enricher::enrich_yields(c, records));
      return summary;
    });
  });
}

AppResult<EnrichmentSummary> enrich_portfolio_with_categories(db::ConnectionManager& conn_mgr,
                                                              const std::string& lookup_csv_path,
                                                              Source source, const std::string& price_day) {
  WENDLE_TRY_ASSIGN(auto records, portfolio_core::enrichment::lookup::load_lookup_csv(lookup_csv_path));
  if (records.empty()) return EnrichmentSummary{};
  // One transaction: the categories, the market data and the stored splits
  // that follow the categories, all or nothing.
  return conn_mgr.with_write_conn(source, [&](Connection& c) -> AppResult<EnrichmentSummary> {
    // reclassifying fills `moved` through the pointer passed as its last argument; the fields are
    // read only after it has returned success.
    portfolio_core::snapshot::NewestMoves moved;
    WENDLE_TRY_ASSIGN(EnrichmentSummary joined,
                      portfolio_core::snapshot::reclassifying(
                          c,
                          [&]() -> AppResult<EnrichmentSummary> {
                            WENDLE_TRY_ASSIGN(auto categories, enricher::enrich_categories(c, records));
                            // The market pass runs after the category pass and sees that pass's
                            // writes, because both use the same connection `c` and the same
                            // `records`.
                            WENDLE_TRY_ASSIGN(auto market,
                                              enricher::enrich_market_data(c, records, price_day));
                            EnrichmentSummary both;
                            both.categories_updated = categories.categories_updated;
                            both.market_data_inserted = market.market_data_inserted;
                            both.market_data_updated = market.market_data_updated;
                            // skipped is taken from the category pass alone; any skipped count of
                            // the market pass is not carried into the reply.
                            both.skipped = categories.skipped;
                            return both;
                          },
                          &moved));
    // The moved dollars are added after reclassifying returns, so the reply pairs them with the
    // pass counts of the same call.
    joined.moved_to_in_market = moved.to_in_market;
    joined.moved_to_ballast = moved.to_ballast;
    return joined;
  });
}

}  // namespace wendle_finance_lib::commands::enrichment
