/*
 * Reads the yields CSV into YieldsRecords, following the lookup loader's pattern. Columns are
 * resolved by header once, and the header is validated against the first data record. Then text
 * cells are trimmed or kept as written, and the two yield cells are cleaned as percentages. The
 * first error ends the load with no records returned.
 */
#include "enrichment/yields.h"

#include "enrichment/enrichment_csv.h"
#include "enrichment/normalizer.h"
#include "util/text.h"

namespace portfolio_core::enrichment::yields {

using csv_import::cell;
using csv_import::Column;
using csv_import::CsvRecord;

error::CoreResult<std::vector<YieldsRecord>> load_yields_csv(const std::string& path) {
  WENDLE_TRY_ASSIGN(csv_import::CsvReader reader, detail::open_strict_csv(path, "Yields"));
  const Column symbol = reader.column("Symbol");
  const Column description = reader.column("Description");
  const Column value = reader.column("Value");
  const Column ticker = reader.column("ticker");
  const Column sec = reader.column("30-day SEC yield");
  const Column twelve = reader.column("12-month yield");

  std::vector<YieldsRecord> records;
  CsvRecord record;
  for (;;) {
    WENDLE_TRY_ASSIGN(const bool has_record, reader.next(record));
    if (!has_record) break;
    // Runs only for the first data record; a header-only file loads as empty without checking
    // columns.
    if (records.empty()) {
      if (auto problem =
              detail::header_problem(reader, {"Symbol", "Description", "30-day SEC yield", "12-month yield"},
                                     {"Value", "ticker"}, record)) {
        return fail(*problem);
      }
    }
    YieldsRecord r;
    r.symbol = std::string(util::trim(cell(record, symbol)));
    r.description = std::string(util::trim(cell(record, description)));
    // Value and ticker are kept untrimmed; they are none only when the cell is empty.
    r.value = detail::optional_text(record, value);
    r.ticker = detail::optional_text(record, ticker);
    const std::string_view sec_cell = cell(record, sec);
    // An empty cell stays none; otherwise "3.1%" gives 3.1, and unreadable text gives none.
    if (!sec_cell.empty()) r.yield_30_day_sec = normalizer::clean_percentage(sec_cell);
    const std::string_view twelve_cell = cell(record, twelve);
    if (!twelve_cell.empty()) r.yield_12_month = normalizer::clean_percentage(twelve_cell);
    records.push_back(std::move(r));
  }
  return records;
}

}  // namespace portfolio_core::enrichment::yields
