// The brokerage's account-history export, History_for_Account_<id>.csv (or
// a multi-account download such as Accounts_History.csv): how the account id
// comes from the file name, how its dates and number cells read, and how its
// rows are read. Shared by the trade reader (transaction_parser.h) and the
// cash-flow reader (activity_parser.h).
//
// Reading rules of a history file: the History profile of CsvReader (headers
// and fields trimmed, empty lines skipped, records whose length differs from
// the header row passed over). The header row is the first record holding a
// "Run Date" header; the lines above it (an account's type, blank lines) are
// passed over. A file without one is no account history and is refused. From
// the header row on, a record that is not UTF-8 text, or holds a NUL byte,
// fails the call: a history read without some of its rows would store a
// wrong account. Headers are matched as CsvReader::matching_column() does, so
// the layouts with and without " ($)" and in other letter cases all read.
// When one of the known headers occurs twice, no row of the file can be
// bound and every row is passed over. A missing header gives that field an
// empty text.
//
// Accounts:
//   - a file with an "Account Number" column (the multi-account download)
//     names each row's account in that cell; a row whose cell is not ASCII
//     letters and digits is passed over;
//   - a file with an "Account" column and no "Account Number" column (the
//     older multi-account layouts) names each row's account as the last word
//     of its "Account" cell ("MY TACTICAL (taxable) X00000000"), which must be
//     ASCII letters and digits with at least one digit, or the row is passed
//     over; these layouts' "Security Description" and "Security Type" read as
//     "Description" and "Type";
//   - in both, the file name is neither used nor checked. Any other file
//     belongs to the account its name gives (extract_account_id).
//
// Pure functions; they open only the paths they are given.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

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

// A brokerage date month/day/year into year-month-day: "1/5/2024" gives
// "2024-01-05". Month and day are unsigned 32-bit numbers (an optional "+",
// digits only) written with at least two digits; the year is kept as
// written; no range is checked. A text without "/" may use "-" instead when
// its year is four digits ("05-05-2025"); any other text with "-" is an
// invalid format. Fails with CoreError::Io "Invalid date format", "Invalid
// month" or "Invalid day".
error::CoreResult<std::string> parse_fidelity_date(std::string_view text);

// A number cell of a history file: the whole (already trimmed) text in the
// plain decimal grammar (util/decimal.h). Infinite and not-a-number values
// are no usable amounts and read as none, like any other unreadable cell.
std::optional<double> read_history_number(std::string_view cell);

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
// holds that header (an empty file included), and with the CsvReader's
// unreadable_text() error for a record, from the header row on, that is not
// UTF-8 text. Rows visited before a failure have been visited.
error::CoreResult<std::optional<std::string>> for_each_history_row(const std::string& path,
                                                                   const HistoryRowVisit& visit);

// As above; once the file is open, and before any row, `expect` is told at
// least how many rows can follow, so that the caller can size what it keeps.
error::CoreResult<std::optional<std::string>> for_each_history_row(
    const std::string& path, const std::function<void(std::size_t)>& expect, const HistoryRowVisit& visit);

}  // namespace portfolio_core::csv_import::transaction_parser
