/*
 * Reads the lookup CSV into LookupRecords. Columns are resolved by header once; then the header
 * row is validated against the first data record. For each record, text cells are trimmed and
 * number cells are cleaned. The first reader or header error ends the load with no records
 * returned.
 */
#include "enrichment/lookup.h"

#include "enrichment/enrichment_csv.h"
#include "enrichment/normalizer.h"
#include "util/decimal.h"
#include "util/text.h"

namespace portfolio_core::enrichment::lookup {

using csv_import::cell;
using csv_import::Column;
using csv_import::CsvRecord;

std::optional<double> deserialize_optional_f64(std::optional<std::string_view> text) {
  // Handles absent and blank cells first; parse_decimal decides everything else, so "  12.5 "
  // gives 12.5.
  if (!text) return std::nullopt;
  const std::string_view trimmed = util::trim(*text);
  if (trimmed.empty()) return std::nullopt;
  return util::parse_decimal(trimmed);
}

error::CoreResult<std::vector<LookupRecord>> load_lookup_csv(const std::string& path) {
  WENDLE_TRY_ASSIGN(csv_import::CsvReader reader, detail::open_strict_csv(path, "Lookup"));
  // A column that is absent is still resolved; its cells read as empty.
  const Column symbol = reader.column("Symbol");
  const Column description = reader.column("Description");
  const Column category = reader.column("Category");
  const Column shares = reader.column("number_of_shares");
  const Column pe = reader.column("PE(TTM)");
  const Column yield = reader.column("Yield (TTM)");
  const Column price = reader.column("current_price");
  const Column value = reader.column("current value");

  std::vector<LookupRecord> records;
  CsvRecord record;
  for (;;) {
    WENDLE_TRY_ASSIGN(const bool has_record, reader.next(record));
    if (!has_record) break;
    // records is empty only before the first record is pushed, so the header check runs once. A
    // header-only file never reaches it and loads as empty.
    if (records.empty()) {
      if (auto problem = detail::header_problem(
              reader,
              {"Symbol", "Description", "number_of_shares", "PE(TTM)", "Yield (TTM)", "current_price"},
              {"Category", "current value"}, record)) {
        return fail(*problem);
      }
    }
    LookupRecord r;
    r.symbol = std::string(util::trim(cell(record, symbol)));
    r.description = std::string(util::trim(cell(record, description)));
    const std::string_view trimmed_category = util::trim(cell(record, category));
    if (!trimmed_category.empty() && trimmed_category != "nan") r.category = std::string(trimmed_category);
    // Shares and P/E keep a present NaN from deserialize_optional_f64. Yield and price go through
    // the normalizer, which strips "%+" or "$," and drops NaN: "$1,234.50" gives 1234.5 and
    // "+4.25%" gives 4.25.
    r.number_of_shares = deserialize_optional_f64(cell(record, shares));
    r.pe_ttm = deserialize_optional_f64(cell(record, pe));
    const std::string_view yield_cell = cell(record, yield);
    // An empty cell stays none; a cell of only spaces also gives none through clean_percentage.
    if (!yield_cell.empty()) r.yield_ttm = normalizer::clean_percentage(yield_cell);
    const std::string_view price_cell = cell(record, price);
    if (!price_cell.empty()) r.current_price = normalizer::clean_currency(price_cell);
    // Kept untrimmed; none only when the cell is empty.
    r.current_value = detail::optional_text(record, value);
    records.push_back(std::move(r));
  }
  return records;
}

}  // namespace portfolio_core::enrichment::lookup
