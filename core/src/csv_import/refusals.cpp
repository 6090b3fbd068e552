/*
 * Builds each refusal's message from the file path, the line and the cells involved, and wraps it
 * as CoreError::csv. The row and column refusals go through with_hint, which appends one of
 * refusals.h's hint sentences. not_the_export, separated_otherwise and no_positions build their
 * error directly, with no hint. other_separator stands apart: it rejoins a header row and searches
 * its pieces to tell whether the file was split on the wrong separator.
 */
#include "csv_import/refusals.h"

#include "csv_import/csv_reader.h"
#include "util/text.h"

namespace portfolio_core::csv_import {
namespace {

using error::CoreError;

// Renders a cell as "<text>" in "<column>", the form every cell-naming refusal shares; quotes
// inside the text or the column are not escaped and appear as written.
std::string quoted_in(const NamedCell& cell) {
  return "\"" + std::string(cell.text) + "\" in \"" + std::string(cell.column) + "\"";
}

// Callers append either ": ..." or " has ..." straight after this prefix, so it ends without
// punctuation.
std::string at_line(const std::string& path, std::size_t line) {
  return path + ": line " + std::to_string(line);
}

// The ". " is added here, so callers pass their text without a closing period: "x is not a number"
// becomes "x is not a number. If a spreadsheet opened ...".
CoreError with_hint(std::string text, std::string_view hint) {
  text += ". ";
  text += hint;
  return CoreError::csv(std::move(text));
}

std::string cell_counts(std::size_t cells, std::size_t header_cells) {
  return " has " + std::to_string(cells) + " cells, but the header row has " + std::to_string(header_cells);
}

// A header as a save with another separator holds it: trimmed, without the
// quotes the tokenizer left around it.
std::string_view unquoted(std::string_view part) {
  part = util::trim(part);
  // Only a pair of quotes at both ends is stripped; a lone or inner quote stays, and a single '"'
  // is kept because the size must be at least 2.
  if (part.size() >= 2 && part.front() == '"' && part.back() == '"') part = part.substr(1, part.size() - 2);
  return part;
}

}  // namespace

CoreError cell_does_not_read(const std::string& path, std::size_t line, const NamedCell& cell,
                             std::string_view what) {
  return with_hint(at_line(path, line) + ": " + quoted_in(cell) + " is not " + std::string(what),
                   kResavedHint);
}

CoreError cells_disagree(const std::string& path, std::size_t line, const NamedCell& quantity,
                         const NamedCell& price, const NamedCell& value, std::string_view factor) {
  return with_hint(at_line(path, line) + ": " + quoted_in(quantity) + ", " + quoted_in(price) + " and " +
                       quoted_in(value) + " do not agree (about " + std::string(factor) + " times apart)",
                   kResavedHint);
}

CoreError zero_price(const std::string& path, std::size_t line, const NamedCell& price,
                     const NamedCell& quantity, const NamedCell& value) {
  return with_hint(at_line(path, line) + ": " + quoted_in(price) + " is 0 beside " + quoted_in(quantity) +
                       " and " + quoted_in(value),
                   kResavedHint);
}

CoreError added_inner_cell(const std::string& path, std::size_t line, std::size_t cells,
                           std::size_t header_cells, const NamedCell& cell, bool misplaced) {
  std::string text = at_line(path, line) + cell_counts(cells, header_cells) + ", and ";
  // For misplaced, the cell named is the one that does not fit its column; otherwise it is the
  // last non-empty cell, and an empty column means it lies past the header row's columns.
  if (misplaced) {
    text += "\"" + std::string(cell.text) + "\" does not belong in \"" + std::string(cell.column) + "\"";
  } else {
    text += "its last cell \"" + std::string(cell.text) + "\" lands ";
    text += cell.column.empty() ? std::string("beyond the last column")
                                : "in \"" + std::string(cell.column) + "\"";
  }
  return with_hint(text + ": a cell seems added inside the line", kEditedCellsHint);
}

CoreError lost_inner_cell(const std::string& path, std::size_t line, std::size_t cells,
                          std::size_t header_cells, const NamedCell& last) {
  std::string text = at_line(path, line) + cell_counts(cells, header_cells) + ", and its last cell ";
  // An empty last cell is described as empty rather than quoted as "".
  text += last.text.empty()
              ? std::string("is empty")
              : "\"" + std::string(last.text) + "\" does not belong in \"" + std::string(last.column) + "\"";
  return with_hint(text + ": a cell seems lost inside the line", kEditedCellsHint);
}

CoreError figures_without_row(const std::string& path, std::size_t line, const NamedCell& figure) {
  return with_hint(at_line(path, line) + " holds figures but names no row: " + quoted_in(figure),
                   kEditedCellsHint);
}

CoreError missing_columns(const std::string& path, const std::vector<std::string_view>& columns,
                          std::string_view export_name) {
  std::string text = path + ": no ";
  for (std::size_t i = 0; i < columns.size(); ++i) {
    // Names are joined by ", " with " or " before the last: three columns give no "A", "B" or "C"
    // column, one gives no "A" column.
    if (i > 0) text += i + 1 == columns.size() ? " or " : ", ";
    text += "\"" + std::string(columns[i]) + "\"";
  }
  return with_hint(text + " column; this " + std::string(export_name) + " cannot be read",
                   kDeletedColumnHint);
}

CoreError not_the_export(const std::string& path, std::string_view column, std::string_view an_export) {
  return CoreError::csv(path + ": no \"" + std::string(column) + "\" column; this is not " +
                        std::string(an_export));
}

CoreError separated_otherwise(const std::string& path, std::string_view column, char separator) {
  return CoreError::csv(path + ": no \"" + std::string(column) + "\" column; its cells are separated by " +
                        (separator == '\t' ? "tabs" : "';'") +
                        ": save it as comma-separated, or import the file as it was downloaded");
}

CoreError no_positions(const std::string& path) {
  return CoreError::csv(path + ": this positions export holds no position row; there is nothing to import");
}

// The cells are rejoined with "," so that a header the tokenizer split at a comma inside a ';'- or
// tab-separated line becomes whole again. ';' is tried before '\t', each only if it occurs in the
// line. Each piece between separators is trimmed, unquoted and folded, then compared with the
// folded header; for the single cell "Account Name;Symbol;Quantity" and header "Symbol", the
// second piece matches and ';' is returned.
char other_separator(const std::vector<std::string>& cells, std::string_view header) {
  std::string line;
  for (std::size_t i = 0; i < cells.size(); ++i) {
    if (i > 0) line.push_back(',');
    line += cells[i];
  }
  const std::string wanted = fold_header(header);
  for (const char separator : {';', '\t'}) {
    if (line.find(separator) == std::string::npos) continue;
    for (std::size_t start = 0;;) {
      const std::size_t end = line.find(separator, start);
      // When end is npos the substr runs to the end of the line, taking the last piece.
      const std::string_view part =
          std::string_view(line).substr(start, end == std::string::npos ? end : end - start);
      if (fold_header(unquoted(part)) == wanted) return separator;
      if (end == std::string::npos) break;
      start = end + 1;
    }
  }
  // 0 means neither separator occurs or no piece matches the header; callers test the result as a
  // truth value.
  return 0;
}

}  // namespace portfolio_core::csv_import
