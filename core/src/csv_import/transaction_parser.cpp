#include "csv_import/transaction_parser.h"

#include "util/text.h"

namespace portfolio_core::csv_import::transaction_parser {
namespace {

// An optional amount cell: empty gives 0; otherwise it must read.
bool read_optional_amount(std::string_view cell, double& out) {
  if (cell.empty()) {
    out = 0.0;
    return true;
  }
  const auto value = read_history_number(cell);
  if (!value) return false;
  out = *value;
  return true;
}

}  // namespace

std::optional<ParsedTransaction> to_trade(const TransactionRow& row, const std::string& account_id) {
  if (row.symbol.empty() || row.quantity.empty()) return std::nullopt;
  auto order_date = parse_fidelity_date(row.run_date);
  if (!order_date) return std::nullopt;
  auto settlement_date = parse_fidelity_date(row.settlement_date);
  if (!settlement_date) return std::nullopt;
  const auto quantity = read_history_number(row.quantity);
  if (!quantity || *quantity == 0.0) return std::nullopt;
  const auto price = read_history_number(row.price);
  if (!price) return std::nullopt;

  ParsedTransaction t;
  if (!read_optional_amount(row.amount, t.amount) || !read_optional_amount(row.commission, t.commission) ||
      !read_optional_amount(row.fees, t.fees)) {
    return std::nullopt;
  }
  t.order_date = std::move(*order_date);
  t.settlement_date = std::move(*settlement_date);
  t.symbol = util::to_upper(util::trim(row.symbol));
  t.description = std::string(util::trim(row.description));
  t.action_type = *quantity > 0.0 ? "BUY" : "SELL";
  t.transaction_type = std::string(util::trim(row.type));
  t.account_id = account_id;
  t.quantity = *quantity;
  t.price = *price;
  return t;
}

error::CoreResult<std::vector<std::pair<std::string, std::vector<ParsedTransaction>>>>
read_transaction_csv_files(const std::vector<std::string>& paths) {
  std::vector<std::pair<std::string, std::vector<ParsedTransaction>>> result;
  for (const auto& path : paths) {
    WENDLE_TRY_ASSIGN(std::string account_id, extract_account_id(path));
    std::vector<ParsedTransaction> trades;
    // Reserved for every row up front: a long export would otherwise move its
    // trades several times while the list grows. Pages that stay unused
    // (rows without a trade) are never touched.
    auto reserve = [&](std::size_t rows) { trades.reserve(rows); };
    WENDLE_TRY(for_each_history_row(path, reserve, [&](const TransactionRow& row) {
      if (auto trade = to_trade(row, account_id)) trades.push_back(std::move(*trade));
    }));
    result.emplace_back(std::move(account_id), std::move(trades));
  }
  return result;
}

}  // namespace portfolio_core::csv_import::transaction_parser
