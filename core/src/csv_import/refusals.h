// The texts with which the positions and history readers refuse a file
// (CoreError::Csv), each naming the file and, for a row, its line. A refusal
// of a row or of the file's columns ends with one short sentence that tells
// the user what to do:
//   - a cell that does not read, figures that do not agree, a price of 0
//     beside a value: what a spreadsheet does to a file it opens and saves
//     (kResavedHint);
//   - a record longer or shorter than its place in the file, or figures in a
//     line that names no row: a cell added or removed by hand
//     (kEditedCellsHint);
//   - a column the reader needs and the file lacks (kDeletedColumnHint).
// A file saved with ";" or tabs between its cells is named as such.
//
// Stateless functions.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "error/core_error.h"

namespace portfolio_core::csv_import {

inline constexpr std::string_view kResavedHint =
    "If a spreadsheet opened and saved this file, import the file as it was downloaded.";
inline constexpr std::string_view kEditedCellsHint =
    "A cell may have been added or removed by hand: import the file as it was downloaded.";
inline constexpr std::string_view kDeletedColumnHint =
    "A column may have been deleted: import the file as it was downloaded.";

// One cell of a row as the errors name it: its text and the column the
// file's header row names it by.
struct NamedCell {
  std::string_view text;
  std::string_view column;
};

// "<path>: line <n>: "<cell>" in "<column>" is not <what>." and the
// re-save hint; `what` is "a number" or "a date".
error::CoreError cell_does_not_read(const std::string& path, std::size_t line, const NamedCell& cell,
                                    std::string_view what);

// "<path>: line <n>: "<q>" in "<quantity column>", "<p>" in "<price
// column>" and "<v>" in "<value column>" do not agree (about <factor> times
// apart)." and the re-save hint; `factor` is written as the message shows
// it ("1,000").
error::CoreError cells_disagree(const std::string& path, std::size_t line, const NamedCell& quantity,
                                const NamedCell& price, const NamedCell& value, std::string_view factor);

// "<path>: line <n>: "<p>" in "<price column>" is 0 beside "<q>" in
// "<quantity column>" and "<v>" in "<value column>"." and the re-save hint.
error::CoreError zero_price(const std::string& path, std::size_t line, const NamedCell& price,
                            const NamedCell& quantity, const NamedCell& value);

// "<path>: line <n> has <k> cells, but the header row has <m>, and "<text>"
// does not belong in "<column>": a cell seems added inside the line." and
// the edited-cells hint: a record whose cells beyond the header row's
// column would be read shifted. `cell` is the first cell that does not read
// as its column's cells do, for `misplaced`; otherwise the line's last cell
// that is not empty ("..., and its last cell "<text>" lands in "<column>":
// ..."; beyond the header row's columns, `column` empty: "... lands beyond
// the last column: ...").
error::CoreError added_inner_cell(const std::string& path, std::size_t line, std::size_t cells,
                                  std::size_t header_cells, const NamedCell& cell, bool misplaced);

// "<path>: line <n> has <k> cells, but the header row has <m>, and its last
// cell "<text>" does not belong in "<column>": a cell seems lost inside the
// line." (for an empty last cell: "..., and its last cell is empty: a cell
// seems lost inside the line.") and the edited-cells hint.
error::CoreError lost_inner_cell(const std::string& path, std::size_t line, std::size_t cells,
                                 std::size_t header_cells, const NamedCell& last);

// "<path>: line <n> holds figures but names no row: "<text>" in
// "<column>"." and the edited-cells hint; `figure` is the line's first
// figure.
error::CoreError figures_without_row(const std::string& path, std::size_t line, const NamedCell& figure);

// "<path>: no "<a>" column; this <export> cannot be read." and the
// deleted-column hint, each missing column named ("no "<a>", "<b>" or "<c>"
// column"); `export_name` is "positions export" or "account-history export".
error::CoreError missing_columns(const std::string& path, const std::vector<std::string_view>& columns,
                                 std::string_view export_name);

// "<path>: no "<column>" column; this is not <an export>" (`an_export` "a
// positions export", "an account-history export"): a file the reader
// cannot take for its export at all.
error::CoreError not_the_export(const std::string& path, std::string_view column, std::string_view an_export);

// "<path>: no "<column>" column; its cells are separated by ';': save it as
// comma-separated, or import the file as it was downloaded" (by tabs, for
// `separator` '\t').
error::CoreError separated_otherwise(const std::string& path, std::string_view column, char separator);

// "<path>: this positions export holds no position row; there is nothing
// to import": the files chosen for a positions import (the first named)
// name their columns and hold no position.
error::CoreError no_positions(const std::string& path);

// The separator other than "," (';' or '\t') between whose characters one
// of `cells` (a record as the tokenizer split it at ",") holds a header
// matching `header` once both are folded (fold_header); 0 when none does.
char other_separator(const std::vector<std::string>& cells, std::string_view header);

}  // namespace portfolio_core::csv_import
