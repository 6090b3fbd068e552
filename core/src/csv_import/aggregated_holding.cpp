/*
 * Folds positions rows into one running record per (symbol, account) pair. Aggregate::at finds or
 * appends the pair's entry and returns its holding, and AggregatedHolding::update then adds one
 * row's cells into it. Money cells are summed, while the last price and percent keep the first
 * parsable cell. A cash symbol counts its current value as its quantity.
 */
#include "csv_import/aggregated_holding.h"

#include <functional>

#include "util/decimal.h"
#include "util/text.h"

namespace portfolio_core::csv_import::importer {

namespace {

// The value of a money or quantity cell; none when it holds none.
std::optional<double> number(std::string_view cell) { return fidelity_csv::read_position_number(cell).value; }

// None plus none stays none, and the first value starts the sum from zero: none, then 5 gives 5,
// then none leaves 5.
void add_into(std::optional<double>& sum, std::optional<double> amount) {
  if (amount) sum = sum.value_or(0.0) + *amount;
}

// "+12.34%" -> 12.34: trimmed, every leading "+" and trailing "%" stripped,
// trimmed again; nothing left gives none.
std::optional<double> parse_percent_cell(std::string_view cell) {
  std::string_view text = util::trim(cell);
  while (!text.empty() && text.front() == '+') text.remove_prefix(1);
  while (!text.empty() && text.back() == '%') text.remove_suffix(1);
  text = util::trim(text);
  if (text.empty()) return std::nullopt;
  return util::parse_decimal(text);
}

}  // namespace

bool is_cash_symbol(std::string_view symbol) {
  symbol = util::trim(symbol);
  // The size check keeps substr in range; "X**" and "**" alone both count as cash.
  return symbol.size() >= 2 && symbol.substr(symbol.size() - 2) == "**";
}

void AggregatedHolding::update(const fidelity_csv::FidelityRow& row) {
  if (is_cash_symbol(row.symbol)) {
    // Cash is counted in dollars at a price of one.
    if (auto dollars = number(row.current_value)) quantity += *dollars;
    last_price = 1.0;
  } else {
    quantity += number(row.quantity).value_or(0.0);
    // The first parsable price wins; later rows' differing prices are ignored.
    if (!last_price) last_price = number(row.last_price);
  }
  add_into(cost_basis, number(row.cost_basis_total));
  add_into(current_value, number(row.current_value));
  add_into(gain_loss_dollar, number(row.total_gain_loss_dollar));
  // Percents are not summed, since adding two rows' percents does not give their combined percent.
  if (!gain_loss_percent) gain_loss_percent = parse_percent_cell(row.total_gain_loss_percent);
}

AggregatedHolding& Aggregate::at(const std::string& symbol, const std::string& account_name) {
  const size_t symbol_hash = std::hash<std::string_view>{}(symbol);
  // Two pairs that give the same key are still told apart at the comparison below.
  const size_t key = symbol_hash ^ (std::hash<std::string_view>{}(account_name) + 0x9e3779b97f4a7c15ULL +
                                    (symbol_hash << 6) + (symbol_hash >> 2));
  auto [first, last] = index_.equal_range(key);
  for (auto it = first; it != last; ++it) {
    AggregateEntry& e = entries_[it->second];
    if (e.symbol == symbol && e.account_name == account_name) return e.holding;
  }
  // The new index equals the size before push_back, so it names the entry appended next; because
  // entries are only appended, stored indices stay valid.
  index_.emplace(key, entries_.size());
  entries_.push_back(AggregateEntry{symbol, account_name, AggregatedHolding{}});
  // The reference lasts only until a later new pair is added, since push_back may reallocate.
  return entries_.back().holding;
}

}  // namespace portfolio_core::csv_import::importer
