// What the cells of each column of the brokerage's exports hold, in every
// layout the positions and history readers accept: a quantity (a plain
// number), money (a number or "--"; a charge also a dash alone, the balance
// also "Processing"), a percent ("+7.14%", "--"), a date (a date or "--"),
// or text. A column no layout has is text. The kinds tell whether a cell
// stands in its own column, where a line's shape is in doubt (short_records.h).
//
// Stateless functions.
#pragma once

#include <string_view>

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

}  // namespace portfolio_core::csv_import
