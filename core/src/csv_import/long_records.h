// The records of a positions or history file that are longer than its
// header row. A writer that ends every line with a comma leaves such
// records, their extra cells empty; so does a hand edit that copies a cell
// next to itself, moving every cell after it one column right, and a money
// cell that lost its quotes ("$3,000.00" split in two) leaves one whose
// extra cells are not empty.
//
// A long record that names a row (the reader says which do) is read with
// its extra cells dropped only when
//   (a) every cell beyond the header row's is empty, and
//   (b) no record of the file that names a row stands at the header row's
//       length: a writer that ends lines with a comma ends every one so.
// Otherwise the file is refused naming the first long record that names a
// row (refusals.h added_inner_cell()), and in it the first cell that does
// not read as its column's cells read (column_kinds.h), or else its last
// cell that is not empty. A long record that names no row and holds a digit
// in a column of figures (a quantity, money or a percent) is refused as
// well, naming that cell (figures_without_row()): a row whose naming cells
// moved. Other long records (a disclaimer that lost its quotes) are the
// reader's to pass over.
//
// "The header row's length" spans its cells up to the last one that names a
// column and its trailing empty ones: a trailing comma after the header
// names none. Shorter records are judged by short_records.h.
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

class LongRecords {
 public:
  // `headers` is the file's header row and must outlive the object; `path`
  // names the file in the refusals.
  LongRecords(ExportKind export_kind, const std::vector<std::string>& headers, const std::string& path);

  // True when `record` has more cells than the header row.
  bool is_long(const CsvRecord& record) const { return record.fields.size() > headers_.size(); }

  // Judges the next record of the file, of any length, which `names_row` or
  // not. A failure is the file's refusal, which may name a long record read
  // before this one.
  error::CoreResult<void> judge(const CsvRecord& record, bool names_row);

  // The refusal of `record`, which names no row, when it holds a figure;
  // for a reader that refuses such records at any length.
  error::CoreResult<void> refuse_figures(const CsvRecord& record) const;

 private:
  // The refusal of a long record that names a row.
  error::CoreError added_cell(const CsvRecord& record) const;

  const std::vector<std::string>& headers_;
  const std::string& path_;
  std::vector<ColumnKind> kinds_;  // one per header
  std::size_t width_ = 0;          // header cells up to the last that names a column
  bool at_length_ = false;         // a record naming a row stood at the header row's length
  // The refusal of the first long record read as ending in commas, should
  // the file turn out to hold a record naming a row without them.
  std::optional<error::CoreError> padded_;
};

}  // namespace portfolio_core::csv_import
