#include "csv_import/activity_parser.h"

#include <array>
#include <utility>

#include "util/decimal.h"
#include "util/siphash.h"
#include "util/text.h"

namespace portfolio_core::csv_import::activity_parser {
namespace {

using transaction_parser::DateCell;
using transaction_parser::HistoryCell;
using transaction_parser::read_date_cell;
using transaction_parser::TransactionRow;

enum class Match { Anywhere, WholeWords };

struct Phrase {
  std::string_view text;
  uint8_t direction;
  Match match;
};

// Looked for in this order inside the action as flow_direction() reads it;
// the first found decides. Retirement contributions of the participant
// ("CONTRIBUTION CURRENT YEAR", "PARTIC CONTR") and transfers between
// accounts are left out on purpose: they often only move the user's own
// money from one account to another. Employer contributions and rollovers
// mirror no such transfer.
constexpr std::array<Phrase, 16> kPhrases{{
    {"ELECTRONIC FUNDS TRANSFER PAID", 1, Match::Anywhere},
    {"DIRECT DEBIT", 1, Match::Anywhere},
    {"WIRE PAID", 1, Match::Anywhere},
    {"WIRE TRANS TO BANK", 1, Match::Anywhere},
    {"CHECK PAID", 1, Match::Anywhere},
    {"DEBIT CARD PURCHASE", 1, Match::WholeWords},
    {"CASH ADVANCE", 1, Match::WholeWords},
    {"EARLY DIST", 1, Match::WholeWords},
    {"ELECTRONIC FUNDS TRANSFER RECEIVED", 0, Match::Anywhere},
    {"DIRECT DEPOSIT", 0, Match::Anywhere},
    {"WIRE RECEIVED", 0, Match::Anywhere},
    {"WIRE TRANS FROM BANK", 0, Match::Anywhere},
    {"CHECK RECEIVED", 0, Match::Anywhere},
    {"CO CONTR", 0, Match::WholeWords},
    {"EMPLOYER CONTR", 0, Match::WholeWords},
    {"ROLLOVER CASH", 0, Match::WholeWords},
}};

// A byte that continues a word: an ASCII letter or digit, or a byte of a
// character beyond ASCII.
bool word_byte(char c) {
  const auto b = static_cast<unsigned char>(c);
  return (b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || b >= 0x80;
}

bool contains(std::string_view text, const Phrase& phrase) {
  for (std::size_t at = text.find(phrase.text); at != std::string_view::npos;
       at = text.find(phrase.text, at + 1)) {
    if (phrase.match == Match::Anywhere) return true;
    const std::size_t end = at + phrase.text.size();
    if ((at == 0 || !word_byte(text[at - 1])) && (end == text.size() || !word_byte(text[end]))) return true;
  }
  return false;
}

std::string identifier(const std::string& account_id, const std::string& date, const std::string& action,
                       std::string_view description, double amount) {
  return util::fingerprint(account_id + "|" + date + "|" + action + "|" + std::string(description) + "|" +
                           util::format_fixed(amount, 2));
}

}  // namespace

std::optional<uint8_t> flow_direction(std::string_view action) {
  const std::string upper = util::to_upper(util::collapse_white_space(action));
  for (const Phrase& phrase : kPhrases) {
    if (contains(upper, phrase)) return phrase.direction;
  }
  return std::nullopt;
}

FlowVerdict judge_flow(const TransactionRow& row, const std::string& account_id) {
  if (!row.symbol.empty()) return {};
  const auto direction = flow_direction(row.action);
  if (!direction) return {};
  // A Settlement Date that does not read puts the file's dates in doubt, as
  // on a trade: the row fails the import, whatever its Amount holds. Empty
  // (a deposit still processing) or "--", it dates nothing.
  const DateCell settled = read_date_cell(row.settlement_date);
  if (settled.state == CellState::Unreadable) {
    if (read_date_cell(row.run_date).state == CellState::Unreadable)
      return {std::nullopt, HistoryCell::RunDate};
    return {std::nullopt, HistoryCell::SettlementDate};
  }
  const auto amount = read_number_cell(row.amount);
  if (amount.state == CellState::Empty || amount.state == CellState::NoValue) return {};

  // A balance cell that is a number means the brokerage has posted the flow,
  // and so does "--", which it writes where it shows no balance; it writes
  // "Processing" for a flow it has not posted. A balance cell holding an
  // infinite or not-a-number value is unreadable. A layout without the
  // column cannot mark a flow as still processing, and leaving all its
  // deposits out of the returns would be the larger error: its flows are
  // posted.
  bool posted = !row.balance_column;
  if (row.balance_column && !row.cash_balance.empty()) {
    const auto balance = read_number_cell(row.cash_balance);
    if (balance.state == CellState::NoValue && row.cash_balance != "--") return {};
    posted = balance.state == CellState::Value || balance.state == CellState::NoValue;
  }

  std::optional<std::string> date;
  if (posted && settled.state == CellState::Value) date = settled.date;
  if (!date) {
    auto run = read_date_cell(row.run_date);
    if (run.state == CellState::Unreadable) return {std::nullopt, HistoryCell::RunDate};
    if (run.state != CellState::Value) return {};
    date = std::move(run.date);
  }
  if (amount.state == CellState::Unreadable) return {std::nullopt, HistoryCell::Amount};

  ParsedCashFlow flow;
  flow.action = std::string(util::trim(row.action));
  const std::string_view description = util::trim(row.description);
  flow.id = identifier(account_id, *date, flow.action, description, amount.value);
  flow.id_without_description =
      description.empty() ? flow.id : identifier(account_id, *date, flow.action, {}, amount.value);
  flow.date = std::move(*date);
  flow.status = posted ? "posted" : "processing";
  flow.account_id = account_id;
  flow.amount = amount.value;
  flow.direction = *direction;
  flow.posted = posted;
  return {std::move(flow), std::nullopt};
}

std::optional<ParsedCashFlow> to_cash_flow(const TransactionRow& row, const std::string& account_id) {
  return judge_flow(row, account_id).flow;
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
