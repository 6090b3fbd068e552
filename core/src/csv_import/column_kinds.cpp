/*
 * Sorts export columns into kinds by their folded header and tells whether a cell reads as its
 * column's kind. Each lookup walks a small fixed table, and a name found in none of them is text.
 * column_kinds maps a header row once, so first_figure can find the first cell that holds a digit
 * in a figure column. header_width ignores trailing empty headers.
 */
#include "csv_import/column_kinds.h"

#include <array>
#include <string>
#include <utility>

#include "csv_import/csv_reader.h"
#include "csv_import/history_file.h"
#include "csv_import/number_cell.h"
#include "util/text.h"

namespace portfolio_core::csv_import {
namespace {

using Entry = std::pair<std::string_view, ColumnKind>;

// The columns of the positions layouts (per account, with and without
// "Account Number", in title and sentence case, with and without " ($)"),
// folded; the rest are text.
constexpr std::array<Entry, 11> kPositions{{
    {"quantity", ColumnKind::Quantity},
    {"last price", ColumnKind::Money},
    {"last price change", ColumnKind::Money},
    {"current value", ColumnKind::Money},
    {"today's gain/loss dollar", ColumnKind::Money},
    {"today's gain/loss percent", ColumnKind::Percent},
    {"total gain/loss dollar", ColumnKind::Money},
    {"total gain/loss percent", ColumnKind::Percent},
    {"percent of account", ColumnKind::Percent},
    {"cost basis total", ColumnKind::Money},
    {"average cost basis", ColumnKind::Money},
}};

// The columns of the history layouts (per account, the multi-account
// download, the older "Account" layouts, the 2023 and 2025 per-account
// files), folded; the rest are text.
constexpr std::array<Entry, 11> kHistory{{
    {"run date", ColumnKind::Date},
    {"settlement date", ColumnKind::Date},
    {"quantity", ColumnKind::Quantity},
    {"exchange quantity", ColumnKind::Quantity},
    {"exchange rate", ColumnKind::Quantity},
    {"price", ColumnKind::Money},
    {"commission", ColumnKind::Charge},
    {"fees", ColumnKind::Charge},
    {"accrued interest", ColumnKind::Money},
    {"amount", ColumnKind::Money},
    {"cash balance", ColumnKind::Balance},
}};

// Only a Value state counts, so an empty cell or any other state is false.
bool is_number(std::string_view cell) { return read_number_cell(cell).state == CellState::Value; }

}  // namespace

ColumnKind column_kind(ExportKind export_kind, std::string_view header) {
  const std::string folded = fold_header(header);
  const auto look_up = [&folded](const auto& table) {
    for (const auto& [name, kind] : table) {
      // Table names are already folded, so "Quantity ($)" matches "quantity"; "Symbol" falls
      // through to Text.
      if (name == folded) return kind;
    }
    return ColumnKind::Text;
  };
  return export_kind == ExportKind::Positions ? look_up(kPositions) : look_up(kHistory);
}

bool reads_as(ColumnKind kind, std::string_view cell) {
  switch (kind) {
    case ColumnKind::Text:
      return true;
    case ColumnKind::Quantity:
      return is_number(cell);
    case ColumnKind::Money:
      // The dash placeholder "--" passes only as an exact, untrimmed match.
      return cell == "--" || is_number(cell);
    case ColumnKind::Charge:
      return read_charge_cell(cell).state == CellState::Value;
    case ColumnKind::Balance:
      // "Processing" is matched exactly, letter case included.
      return cell == "Processing" || cell == "--" || is_number(cell);
    case ColumnKind::Percent:
      if (cell == "--") return true;
      // Only one trailing "%" is removed: "+7.14%" is read as "+7.14", while "5%%" still ends in
      // "%" when it is read.
      if (!cell.empty() && cell.back() == '%') cell.remove_suffix(1);
      return is_number(cell);
    case ColumnKind::Date:
      return cell == "--" || transaction_parser::read_date_cell(cell).state == CellState::Value;
  }
  // Reached only for a value outside the enum's named kinds.
  return false;
}

// Charge and Balance count as figures too, besides quantity, money and percent.
bool holds_figures(ColumnKind kind) { return kind != ColumnKind::Text && kind != ColumnKind::Date; }

std::vector<ColumnKind> column_kinds(ExportKind export_kind, const std::vector<std::string>& headers) {
  std::vector<ColumnKind> kinds;
  kinds.reserve(headers.size());
  for (const std::string& header : headers) kinds.push_back(column_kind(export_kind, header));
  return kinds;
}

std::optional<std::size_t> first_figure(const std::vector<ColumnKind>& kinds,
                                        const std::vector<std::string>& cells) {
  // A cell with no matching kind is never looked at.
  for (std::size_t i = 0; i < cells.size() && i < kinds.size(); ++i) {
    // With kinds [Text, Quantity] and cells ["ABC 2", "10"], the digit in the Text cell is skipped
    // and the result is 1.
    if (holds_figures(kinds[i]) && util::holds_digit(cells[i])) return i;
  }
  return std::nullopt;
}

std::size_t header_width(const std::vector<std::string>& headers) {
  std::size_t width = 0;
  for (std::size_t i = 0; i < headers.size(); ++i) {
    // ["a", "", "b", ""] gives 3; a row of only empty headers gives 0.
    if (!headers[i].empty()) width = i + 1;
  }
  return width;
}

}  // namespace portfolio_core::csv_import
