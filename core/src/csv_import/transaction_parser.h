// Trades from the brokerage's account-history exports. Every row that names
// a security and carries a non-zero quantity is one trade: a "BUY" when the
// quantity is positive, a "SELL" when it is negative; the row's "Action"
// plays no part. Rows that do not make a trade are passed over silently,
// except a row with a cell that does not read where the trade needs it, a
// date that does not read, or a Quantity, Price and Amount that contradict
// each other, which fails the call (judge_trade, history_file.h): a trade is
// stored as written or the import refused.
//
// A pure reader: it opens only the paths it is given, one after the other,
// and touches no database. File-level rules live in history_file.h.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "csv_import/history_file.h"
#include "error/core_error.h"

namespace portfolio_core::csv_import::transaction_parser {

// One trade; the field names are those of the `transactions` columns.
struct ParsedTransaction {
  std::string order_date;        // "Run Date" as year-month-day
  std::string settlement_date;   // "Settlement Date" as year-month-day
  std::string symbol;            // trimmed, upper-cased
  std::string description;       // may be empty
  std::string action_type;       // "BUY" or "SELL", from the sign of quantity
  std::string transaction_type;  // "Type"; may be empty
  std::string account_id;        // from the file name, or the row's "Account Number"
  double quantity = 0.0;         // signed, never 0
  double price = 0.0;
  double amount = 0.0;      // as written, sign included; 0 when empty
  double commission = 0.0;  // 0 when empty or a dash alone
  double fees = 0.0;        // 0 when empty or a dash alone
};

// The trade a history row makes, or none.
std::optional<ParsedTransaction> to_trade(const TransactionRow& row, const std::string& account_id);

// What the trade reader makes of a row: its trade; or the first cell, in
// HistoryCell order, that fails the import; or neither. A row with a Symbol
// and a Quantity fails on a Run Date or a Settlement Date that holds text
// and does not read, whatever else it holds ("--" and an empty cell are no
// date: the row is no trade). A row that would be a trade fails on a Price,
// Quantity or Amount that holds text and does not read ("--", nan and inf
// hold no value: the row is no trade), and on a Commission or Fees that does
// not read, where an empty cell and a dash alone ("-", "--", "$ -") are 0.
// A row whose cells all read fails when its Quantity x Price and its gross
// amount (from the signed Amount: -Amount less commission and fees for a
// buy, Amount plus them for a sell) are about 1,000 or 100,000 times apart
// (row_agreement.h).
struct TradeVerdict {
  std::optional<ParsedTransaction> trade;
  std::optional<HistoryCell> unreadable;
  // The factor by which Quantity, Price and Amount do not agree, as the
  // refusal writes it ("1,000").
  std::optional<std::string_view> apart_by = std::nullopt;
};
TradeVerdict judge_trade(const TransactionRow& row, const std::string& account_id);

// One (account id, trades) pair per path and account, in the order of the
// paths and, within a file, of the accounts' first rows; each list in row
// order. A file of one account gives its pair even without trades; pairs are
// never merged across files. The first unacceptable file name or file that
// cannot be opened or read (history_file.h) ends the call with its
// CoreError, and nothing is returned.
error::CoreResult<std::vector<std::pair<std::string, std::vector<ParsedTransaction>>>>
read_transaction_csv_files(const std::vector<std::string>& paths);

}  // namespace portfolio_core::csv_import::transaction_parser
