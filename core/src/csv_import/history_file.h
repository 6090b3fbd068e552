// The brokerage's account-history export, History_for_Account_<id>.csv (or
// a multi-account download such as Accounts_History.csv): how the account id
// comes from the file name, how its dates and number cells read, and how its
// rows are read. Shared by the trade reader (transaction_parser.h) and the
// cash-flow reader (activity_parser.h).
//
// Reading rules of a history file: the History profile of CsvReader (headers
// and fields trimmed, empty lines skipped). The header row is the first
// record holding a "Run Date" header; the lines above it (an account's type,
// blank lines) are passed over. A file without one is no account history and
// is refused, naming a save with ";" or tabs between its cells as such
// (refusals.h separated_otherwise()). A header row without "Action",
// "Symbol", "Quantity", "Price ($)", "Amount ($)" or "Settlement Date" is
// refused naming each missing column (missing_columns()); "Cash Balance ($)"
// may be missing. A record whose length differs from the header row's is
// passed over unless its "Run Date" reads as a date or it holds figures:
// such a record shorter than the header row is read as trimmed (its missing
// cells empty), refused or passed over as short_records.h says (a deposit's
// empty Settlement Date dropped by a writer that trims reads), and one
// longer than it is read with its extra empty cells dropped (a trailing
// comma on every line), refused or passed over as long_records.h says. A
// record of the header row's length whose "Run Date" is empty or no date
// fails the call when it holds a digit in a column of figures (refusals.h
// figures_without_row(): its Run Date moved), once its cells read as a row's
// would; a footer without figures is passed over. From the header row on, a
// record that is not UTF-8 text, or holds a NUL byte, fails the call: a
// history read without some of its rows would store a wrong account.
// Headers are matched as CsvReader::matching_column() does, so the layouts
// with and without " ($)" and in other letter cases all read. When one of
// the known headers occurs twice, no row of the file can be bound and every
// row is passed over. A missing optional header gives that field an empty
// text.
//
// Accounts:
//   - a file with an "Account Number" column (the multi-account download)
//     names each row's account in that cell; a row whose cell is not ASCII
//     letters and digits is passed over;
//   - a file with an "Account" column and no "Account Number" column (the
//     older multi-account layouts) names each row's account as the last word
//     of its "Account" cell ("MY TACTICAL (taxable) X00000000"), which must be
//     ASCII letters and digits with at least one digit, or the row is passed
//     over;
//   - in both, the file name is neither used nor checked. Any other file
//     belongs to the account its name gives (extract_account_id).
// In every layout without "Description" and "Type" (the older multi-account
// layouts, the 2023 per-account file), "Security Description" and "Security
// Type" read as those two.
//
// Pure functions; they open only the paths they are given.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "csv_import/number_cell.h"
#include "error/core_error.h"

