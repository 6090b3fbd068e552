// The brokerage's account-history export, History_for_Account_<id>.csv: how
// the account id comes from the file name, how its dates and number cells
// read, and how its rows are read. Shared by the trade reader
// (transaction_parser.h) and the cash-flow reader (activity_parser.h).
//
// Reading rules of a history file: the History profile of CsvReader (headers
// and fields trimmed, empty lines skipped, records that are not UTF-8 or
// whose length differs from the header row passed over). When one of the 13
// known headers occurs twice, no row of the file can be bound and every row
// is passed over. A missing header gives that field an empty text.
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
// written; no range is checked. Fails with CoreError::Io "Invalid date
// format", "Invalid month" or "Invalid day".
error::CoreResult<std::string> parse_fidelity_date(std::string_view text);

// A number cell of a history file: the whole (already trimmed) text in the
// plain decimal grammar (util/decimal.h). Infinite and not-a-number values
// are no usable amounts and read as none, like any other unreadable cell.
std::optional<double> read_history_number(std::string_view cell);

// Opens `path` and calls `visit` for every row that can be read, in file
// order. Only a file that cannot be had fails: one that is not a regular file
// ("Not a regular file: <path>"), or whose opening or reading fails (the
// system's text), all CoreError::Io; a file whose header row cannot be read
// has no readable rows.
error::CoreResult<void> for_each_history_row(const std::string& path,
                                             const std::function<void(const TransactionRow&)>& visit);

// As above; once the file is open, and before any row, `expect` is told at
// least how many rows can follow, so that the caller can size what it keeps.
error::CoreResult<void> for_each_history_row(const std::string& path,
                                             const std::function<void(std::size_t)>& expect,
                                             const std::function<void(const TransactionRow&)>& visit);

}  // namespace portfolio_core::csv_import::transaction_parser
