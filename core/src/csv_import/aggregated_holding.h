// AggregatedHolding: the sum of all positions rows of one symbol in one
// account, as the positions import builds it and the snapshot builder reads it.
//
// An Aggregate keeps its entries in the order their (symbol, account) pair was
// first met in the rows (files in the given order, rows in file order), so
// everything derived from it (row ids, first prices, floating sums) is the
// same on every run.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "csv_import/positions_reader.h"

namespace portfolio_core::csv_import::importer {

struct AggregatedHolding {
  double quantity = 0.0;                    // shares; dollars for a cash line
  std::optional<double> cost_basis;         // sum of the parsable cost cells
  std::optional<double> current_value;      // sum of the parsable value cells
  std::optional<double> last_price;         // first parsable last price; 1.0 for cash
  std::optional<double> gain_loss_dollar;   // sum of the parsable gain cells
  std::optional<double> gain_loss_percent;  // first parsable percent cell

  // Adds one row of this symbol and account into the record. Its money and
  // quantity cells read by fidelity_csv::read_position_number; a cell that
  // gives no value adds nothing (the reader refuses a file where such a cell
  // holds a digit).
  void update(const fidelity_csv::FidelityRow& row);
};

// A row whose trimmed symbol is at least two characters long and ends in "**":
// the account's cash or money-market position, counted in dollars.
bool is_cash_symbol(std::string_view symbol);

struct AggregateEntry {
  std::string symbol;
  std::string account_name;
  AggregatedHolding holding;
};

// (symbol, account name) -> AggregatedHolding, in first-seen order.
class Aggregate {
 public:
  // The entry of the pair, created (empty) when new.
  AggregatedHolding& at(const std::string& symbol, const std::string& account_name);

  const std::vector<AggregateEntry>& entries() const { return entries_; }
  std::vector<AggregateEntry>& entries() { return entries_; }
  size_t size() const { return entries_.size(); }

 private:
  std::vector<AggregateEntry> entries_;
  // hash of (symbol, account) -> index into entries_; entries whose pairs
  // share a hash are told apart by comparing the pair itself. Keeping only
  // numbers here, not copies of the texts, keeps a long import small.
  std::unordered_multimap<size_t, size_t> index_;
};

}  // namespace portfolio_core::csv_import::importer
