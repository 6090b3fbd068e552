// What the cells of each column of the brokerage's exports hold, in every
// layout the positions and history readers accept: a quantity (a plain
// number), money (a number or "--"; a charge also a dash alone, the balance
// also "Processing"), a percent ("+7.14%", "--"), a date (a date or "--"),
// or text. A column no layout has is text. The kinds tell whether a cell
// stands in its own column, where a line's shape is in doubt (short_records.h).
//
// Stateless functions.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace portfolio_core::csv_import {

enum class ColumnKind { Text, Quantity, Money, Charge, Balance, Percent, Date };

// Whose layouts a header is looked up in.
enum class ExportKind { Positions, History };

// The kind of the column `header` names, matched as the readers match their
// columns (fold_header: trimmed, letter case and a trailing " ($)" ignored).
ColumnKind column_kind(ExportKind export_kind, std::string_view header);

// True when the trimmed, non-empty `cell` reads as the cells of a column of
// `kind` are read; any such cell reads as text.
bool reads_as(ColumnKind kind, std::string_view cell);

// True for the kinds whose cells are figures: a quantity, money, a percent.
bool holds_figures(ColumnKind kind);

// The kind of each column of the header row `headers`.
std::vector<ColumnKind> column_kinds(ExportKind export_kind, const std::vector<std::string>& headers);

// The index of the first of `cells` that stands in a column of figures
// (`kinds`, one per header) and holds a digit; none when no cell does. A
// cell beyond the header row's stands in no column.
std::optional<std::size_t> first_figure(const std::vector<ColumnKind>& kinds,
                                        const std::vector<std::string>& cells);

// The number of the header row's cells up to the last one that names a
// column: a trailing comma after the header names none.
std::size_t header_width(const std::vector<std::string>& headers);

}  // namespace portfolio_core::csv_import
