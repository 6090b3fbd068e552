#include "csv_import/positions_reader.h"

#include <algorithm>
#include <array>
#include <iostream>
#include <string_view>

#include "csv_import/csv_reader.h"
#include "csv_import/number_cell.h"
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
// The cells read as numbers, in the order a row's first bad one is named.
constexpr std::array<std::size_t, 5> kNumberBindings{3, 4, 5, 6, 7};

std::string quoted(const std::string& path) { return "\"" + path + "\""; }

}  // namespace

PositionNumber read_position_number(std::string_view cell) {
  cell = util::trim(cell);
  const NumberCell read = read_number_cell(cell);
  if (read.state == CellState::Value) return {read.value, false};
  return {std::nullopt, std::any_of(cell.begin(), cell.end(), util::is_ascii_digit)};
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
    if (record.fields.size() < header_count) continue;
    if (duplicate != nullptr) {
      std::cerr << "Warning: failed to parse valid-looking row in " << quoted(path) << ": duplicate field `"
                << duplicate << "` in the header row (record " << record.number << ", line " << record.line
                << ")\n";
      continue;
    }
    FidelityRow row;
    for (size_t i = 0; i < kBindings.size(); ++i)
      row.*(kBindings[i].field) = std::string(cell(record, columns[i]));
    if (row.symbol.empty() || row.account_name.empty() || row.symbol.rfind("---", 0) == 0) continue;
    for (const std::size_t i : kNumberBindings) {
      const std::string& text = row.*(kBindings[i].field);
      if (read_position_number(text).unreadable)
        return fail(
            cell_does_not_read(path, record.line, text, reader.headers()[columns[i].index], "a number"));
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
  if (all.empty()) return fail(error::CoreError::missing_csv_files());
  return all;
}

}  // namespace portfolio_core::csv_import::fidelity_csv
