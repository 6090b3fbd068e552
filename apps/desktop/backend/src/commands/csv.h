// The two brokerage imports.
//
// import_fidelity_csvs (positions exports) runs the core importer on the
// portfolio connection, lent for exclusive use and locked for the whole
// import (reading the files, the importer's own transaction and the
// onboarding marking), then dates the reply by the files' modification times
// outside the lock.
//
// import_transaction_csvs (account-history exports) stores the trades in
// `transactions` and the deposits and withdrawals in `cash_flows` (source
// 'imported'); the tables' unique keys absorb repeats, and the reply counts
// new and skipped rows. A repeated flow read posted while its stored row is
// still "processing" makes that row posted. It writes nothing else. Every
// file is read before anything is written, so a file that is no history
// export, or not text, is answered with the reader's error and stores
// nothing.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "db/connection_manager.h"
#include "error/error.h"
#include "lib/bridge/json.h"

namespace wendle_finance_lib::commands::csv {

using Source = std::optional<portfolio_core::db::DataSource>;

struct ImportSummaryDto {
  int64_t symbols = 0;
  int64_t holdings = 0;
  double total_value = 0.0;
  bool snapshot_created = true;
  std::optional<std::string> snapshot_date;
};
void to_json(Json& j, const ImportSummaryDto& dto);

struct ImportTransactionSummary {
  int64_t total_transactions_imported = 0;
  int64_t duplicates_skipped = 0;
  std::vector<std::string> accounts_processed;  // one per file read, sorted, repeats kept
  std::vector<std::string> symbols_found;       // distinct, sorted
  std::string import_date;                      // local date of the run
  int64_t flows_imported = 0;
  int64_t flows_duplicates_skipped = 0;
};
void to_json(Json& j, const ImportTransactionSummary& s);

// The UTC date ("%Y-%m-%d") of the earliest modification time among the
// paths that can be examined; none when no path can. Never fails.
std::optional<std::string> extract_earliest_csv_date(const std::vector<std::string>& paths);

error::AppResult<ImportSummaryDto> import_fidelity_csvs(db::ConnectionManager& conn_mgr,
                                                        const std::vector<std::string>& csv_paths);

error::AppResult<ImportTransactionSummary> import_transaction_csvs(db::ConnectionManager& conn_mgr,
                                                                   const std::vector<std::string>& csv_paths,
                                                                   Source source);

}  // namespace wendle_finance_lib::commands::csv