namespace portfolio_core::csv_import::transaction_parser {

// One data row of a history export. The views point into the reader's
// record and are valid only during the call that receives the row.
struct TransactionRow {
  std::string_view run_date;          // "Run Date"
  std::string_view action;            // "Action"
  std::string_view symbol;            // "Symbol"
  std::string_view description;       // "Description"
  std::string_view type;              // "Type"
  std::string_view price;             // "Price ($)"
  std::string_view quantity;          // "Quantity"
  std::string_view commission;        // "Commission ($)"
  std::string_view fees;              // "Fees ($)"
  std::string_view accrued_interest;  // "Accrued Interest ($)"
  std::string_view amount;            // "Amount ($)"
  std::string_view cash_balance;      // "Cash Balance ($)"
  std::string_view settlement_date;   // "Settlement Date"
  std::string_view account_number;    // "Account Number" (multi-account download only)
  // Whether the file has a "Cash Balance ($)" column at all; the
  // multi-account download has none.
  bool balance_column = true;
};

// The account id of a history file, from its name alone: the text after the
// last "_" of the file stem, once one copy suffix " (N)" is removed; it must
// be ASCII letters and digits. Fails with CoreError::Io "Filename '<stem>'
// does not match expected pattern 'History_for_Account_<id>.csv'", or
// "Invalid filename format" for a path without a UTF-8 stem.
error::CoreResult<std::string> extract_account_id(const std::string& path);

// A history date into year-month-day. Read are the brokerage's own forms,
// month/day/year with slashes ("1/5/2024" gives "2024-01-05") or, in a text
// without "/", month-day-year with hyphens ("05-05-2025"), where month and
// day are unsigned 32-bit numbers (an optional "+", digits only) and the
// year four digits; the forms a spreadsheet writes when it saves the file
// again, month/day/yy ("2/15/28" gives "2028-02-15": the year is 20yy) and
// year-month-day ("2028-02-15", read as it stands). The date must name a
// calendar day: month 13, 30 February or 29 February of a common year do not
// convert. Fails with CoreError::Io "Invalid date format", "Invalid month"
// or "Invalid day".
error::CoreResult<std::string> parse_fidelity_date(std::string_view text);

// How a history date cell reads (CellState, number_cell.h): empty, "--"
// (no value), a date, or text that should be a date and is not.
struct DateCell {
  CellState state = CellState::Empty;
  std::string date;  // year-month-day, for CellState::Value
};
DateCell read_date_cell(std::string_view cell);

// The cells whose text, when it does not read, fails the import.
enum class HistoryCell { RunDate, SettlementDate, Price, Quantity, Amount, Commission, Fees };

// Why a row fails the import: the first cell, in HistoryCell order, whose
// unreadable text the trade reader (judge_trade) or the cash-flow reader
// (judge_flow) cannot do without, or cannot trust the row with; or, for a
// trade whose cells all read, its Quantity, Price and Amount that do not
// agree.
struct RowFault {
  enum class Kind { Unreadable, Disagreement };
  Kind kind = Kind::Unreadable;
  HistoryCell cell = HistoryCell::RunDate;  // the cell that does not read, for Kind::Unreadable
  std::string_view apart_by = {};           // the factor, as the refusal writes it, for Kind::Disagreement
};

// The fault of `row`; none when the row is stored, or passed over whatever
// its cells hold.
std::optional<RowFault> row_fault(const TransactionRow& row);

// What a visit receives: the row, and the account it belongs to.
using HistoryRowVisit = std::function<void(const TransactionRow&, const std::string& account_id)>;

// Opens `path` and calls `visit` for every row that can be read, in file
// order, with its account. Returns the account id of the file's name when the
// rows belong to it, none when they name their own accounts. Fails with
// CoreError::Io when the rows would belong to the name's account and the name
// gives none (extract_account_id; a file that cannot be opened, or has no
// readable header row, is judged by its name first), or when the file cannot
// be had: not a regular file ("Not a regular file: <path>"), or its opening
// or reading fails (the system's text). Fails with CoreError::Csv "<path>: no
// "Run Date" column; this is not an account-history export" when no record
// holds that header (an empty file included; a save with another separator
// is named as such), and with the CsvReader's
// unreadable_text() error for a record, from the header row on, that is not
// UTF-8 text. A row with a cell that does not read and that the trade
// reader or the cash-flow reader cannot pass over (row_fault) fails the call
// with refusals.h's cell_does_not_read() ("is not a date" or "is not a
// number"), the column named by the file's header; a trade whose cells
// disagree, with cells_disagree(); a file whose columns or records are
// refused, as the reading rules above say (all CoreError::Csv). Rows
// visited before a failure have been visited.
error::CoreResult<std::optional<std::string>> for_each_history_row(const std::string& path,
                                                                   const HistoryRowVisit& visit);

// As above; once the file is open, and before any row, `expect` is told at
// least how many rows can follow, so that the caller can size what it keeps.
error::CoreResult<std::optional<std::string>> for_each_history_row(
    const std::string& path, const std::function<void(std::size_t)>& expect, const HistoryRowVisit& visit);

}  // namespace portfolio_core::csv_import::transaction_parser
