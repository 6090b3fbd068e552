#include "csv_import/activity_parser.h"

#include <array>
#include <utility>

#include "util/decimal.h"
#include "util/siphash.h"
#include "util/text.h"

namespace portfolio_core::csv_import::activity_parser {
namespace {

using transaction_parser::parse_fidelity_date;
using transaction_parser::read_history_number;
using transaction_parser::TransactionRow;

// Looked for in this order inside the upper-cased action; the first found decides.
// Retirement contributions and transfers between accounts are left out on
// purpose: they often only move the user's own money from one account to
// another.
constexpr std::array<std::pair<std::string_view, uint8_t>, 10> kPhrases{{
    {"ELECTRONIC FUNDS TRANSFER PAID", 1},
    {"DIRECT DEBIT", 1},
    {"WIRE PAID", 1},
    {"WIRE TRANS TO BANK", 1},
    {"CHECK PAID", 1},
    {"ELECTRONIC FUNDS TRANSFER RECEIVED", 0},
    {"DIRECT DEPOSIT", 0},
    {"WIRE RECEIVED", 0},
    {"WIRE TRANS FROM BANK", 0},
    {"CHECK RECEIVED", 0},
}};

std::optional<std::string> convert_date(std::string_view cell) {
  auto date = parse_fidelity_date(cell);
  if (!date) return std::nullopt;
  return std::move(*date);
}

}  // namespace

std::optional<uint8_t> flow_direction(std::string_view action) {
  const std::string upper = util::to_upper(action);
  for (const auto& [phrase, direction] : kPhrases) {
    if (upper.find(phrase) != std::string::npos) return direction;
  }
  return std::nullopt;
}

std::optional<ParsedCashFlow> to_cash_flow(const TransactionRow& row, const std::string& account_id) {
  if (!row.symbol.empty()) return std::nullopt;
  const auto direction = flow_direction(row.action);
  if (!direction) return std::nullopt;
  if (row.amount.empty()) return std::nullopt;
  const auto amount = read_history_number(row.amount);
  if (!amount) return std::nullopt;

  // A balance cell that is a number means the brokerage has posted the flow.
  // A balance cell holding an infinite or not-a-number value is unreadable.
  // A layout without the column cannot mark a flow as still processing, and
  // leaving all its deposits out of the returns would be the larger error:
  // its flows are posted.
  bool posted = !row.balance_column;
  if (row.balance_column && !row.cash_balance.empty()) {
    const auto balance = util::parse_decimal(row.cash_balance);
    if (balance && !read_history_number(row.cash_balance)) return std::nullopt;
    posted = balance.has_value();
  }

  std::optional<std::string> date;
  if (posted && !row.settlement_date.empty()) date = convert_date(row.settlement_date);
  if (!date) date = convert_date(row.run_date);
  if (!date) return std::nullopt;

  ParsedCashFlow flow;
  flow.action = std::string(util::trim(row.action));
  const std::string key = account_id + "|" + *date + "|" + flow.action + "|" +
                          std::string(util::trim(row.description)) + "|" + util::format_fixed(*amount, 2);
  flow.id = util::fingerprint(key);
  flow.date = std::move(*date);
  flow.status = posted ? "posted" : "processing";
  flow.account_id = account_id;
  flow.amount = *amount;
  flow.direction = *direction;
  flow.posted = posted;
  return flow;
}

error::CoreResult<std::vector<ParsedCashFlow>> parse_activity_csv_files(
    const std::vector<std::string>& paths) {
  std::vector<ParsedCashFlow> flows;
  for (const auto& path : paths) {
    WENDLE_TRY(transaction_parser::for_each_history_row(
        path, [&](const TransactionRow& row, const std::string& account_id) {
          if (auto flow = to_cash_flow(row, account_id)) flows.push_back(std::move(*flow));
        }));
  }
  return flows;
}

}  // namespace portfolio_core::csv_import::activity_parser
