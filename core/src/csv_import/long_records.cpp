/*
 * Judges each record of a file in turn against its header row, remembering across calls whether a
 * record naming a row stood at the header row's length and the postponed refusal of the first long
 * record whose extra cells were empty. A refusal therefore comes either at the long record itself
 * or later, at the record that reveals the file's lines do not all end in commas.
 */
#include "csv_import/long_records.h"

#include "csv_import/refusals.h"

namespace portfolio_core::csv_import {

LongRecords::LongRecords(ExportKind export_kind, const std::vector<std::string>& headers,
                         const std::string& path)
    : headers_(headers),
      path_(path),
      kinds_(column_kinds(export_kind, headers)),
      width_(header_width(headers)) {}

error::CoreResult<void> LongRecords::judge(const CsvRecord& record, bool names_row) {
  if (!is_long(record)) {
    // A record naming a row that reaches the header row's width without exceeding it shows the
    // writer does not pad every line, so any held refusal fires now.
    if (names_row && record.fields.size() >= width_) {
      at_length_ = true;
      if (padded_) return fail(std::move(*padded_));
    }
    return {};
  }
  if (!names_row) return refuse_figures(record);
  // Non-empty extra cells, or a record at the header row's length seen earlier, refuse the file at
  // once.
  if (has_cells_beyond(record, headers_.size()) || at_length_) return fail(added_cell(record));
  // Only the first padded record is remembered; later ones would give the same verdict.
  if (!padded_) padded_ = added_cell(record);
  return {};
}

error::CoreResult<void> LongRecords::refuse_figures(const CsvRecord& record) const {
  if (const auto figure = first_figure(kinds_, record.fields))
    return fail(
        figures_without_row(path_, record.line, NamedCell{record.fields[*figure], headers_[*figure]}));
  return {};
}

error::CoreError LongRecords::added_cell(const CsvRecord& record) const {
  const std::vector<std::string>& cells = record.fields;
  const std::size_t count = cells.size();
  for (std::size_t i = 0; i < headers_.size(); ++i) {
    // The record is long, so cells[i] exists for every header index.
    if (!cells[i].empty() && !reads_as(kinds_[i], cells[i]))
      return added_inner_cell(path_, record.line, count, headers_.size(), NamedCell{cells[i], headers_[i]},
                              true);
  }
  std::size_t last = count;
  while (last > 0 && cells[last - 1].empty()) --last;
  // Its last cell that is not empty, in the column it lands in; none
  // beyond the header row's.
  NamedCell cell;
  // Trailing empty cells are skipped; when every cell is empty the cell named stays blank.
  if (last > 0) cell.text = cells[last - 1];
  if (last > 0 && last <= headers_.size()) cell.column = headers_[last - 1];
  return added_inner_cell(path_, record.line, count, headers_.size(), cell, false);
}

}  // namespace portfolio_core::csv_import
