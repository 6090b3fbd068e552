// Read-only queries over the stored trades (`transactions`): one symbol's
// trades, the same trades grouped per order date and side, and the buy cost,
// sell proceeds and net quantity of every symbol within a date range.
//
// Each command reads the connection its `source` selects, under that one
// lock, with one statement. Symbols and dates are bound exactly as received.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "db/connection_manager.h"
#include "lib/bridge/json.h"

namespace wendle_finance_lib::commands::transactions {

using portfolio_core::db::DataSource;

struct TransactionDetailDto {
  std::string order_date;
  std::string settlement_date;
  std::string symbol;
  std::string description;
  std::string action_type;
  double quantity = 0;  // signed, as stored
  double price = 0;
  std::string transaction_type;
  double amount = 0;
  double commission = 0;
  double fees = 0;
  std::string account_id;
  std::optional<std::string> account_name;
};

struct AggregatedTransactionDto {
  std::string order_date;
  std::string symbol;
  std::string action_type;
  // Sum of absolute quantities, never negative; written as null when it is
  // no finite number (the quantities overflow), which the page shows as "—".
  double net_quantity = 0;
  double weighted_avg_price = 0;
  int32_t num_orders = 0;
};

struct SymbolNetFlowDto {
  std::string symbol;
  double buy_cost = 0;
  double sell_proceeds = 0;
  double net_quantity = 0;  // bought minus sold, may be negative
};

void to_json(Json& j, const TransactionDetailDto& d);
void to_json(Json& j, const AggregatedTransactionDto& d);
void to_json(Json& j, const SymbolNetFlowDto& d);

error::AppResult<std::vector<TransactionDetailDto>> get_transactions_for_symbol(
    db::ConnectionManager& conn, const std::string& symbol, const std::optional<std::string>& start_date,
    const std::optional<std::string>& end_date, std::optional<DataSource> source);

error::AppResult<std::vector<AggregatedTransactionDto>> get_aggregated_transactions_for_symbol(
    db::ConnectionManager& conn, const std::string& symbol, const std::optional<std::string>& start_date,
    const std::optional<std::string>& end_date, std::optional<DataSource> source);

error::AppResult<std::vector<SymbolNetFlowDto>> get_net_flows_by_symbol(db::ConnectionManager& conn,
                                                                        const std::string& start_date,
                                                                        const std::string& end_date,
                                                                        std::optional<DataSource> source);

}  // namespace wendle_finance_lib::commands::transactions
