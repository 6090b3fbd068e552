#include "csv_import/transaction_parser.h"

#include "csv_import/row_agreement.h"
#include "util/text.h"

namespace portfolio_core::csv_import::transaction_parser {

TradeVerdict judge_trade(const TransactionRow& row, const std::string& account_id) {
  if (row.symbol.empty() || row.quantity.empty()) return {};
  // A date that does not read puts every date of the file in doubt (a
  // spreadsheet that writes 2026/12/08 may have turned 8 December into
  // 2026/08/12 before): the row fails the import, whatever else it holds.
  DateCell order_date = read_date_cell(row.run_date);
  if (order_date.state == CellState::Unreadable) return {std::nullopt, HistoryCell::RunDate};
  DateCell settlement_date = read_date_cell(row.settlement_date);
  if (settlement_date.state == CellState::Unreadable) return {std::nullopt, HistoryCell::SettlementDate};
  // Without both dates ("" or "--") the row is no trade.
  if (order_date.state != CellState::Value || settlement_date.state != CellState::Value) return {};
  const NumberCell quantity = read_number_cell(row.quantity);
  if (quantity.state == CellState::NoValue || (quantity.state == CellState::Value && quantity.value == 0.0))
    return {};
  const NumberCell price = read_number_cell(row.price);
  if (price.state == CellState::Empty || price.state == CellState::NoValue) return {};
  const NumberCell amount = read_number_cell(row.amount);
  if (amount.state == CellState::NoValue) return {};
  const NumberCell commission = read_charge_cell(row.commission);
  const NumberCell fees = read_charge_cell(row.fees);

  // The row is a trade, if its cells read.
  for (const auto& [state, cell] :
       {std::pair{price.state, HistoryCell::Price}, std::pair{quantity.state, HistoryCell::Quantity},
        std::pair{amount.state, HistoryCell::Amount}, std::pair{commission.state, HistoryCell::Commission},
        std::pair{fees.state, HistoryCell::Fees}}) {
    if (state == CellState::Unreadable) return {std::nullopt, cell};
  }
  // What the shares cost or brought before the charges, as a written Amount
  // states it (an empty one states nothing): a sell brings its Amount and
  // the charges taken from it, a buy costs its Amount (written negative)
  // less the charges added to it. From the signed Amount, a sell whose
  // charges exceed its proceeds (-4.94 after 4.95 commission) brings 0.01.
  if (amount.state == CellState::Value) {
    const double charges = commission.value + fees.value;
    const double gross = quantity.value > 0.0 ? -amount.value - charges : amount.value + charges;
    if (const auto factor = spreadsheet_factor(quantity.value * price.value, gross))
      return {std::nullopt, std::nullopt, *factor};
  }

  ParsedTransaction t;
  t.order_date = std::move(order_date.date);
  t.settlement_date = std::move(settlement_date.date);
  t.symbol = util::to_upper(util::trim(row.symbol));
  t.description = std::string(util::trim(row.description));
  t.action_type = quantity.value > 0.0 ? "BUY" : "SELL";
  t.transaction_type = std::string(util::trim(row.type));
  t.account_id = account_id;
  t.quantity = quantity.value;
  t.price = price.value;
  t.amount = amount.value;  // 0 for an empty cell
  t.commission = commission.value;
  t.fees = fees.value;
  return {std::move(t), std::nullopt};
}

std::optional<ParsedTransaction> to_trade(const TransactionRow& row, const std::string& account_id) {
  return judge_trade(row, account_id).trade;
}

error::CoreResult<std::vector<std::pair<std::string, std::vector<ParsedTransaction>>>>
read_transaction_csv_files(const std::vector<std::string>& paths) {
  std::vector<std::pair<std::string, std::vector<ParsedTransaction>>> result;
  for (const auto& path : paths) {
    // This file's pairs, one per account in first-seen order, from result[first] on.
    const std::size_t first = result.size();
    std::size_t rows_bound = 0;
    auto pair_of = [&](const std::string& account_id) -> std::vector<ParsedTransaction>& {
      for (std::size_t i = first; i < result.size(); ++i) {
        if (result[i].first == account_id) return result[i].second;
      }
      auto& trades = result.emplace_back(account_id, std::vector<ParsedTransaction>()).second;
      // Reserved for every row up front: a long export would otherwise move
      // its trades several times while the list grows. Pages that stay
      // unused (rows without a trade) are never touched.
      if (result.size() == first + 1) trades.reserve(rows_bound);
      return trades;
    };
    auto expect = [&](std::size_t rows) { rows_bound = rows; };
    WENDLE_TRY_ASSIGN(
        const std::optional<std::string> named,
        for_each_history_row(path, expect, [&](const TransactionRow& row, const std::string& account) {
          auto& trades = pair_of(account);
          if (auto trade = to_trade(row, account)) trades.push_back(std::move(*trade));
        }));
    // A file of one account gives its pair even when it holds no row.
    if (named) (void)pair_of(*named);
  }
  return result;
}

}  // namespace portfolio_core::csv_import::transaction_parser
