// The check of a history row's cells that both history readers share
// (history_file.h): it asks each reader what it would make of the row, so
// that the two never disagree about which rows they store.
#include "csv_import/activity_parser.h"
#include "csv_import/history_file.h"
#include "csv_import/transaction_parser.h"

namespace portfolio_core::csv_import::transaction_parser {

std::optional<RowFault> row_fault(const TransactionRow& row) {
  // A row that names a security can only be a trade, one that does not only
  // a cash flow; the account plays no part in either verdict.
  static const std::string kNoAccount;
  std::optional<HistoryCell> unreadable;
  if (!row.symbol.empty()) {
    const TradeVerdict verdict = judge_trade(row, kNoAccount);
    if (verdict.apart_by)
      return RowFault{RowFault::Kind::Disagreement, HistoryCell::RunDate, *verdict.apart_by};
    unreadable = verdict.unreadable;
  } else {
    unreadable = activity_parser::judge_flow(row, kNoAccount).unreadable;
  }
  if (!unreadable) return std::nullopt;
  return RowFault{RowFault::Kind::Unreadable, *unreadable};
}

}  // namespace portfolio_core::csv_import::transaction_parser
