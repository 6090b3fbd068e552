/*
 * Runs three fixed SQL statements over the transactions table, each inside the read connection
 * that with_read_conn picks from `source`, and turns every result row into a DTO through a row
 * mapper. The mappers read columns by index, so each must match its statement's SELECT list. A
 * null date bound leaves that side of the range open through the "?N IS NULL OR" test. The to_json
 * writers give detail and aggregate rows snake_case keys and net flows camelCase keys.
 */
#include "commands/transactions.h"

#include "commands/day_average_price.h"
#include "commands/json_fields.h"

namespace wendle_finance_lib::commands::transactions {
namespace {

using portfolio_core::db::Connection;
using portfolio_core::db::DbResult;
using portfolio_core::db::Row;

// Both date bounds are inclusive; rows come newest first.
constexpr const char* kDetailSql =
    "SELECT order_date, settlement_date, symbol, description, action_type, quantity, price, "
    "transaction_type, amount, commission, fees, account_id, account_name "
    "FROM transactions "
    "WHERE symbol = ?1 AND (?2 IS NULL OR order_date >= ?2) AND (?3 IS NULL OR order_date <= ?3) "
    "ORDER BY order_date DESC";

// Groups one symbol's trades per order date and side, oldest first. Quantities are taken as
// absolute, so sells add up positively. The average weights price by quantity: buys of 10 at 5 and
// 30 at 9 give (50 + 270) / 40 = 8. When the absolute quantities sum to zero, SQLite's division
// yields NULL.
constexpr const char* kAggregatedSql =
    "SELECT order_date, symbol, action_type, "
    "SUM(ABS(quantity)) AS net_quantity, "
    "SUM(ABS(quantity) * price) / SUM(ABS(quantity)) AS weighted_avg_price, "
    "COUNT(*) AS num_orders "
    "FROM transactions "
    "WHERE symbol = ?1 AND (?2 IS NULL OR order_date >= ?2) AND (?3 IS NULL OR order_date <= ?3) "
    "GROUP BY order_date, action_type "
    "ORDER BY order_date ASC";

// Both bounds are required and inclusive. Rows with any other action type add zero to every sum
// but still give their symbol a row. Buying 10 at 5 and selling 4 at 6 gives buy cost 50, sell
// proceeds 24 and net quantity 6.
constexpr const char* kNetFlowsSql =
    "SELECT symbol, "
    "SUM(CASE WHEN action_type = 'BUY' THEN ABS(quantity) * price ELSE 0 END) AS buy_cost, "
    "SUM(CASE WHEN action_type = 'SELL' THEN ABS(quantity) * price ELSE 0 END) AS sell_proceeds, "
    "SUM(CASE WHEN action_type = 'BUY' THEN ABS(quantity) "
    "WHEN action_type = 'SELL' THEN -ABS(quantity) ELSE 0 END) AS net_quantity "
    "FROM transactions "
    "WHERE order_date >= ?1 AND order_date <= ?2 "
    "GROUP BY symbol";

DbResult<TransactionDetailDto> map_detail(const Row& r) {
  TransactionDetailDto d;
  WENDLE_TRY_ASSIGN(d.order_date, r.get<std::string>(0));
  WENDLE_TRY_ASSIGN(d.settlement_date, r.get<std::string>(1));
  WENDLE_TRY_ASSIGN(d.symbol, r.get<std::string>(2));
  WENDLE_TRY_ASSIGN(d.description, r.get<std::string>(3));
  WENDLE_TRY_ASSIGN(d.action_type, r.get<std::string>(4));
  WENDLE_TRY_ASSIGN(d.quantity, r.get<double>(5));
  WENDLE_TRY_ASSIGN(d.price, r.get<double>(6));
  WENDLE_TRY_ASSIGN(d.transaction_type, r.get<std::string>(7));
  WENDLE_TRY_ASSIGN(d.amount, r.get<double>(8));
  WENDLE_TRY_ASSIGN(d.commission, r.get<double>(9));
  WENDLE_TRY_ASSIGN(d.fees, r.get<double>(10));
  WENDLE_TRY_ASSIGN(d.account_id, r.get<std::string>(11));
  // The only column read as optional here.
  WENDLE_TRY_ASSIGN(d.account_name, r.get<std::optional<std::string>>(12));
  return d;
}

DbResult<AggregatedTransactionDto> map_aggregated(const Row& r) {
  AggregatedTransactionDto d;
  WENDLE_TRY_ASSIGN(d.order_date, r.get<std::string>(0));
  WENDLE_TRY_ASSIGN(d.symbol, r.get<std::string>(1));
  WENDLE_TRY_ASSIGN(d.action_type, r.get<std::string>(2));
  WENDLE_TRY_ASSIGN(d.net_quantity, r.get<double>(3));
  // Read as optional because the division yields NULL on a zero quantity sum; day_average_price
  // decides what is stored.
  WENDLE_TRY_ASSIGN(std::optional<double> average, r.get<std::optional<double>>(4));
  d.weighted_avg_price = day_average_price(average);
  WENDLE_TRY_ASSIGN(d.num_orders, r.get<int>(5));
  return d;
}

DbResult<SymbolNetFlowDto> map_net_flow(const Row& r) {
  SymbolNetFlowDto d;
  WENDLE_TRY_ASSIGN(d.symbol, r.get<std::string>(0));
  WENDLE_TRY_ASSIGN(d.buy_cost, r.get<double>(1));
  WENDLE_TRY_ASSIGN(d.sell_proceeds, r.get<double>(2));
  WENDLE_TRY_ASSIGN(d.net_quantity, r.get<double>(3));
  return d;
}

}  // namespace

void to_json(Json& j, const TransactionDetailDto& d) {
  j = Json::object();
  j["order_date"] = d.order_date;
  j["settlement_date"] = d.settlement_date;
  j["symbol"] = d.symbol;
  j["description"] = d.description;
  j["action_type"] = d.action_type;
  j["quantity"] = d.quantity;
  j["price"] = d.price;
  j["transaction_type"] = d.transaction_type;
  j["amount"] = d.amount;
  j["commission"] = d.commission;
  j["fees"] = d.fees;
  j["account_id"] = d.account_id;
  j["account_name"] = or_null(d.account_name);
}

void to_json(Json& j, const AggregatedTransactionDto& d) {
  j = Json::object();
  j["order_date"] = d.order_date;
  j["symbol"] = d.symbol;
  j["action_type"] = d.action_type;
  j["net_quantity"] = d.net_quantity;
  j["weighted_avg_price"] = d.weighted_avg_price;
  j["num_orders"] = d.num_orders;
}

void to_json(Json& j, const SymbolNetFlowDto& d) {
  j = Json::object();
  j["symbol"] = d.symbol;
  // camelCase keys, unlike the other two writers.
  j["buyCost"] = d.buy_cost;
  j["sellProceeds"] = d.sell_proceeds;
  j["netQuantity"] = d.net_quantity;
}

error::AppResult<std::vector<TransactionDetailDto>> get_transactions_for_symbol(
    db::ConnectionManager& conn, const std::string& symbol, const std::optional<std::string>& start_date,
    const std::optional<std::string>& end_date, std::optional<DataSource> source) {
  return conn.with_read_conn(
      source, [&](Connection& c) -> error::AppResult<std::vector<TransactionDetailDto>> {
        // symbol, start_date and end_date bind to ?1, ?2 and ?3 in that order.
        WENDLE_TRY_ASSIGN(auto rows, c.query_all(kDetailSql, map_detail, symbol, start_date, end_date));
        return rows;
      });
}

error::AppResult<std::vector<AggregatedTransactionDto>> get_aggregated_transactions_for_symbol(
    db::ConnectionManager& conn, const std::string& symbol, const std::optional<std::string>& start_date,
    const std::optional<std::string>& end_date, std::optional<DataSource> source) {
  return conn.with_read_conn(
      source, [&](Connection& c) -> error::AppResult<std::vector<AggregatedTransactionDto>> {
        WENDLE_TRY_ASSIGN(auto rows,
                          c.query_all(kAggregatedSql, map_aggregated, symbol, start_date, end_date));
        return rows;
      });
}

error::AppResult<std::vector<SymbolNetFlowDto>> get_net_flows_by_symbol(db::ConnectionManager& conn,
                                                                        const std::string& start_date,
                                                                        const std::string& end_date,
                                                                        std::optional<DataSource> source) {
  return conn.with_read_conn(source, [&](Connection& c) -> error::AppResult<std::vector<SymbolNetFlowDto>> {
    // start_date binds to ?1 and end_date to ?2.
    WENDLE_TRY_ASSIGN(auto rows, c.query_all(kNetFlowsSql, map_net_flow, start_date, end_date));
    return rows;
  });
}

}  // namespace wendle_finance_lib::commands::transactions
