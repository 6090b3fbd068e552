// The cost basis of a cash or money-market line in a sleeve's cost-basis
// return. Such a line (its symbol ends in "**") holds dollars, which cost what
// they are worth, but the positions export gives it no cost basis: the
// snapshot stores NULL and the start-up back-fill later 0 with the
// approximate mark. Counted as nothing, every dollar paid into the line would
// read as gain. So where the stored cost basis is NULL or 0, the line counts
// its value as its cost basis, and its approximate mark counts for nothing,
// since that cost is exact. The stored rows stay as they are.
#pragma once

#include <optional>
#include <string_view>

namespace wendle_finance_lib::commands::sleeve_history {

inline bool is_cash_line(std::string_view symbol) {
  return symbol.size() >= 2 && symbol.substr(symbol.size() - 2) == "**";
}

// True when a row of a line (`cash_line`: is_cash_line of its symbol) counts
// its value as its cost basis, given its stored cost basis (none for NULL).
inline bool counts_value_as_cost(bool cash_line, std::optional<double> stored_cost) {
  return cash_line && (!stored_cost || *stored_cost == 0);
}

// The same test inside a statement over holding_history aliased hh.
inline constexpr std::string_view kCashLineAtValueSql =
    "(substr(hh.symbol, -2) = '**' AND (hh.cost_basis IS NULL OR hh.cost_basis = 0))";

}  // namespace wendle_finance_lib::commands::sleeve_history
