// The records of a positions or history file that are shorter than its
// header row. A writer that drops each line's trailing empty cells leaves
// such records, and so does a hand edit that deletes a cell inside a line,
// moving every cell after it one column left. The two can mostly be told
// apart: a writer that trims always ends a line with a non-empty cell in its
// own column, while a lost inner cell moves the last cell into the column
// before its own, or leaves the line ending in an empty cell.
//
// A short record that names a row (the reader says which do) is read with
// its missing trailing cells empty only when
//   (a) its last cell is not empty and reads as its column's cells read
//       (column_kinds.h), and
//   (b) the file holds no record that names a row at the header row's full
//       length with an empty last cell: a writer that leaves that cell
//       empty does not trim, so a short record of its file lost a cell.
// Otherwise the file is refused naming the first such record (refusals.h
// lost_inner_cell()). A short record that names no row and holds a digit in
// a column of figures (a quantity, money or a percent) is refused as well,
// naming that cell (figures_without_row()): a row whose naming cells moved; other short
// records (a disclaimer, the "Date downloaded" line) are passed over. Records
// longer than the header row are judged by long_records.h.
//
// The header row's length counts its cells up to the last one that names a
// column: a trailing comma after the header names none.
//
// Left open: in a file that trims, a cell lost inside a line that moves a
// money cell into the money column before its own (a deposit's balance into
// its Amount) leaves a line that reads as trimmed.
//
// One object per file being read, used by one thread.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "csv_import/column_kinds.h"
#include "csv_import/csv_reader.h"
#include "error/core_error.h"

namespace portfolio_core::csv_import {

class ShortRecords {
 public:
  // `headers` is the file's header row and must outlive the object; `path`
  // names the file in the refusals.
  ShortRecords(ExportKind export_kind, const std::vector<std::string>& headers, const std::string& path);

  // True when `record` has fewer cells than the header row's length.
  bool is_short(const CsvRecord& record) const { return record.fields.size() < width_; }

  // Judges the next record of the file, which `names_row` or not (a
  // record of the header row's length or longer that names no row is no
  // matter here). A failure is the file's refusal, which may name a short
  // record read before this one; every record passes, or is passed over by
  // its reader, otherwise.
  error::CoreResult<void> judge(const CsvRecord& record, bool names_row);

 private:
  // The refusal of a short record that lost a cell inside it.
  error::CoreError lost_cell(const CsvRecord& record) const;

  const std::vector<std::string>& headers_;
  const std::string& path_;
  std::vector<ColumnKind> kinds_;  // one per header
  std::size_t width_ = 0;          // header cells up to the last that names a column
  bool untrimmed_ = false;         // a record naming a row ended in an empty cell at full length
  // The refusal of the first short record read as trimmed, should the file
  // turn out not to trim.
  std::optional<error::CoreError> trimmed_;
};

}  // namespace portfolio_core::csv_import
