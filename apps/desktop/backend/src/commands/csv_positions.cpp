// import_fidelity_csvs and the date its reply reports.
#include <sys/stat.h>

#include <utility>

#include "commands/csv.h"
#include "commands/json_fields.h"
#include "commands/onboarding.h"
#include "commands/price_date.h"
#include "csv_import/importer.h"
#include "util/clock.h"

namespace wendle_finance_lib::commands::csv {

using error::AppResult;
using portfolio_core::db::Connection;
using portfolio_core::db::DataSource;

// Every field is always written, so the reply has the same keys on each import; a missing snapshot
// date becomes JSON null through or_null.
void to_json(Json& j, const ImportSummaryDto& dto) {
  j = Json::object();
  j["symbols"] = dto.symbols;
  j["holdings"] = dto.holdings;
  j["total_value"] = dto.total_value;
  j["snapshot_created"] = dto.snapshot_created;
  j["snapshot_date"] = or_null(dto.snapshot_date);
}

// Compares (seconds, nanoseconds) pairs lexicographically, so (100, 2) is earlier than (100, 5),
// and reports the UTC calendar date of the oldest readable file. An empty list, or one where no
// path can be stat'ed, gives nullopt.
std::optional<std::string> extract_earliest_csv_date(const std::vector<std::string>& paths) {
  std::optional<std::pair<int64_t, int64_t>> earliest;  // (seconds, nanoseconds) since the epoch
  for (const auto& path : paths) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) continue;  // unreadable paths are passed over
    std::pair<int64_t, int64_t> t{static_cast<int64_t>(st.st_mtim.tv_sec),
                                  static_cast<int64_t>(st.st_mtim.tv_nsec)};
    if (!earliest || t < *earliest) earliest = t;
  }
  if (!earliest) return std::nullopt;
  // Only the seconds reach the date; the nanoseconds serve only to pick the earliest file.
  return portfolio_core::util::utc_date(static_cast<std::time_t>(earliest->first));
}

AppResult<ImportSummaryDto> import_fidelity_csvs(db::ConnectionManager& conn_mgr,
                                                 const std::vector<std::string>& csv_paths) {
  // The import and the onboarding mark run in one write-connection callback on the Portfolio
  // source; an error from either returns here before any DTO is built.
  WENDLE_TRY_ASSIGN(auto summary,
                    conn_mgr.with_write_conn_mut(
                        DataSource::Portfolio,
                        [&](Connection& c) -> AppResult<portfolio_core::csv_import::importer::ImportSummary> {
                          WENDLE_TRY_ASSIGN(auto s, portfolio_core::csv_import::importer::import_from_files(
                                                        csv_paths, c, [](std::time_t modified) {
                                                          return price_date_at(modified);
                                                        }));
                          // The import is committed; a failure from here on leaves it stored.
                          WENDLE_TRY(onboarding::mark_import_completed_internal(c));
                          return s;
                        }));
  ImportSummaryDto dto;
  dto.symbols = summary.symbols;
  dto.holdings = summary.holdings;
  dto.total_value = summary.total_value;
  // Set true on every successful return; the snapshot date comes from the files' times rather than
  // from the import summary.
  dto.snapshot_created = true;
  dto.snapshot_date = extract_earliest_csv_date(csv_paths);
  return dto;
}

}  // namespace wendle_finance_lib::commands::csv
