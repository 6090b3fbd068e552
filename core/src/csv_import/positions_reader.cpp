#include "csv_import/positions_reader.h"

#include <algorithm>
#include <array>
#include <iostream>
#include <string_view>

#include "csv_import/csv_reader.h"
#include "csv_import/long_records.h"
#include "csv_import/number_cell.h"
#include "csv_import/refusals.h"
#include "csv_import/row_agreement.h"
#include "csv_import/short_records.h"
#include "util/text.h"

namespace portfolio_core::csv_import::fidelity_csv {

namespace {

// Where each of the nine fields is read from, in FidelityRow's field order.
struct Binding {
  const char* header;
  std::string FidelityRow::*field;
};

constexpr std::array<Binding, 10> kBindings{{
    {kAccountName, &FidelityRow::account_name},
    {kSymbol, &FidelityRow::symbol},
    {kDescription, &FidelityRow::description},
    {kQuantity, &FidelityRow::quantity},
    {kCurrentValue, &FidelityRow::current_value},
    {kCostBasisTotal, &FidelityRow::cost_basis_total},
    {kLastPrice, &FidelityRow::last_price},
    {kTotalGainLossDollar, &FidelityRow::total_gain_loss_dollar},
    {kTotalGainLossPercent, &FidelityRow::total_gain_loss_percent},
    {kAccountNumber, &FidelityRow::account_number},
}};
constexpr std::size_t kAccountNumberBinding = 9;
constexpr std::size_t kQuantityBinding = 3;
constexpr std::size_t kCurrentValueBinding = 4;
constexpr std::size_t kLastPriceBinding = 6;
// The cells read as numbers, in the order a row's first bad one is named.
constexpr std::array<std::size_t, 5> kNumberBindings{3, 4, 5, 6, 7};

std::string quoted(const std::string& path) { return "\"" + path + "\""; }

// A record that names a position: an account, a symbol that is no separator
// line, and a quantity or a value with a digit in it. A line that names none
// (a disclaimer, "Date downloaded ...") is no position, whatever its length.
bool names_a_position(const FidelityRow& row) {
  return !row.account_name.empty() && !row.symbol.empty() && row.symbol.rfind("---", 0) != 0 &&
         (util::holds_digit(row.quantity) || util::holds_digit(row.current_value));
}

// The columns without which no position can be read.
constexpr std::array<const char*, 4> kRequired{kAccountName, kSymbol, kQuantity, kCurrentValue};

// The refusal of a file whose header row lacks a column of kRequired: with
// none of them, the file is no positions export (an empty file), or one saved
// with ";" or tabs between its cells; with some, the others were deleted,
// unless it is an account-history export (it has "Symbol" and "Quantity" too).
std::optional<error::CoreError> missing_columns_of(const std::string& path, const CsvReader& reader) {
  std::vector<std::string_view> missing;
  for (const char* header : kRequired) {
    if (reader.matching_column(header).state == Column::State::Missing) missing.push_back(header);
  }
  if (missing.empty()) return std::nullopt;
  if (reader.matching_column("Run Date").state != Column::State::Missing)
    return not_the_export(path, missing.front(), "a positions export");
  if (missing.size() < kRequired.size()) return missing_columns(path, missing, "positions export");
  if (const char separator = other_separator(reader.headers(), kSymbol))
    return separated_otherwise(path, kSymbol, separator);
  return not_the_export(path, kSymbol, "a positions export");
}

}  // namespace

PositionNumber read_position_number(std::string_view cell) {
  cell = util::trim(cell);
  const NumberCell read = read_number_cell(cell);
  if (read.state == CellState::Value) return {read.value, false};
  return {std::nullopt, util::holds_digit(cell)};
}

error::CoreResult<std::vector<FidelityRow>> read_csv_file(const std::string& path) {
  std::vector<FidelityRow> rows;
  WENDLE_TRY(for_each_csv_row(path, [&rows](FidelityRow&& row) { rows.push_back(std::move(row)); }));
  return rows;
}

error::CoreResult<bool> for_each_csv_row(const std::string& path,
                                         const std::function<void(FidelityRow&&)>& visit) {
  WENDLE_TRY_ASSIGN(CsvReader reader,
                    CsvReader::open(path, CsvProfile::Positions, UnreadableText::FailsTheFile));

  if (auto missing = missing_columns_of(path, reader)) return fail(std::move(*missing));

  std::array<Column, kBindings.size()> columns;
  // A known header that occurs twice makes every row of the file unmappable.
  const char* duplicate = nullptr;
  for (size_t i = 0; i < kBindings.size(); ++i) {
    columns[i] = reader.matching_column(kBindings[i].header);
    // The account number only tells files apart; twice, it is read as missing.
    if (i == kAccountNumberBinding) continue;
    if (columns[i].state == Column::State::Duplicate && duplicate == nullptr) duplicate = kBindings[i].header;
  }
  const size_t header_count = reader.headers().size();
  ShortRecords short_records(ExportKind::Positions, reader.headers(), path);
  LongRecords long_records(ExportKind::Positions, reader.headers(), path);

  CsvRecord record;
  for (;;) {
    auto next = reader.next(record);
    // A record that is not text fails the file: its positions would
    // otherwise vanish from holdings that the import replaces whole.
    if (!next) return fail(error::CoreError(std::move(next).error()));
    if (!*next) break;
    if (record.fields == reader.headers()) {
      std::cerr << "Warning: " << quoted(path) << " repeats its header row at line " << record.line
                << "; the row is passed over\n";
      continue;
    }
    if (duplicate != nullptr) {
      if (record.fields.size() < header_count) continue;
      std::cerr << "Warning: failed to parse valid-looking row in " << quoted(path) << ": duplicate field `"
                << duplicate << "` in the header row (record " << record.number << ", line " << record.line
                << ")\n";
      continue;
    }
    FidelityRow row;
    for (size_t i = 0; i < kBindings.size(); ++i)
      row.*(kBindings[i].field) = std::string(cell(record, columns[i]));
    const bool names_one = names_a_position(row);
    // A record longer or shorter than the header row is read, refused or
    // passed over as long_records.h and short_records.h say; a long one
    // that names no position and passes is passed over when its extra cells
    // are not all empty.
    WENDLE_TRY(long_records.judge(record, names_one));
    if (has_cells_beyond(record, header_count)) continue;
    WENDLE_TRY(short_records.judge(record, names_one));
    if (record.fields.size() < header_count && !names_one) continue;
    if (row.symbol.empty() || row.account_name.empty() || row.symbol.rfind("---", 0) == 0) continue;
    const auto named = [&](std::size_t i) {
      return NamedCell{row.*(kBindings[i].field), reader.headers()[columns[i].index]};
    };
    std::array<std::optional<double>, kBindings.size()> values;
    for (const std::size_t i : kNumberBindings) {
      const PositionNumber read = read_position_number(row.*(kBindings[i].field));
      if (read.unreadable) return fail(cell_does_not_read(path, record.line, named(i), "a number"));
      values[i] = read.value;
    }
    const auto& quantity = values[kQuantityBinding];
    const auto& price = values[kLastPriceBinding];
    const auto& value = values[kCurrentValueBinding];
    if (quantity && price && value) {
      if (const auto factor = spreadsheet_factor(*quantity * *price, *value))
        return fail(cells_disagree(path, record.line, named(kQuantityBinding), named(kLastPriceBinding),
                                   named(kCurrentValueBinding), *factor));
      if (zero_price_beside_value(*quantity, *price, *value))
        return fail(zero_price(path, record.line, named(kLastPriceBinding), named(kQuantityBinding),
                               named(kCurrentValueBinding)));
    }
    visit(std::move(row));
  }
  return columns[kAccountNumberBinding].found();
}

error::CoreResult<std::vector<FidelityRow>> read_csv_files(const std::vector<std::string>& paths) {
  std::vector<FidelityRow> all;
  for (const std::string& path : paths) {
    WENDLE_TRY_ASSIGN(std::vector<FidelityRow> rows, read_csv_file(path));
    for (FidelityRow& row : rows) all.push_back(std::move(row));
  }
  if (paths.empty()) return fail(error::CoreError::missing_csv_files());
  if (all.empty()) return fail(no_positions(paths.front()));
  return all;
}

}  // namespace portfolio_core::csv_import::fidelity_csv
