// External cash flows from the brokerage's account-history exports: money
// moved in or out of an account by funds transfer, direct deposit or debit,
// wire or check. Each flow carries its direction, its status (posted, or
// still processing), the date that status chooses, and a fingerprint of its
// content, so that the same movement read from a later export is known again.
//
// Status: a flow is posted when its "Cash Balance ($)" cell is a number or
// "--" (no balance shown), and processing otherwise (an empty cell,
// "Processing"); in a layout without that column every flow is posted. A
// posted flow is dated by its settlement date when it holds one, otherwise
// by its run date; a processing flow by its run date. A flow's settlement
// date that is neither empty, "--" nor a date as the trade reader reads it
// fails the import, naming the cell, as a trade's does.
//
// A pure reader like the trade reader (transaction_parser.h), with the same
// file rules (history_file.h).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "csv_import/history_file.h"
#include "error/core_error.h"

namespace portfolio_core::csv_import::activity_parser {

struct ParsedCashFlow {
  std::string id;  // 16 lower-case hex digits (util::fingerprint)
  // The identifier the row gives with an empty Description: the form in
  // which earlier versions stored the flows of layouts whose description
  // they did not read. Equal to `id` when the description is empty.
  std::string id_without_description;
  std::string date;        // effective date, year-month-day
  std::string status;      // "posted" or "processing"
  std::string action;      // the row's "Action", trimmed, as written
  std::string account_id;  // from the file name, or the row's "Account Number"
  double amount = 0.0;     // as written, sign included
  uint8_t direction = 0;   // 0 = money into the account, 1 = money out of it
  bool posted = false;     // status == "posted"
};

// The direction of an action text (0 in, 1 out), or none when the text names
// no external cash movement. The action is matched upper-cased, with every
// run of white space (no-break spaces included) read as one space. The
// phrases for transfers, deposits and debits, wires and checks match
// anywhere in it; those for card spending, cash advances, early
// distributions, employer contributions and rollovers match as whole words.
// The out-phrases are looked for first. The participant's own retirement
// contributions and transfers between accounts are no flows.
std::optional<uint8_t> flow_direction(std::string_view action);

// The cash flow a history row makes, or none.
std::optional<ParsedCashFlow> to_cash_flow(const transaction_parser::TransactionRow& row,
                                           const std::string& account_id);

// What the cash-flow reader makes of a row: its flow; or, when the row would
// be a flow but for the text of its Settlement Date, its Amount cell, or of
// the Run Date that dates it, that does not read, the first such cell (the
// Run Date before the Settlement Date); or neither.
struct FlowVerdict {
  std::optional<ParsedCashFlow> flow;
  std::optional<transaction_parser::HistoryCell> unreadable;
};
FlowVerdict judge_flow(const transaction_parser::TransactionRow& row, const std::string& account_id);

// The flows of all files, in the order of the paths and of the rows. The
// first unacceptable file name or file that cannot be opened or read ends
// the call with its CoreError, and nothing is returned.
error::CoreResult<std::vector<ParsedCashFlow>> parse_activity_csv_files(
    const std::vector<std::string>& paths);

}  // namespace portfolio_core::csv_import::activity_parser
