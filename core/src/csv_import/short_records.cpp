/*
 * Judges records shorter than the header row, one call per record in file order, with state kept
 * across calls. untrimmed_ records that a non-short row naming a row had an empty last header
 * cell; trimmed_ holds the refusal for the first short row accepted as trimmed. A file that shows
 * both fails on whichever comes second.
 */
#include "csv_import/short_records.h"

#include "csv_import/refusals.h"

namespace portfolio_core::csv_import {

ShortRecords::ShortRecords(ExportKind export_kind, const std::vector<std::string>& headers,
                           const std::string& path)
    : headers_(headers),
      path_(path),
      kinds_(column_kinds(export_kind, headers)),
      width_(header_width(headers)) {}

error::CoreResult<void> ShortRecords::judge(const CsvRecord& record, bool names_row) {
  const std::vector<std::string>& cells = record.fields;
  if (!is_short(record)) {
    // A non-short row naming a row whose last header cell is empty shows the file does not trim,
    // so an earlier accepted short row is refused now with its saved error.
    if (names_row && width_ > 0 && cells[width_ - 1].empty()) {
      untrimmed_ = true;
      if (trimmed_) return fail(std::move(*trimmed_));
    }
    return {};
  }
  if (!names_row) {
    if (const auto figure = first_figure(kinds_, cells))
      return fail(figures_without_row(path_, record.line, NamedCell{cells[*figure], headers_[*figure]}));
    return {};
  }
  // A trimmed line ends in a cell that belongs where it stands, in a file
  // that trims.
  if (cells.empty() || cells.back().empty() || !reads_as(kinds_[cells.size() - 1], cells.back()) ||
      untrimmed_)
    return fail(lost_cell(record));
  if (!trimmed_) trimmed_ = lost_cell(record);
  return {};
}

error::CoreError ShortRecords::lost_cell(const CsvRecord& record) const {
  const std::size_t cells = record.fields.size();
  // With no cells, an empty NamedCell makes lost_inner_cell write "its last cell is empty".
  const NamedCell last = cells == 0 ? NamedCell{} : NamedCell{record.fields[cells - 1], headers_[cells - 1]};
  return lost_inner_cell(path_, record.line, cells, width_, last);
}

}  // namespace portfolio_core::csv_import
