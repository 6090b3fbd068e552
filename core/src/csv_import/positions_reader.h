// The brokerage's positions CSV export, one file per account: a header row,
// then one row per position mixed with lines that are not positions
// (disclaimers, separator rows, totals). The reader turns one or more files
// into one flat list of position rows, every cell kept as trimmed text.
//
// The money cells ("Current Value", "Cost Basis Total", "Last Price",
// "Total Gain/Loss Dollar") and "Quantity" read by the brokerage's number
// rule (read_position_number). An accepted row with such a cell that holds a
// digit and does not read ("1.000,00", "-500,00": a spreadsheet's European
// re-save) fails the file (refusals.h cell_does_not_read()): read otherwise,
// it would import a wrong sum of money. "Total Gain/Loss Percent" is the
// import's own to read. A row whose Quantity, Last Price and Current Value
// all read fails the file when Quantity x Last Price and Current Value are
// about 1,000 or 100,000 times apart (row_agreement.h: a spreadsheet that
// took "12.345" shares for 12345; refusals.h cells_disagree()), and when the
// price is 0 beside a quantity and a value that are not (a sub-cent price a
// spreadsheet rounded; zero_price()); a row without a price (a money-market
// line) is not checked.
//
// A file whose header row (its first record) lacks "Account Name",
// "Symbol", "Quantity" or "Current Value" cannot be read: with none of them
// it is no positions export, "<path>: no "Symbol" column; this is not a
// positions export" (an empty file, text above the header row), or one
// saved with ";" or tabs between its cells, which the refusal names
// (separated_otherwise()); with some, the refusal names each missing column
// (missing_columns()).
//
// Columns are matched by header in any order, as the export's layouts name
// them (CsvReader::matching_column: "Account name" reads as "Account Name",
// an exact match winning); other columns are ignored. A record names a
// position when it has an account name, a symbol that does not begin with
// "---" and a Quantity or Current Value with a digit in it. A record
// shorter than the header row is read as trimmed (its missing cells empty),
// refused, or passed over as short_records.h says; one longer than it is
// read with its extra empty cells dropped (a trailing comma on every line),
// refused (a cell copied next to itself, one that lost its quotes), or
// passed over as long_records.h says. A record of the header row's length
// is read as it stands. Rows
// without symbol or account name and rows whose symbol begins with "---" are
// dropped silently. A record that is not UTF-8 text or holds a NUL byte, the
// header row included, fails the file with CoreError::Csv "<path>: line <n>
// is not UTF-8 text; save the file as UTF-8 or download it again" or
// "<path>: line <n> holds a NUL byte". A row that cannot be mapped (a known
// header twice) is skipped with a warning on stderr, and so is a row equal
// to the header row (two downloads joined into one file). A file that begins
// with a UTF-16 byte-order mark fails with CoreError::Csv "<path>: the file
// is UTF-16 text; save the file as UTF-8 or download it again". A byte-order
// mark at the start of a cell is removed. Every refusal is CoreError::Csv.
//
// Stateless and synchronous; never touches the database.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "error/core_error.h"

namespace portfolio_core::csv_import::fidelity_csv {

// The header texts the reader binds to.
inline constexpr const char* kAccountName = "Account Name";
inline constexpr const char* kSymbol = "Symbol";
inline constexpr const char* kDescription = "Description";
inline constexpr const char* kQuantity = "Quantity";
inline constexpr const char* kCurrentValue = "Current Value";
inline constexpr const char* kCostBasisTotal = "Cost Basis Total";
inline constexpr const char* kLastPrice = "Last Price";
inline constexpr const char* kTotalGainLossDollar = "Total Gain/Loss Dollar";
inline constexpr const char* kTotalGainLossPercent = "Total Gain/Loss Percent";
// Not one of the position's fields: it tells the accounts of two files apart.
inline constexpr const char* kAccountNumber = "Account Number";

// One position row; every field trimmed text ("" for the optional columns a
// file lacks).
struct FidelityRow {
  std::string account_name;
  std::string symbol;
  std::string description;
  std::string quantity;
  std::string current_value;
  std::string cost_basis_total;
  std::string last_price;
  std::string total_gain_loss_dollar;
  std::string total_gain_loss_percent;
  std::string account_number;  // "" where the file has no "Account Number" column
};

// A money or "Quantity" cell of a position row (number_cell.h), trimmed: a
// value; none for a cell without a digit ("", "--", "n/a"); or unreadable,
// for a cell that holds a digit and no usable value ("1.000,00", "1e400").
struct PositionNumber {
  std::optional<double> value;
  bool unreadable = false;
};
PositionNumber read_position_number(std::string_view cell);

// The accepted rows of one file, in file order (possibly none).
// CoreError::Io when the file cannot be opened or is not a regular file,
// CoreError::Csv when it, its header row or one of its records cannot be
// read.
error::CoreResult<std::vector<FidelityRow>> read_csv_file(const std::string& path);

// As read_csv_file, but hands each accepted row to `visit` as it is read
// instead of keeping them: the same rows, warnings and errors. A file that
// fails to open fails before any row is visited. True when the file has an
// "Account Number" column.
error::CoreResult<bool> for_each_csv_row(const std::string& path,
                                         const std::function<void(FidelityRow&&)>& visit);

// The rows of every file, in the given order. The first failing file ends the
// call (no rows are returned); an empty list of paths is
// CoreError::MissingCsvFiles, and files that name the columns and hold no
// position are refused (refusals.h no_positions(), naming the first).
error::CoreResult<std::vector<FidelityRow>> read_csv_files(const std::vector<std::string>& paths);

}  // namespace portfolio_core::csv_import::fidelity_csv
