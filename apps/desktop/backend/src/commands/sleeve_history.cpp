#include "commands/sleeve_history.h"

#include "commands/json_fields.h"

namespace wendle_finance_lib::commands::sleeve_history {
namespace {

using portfolio_core::db::Connection;
using portfolio_core::db::DbResult;
using portfolio_core::db::Row;

// The member condition sits in the join, so a snapshot at which the sleeve
// held nothing keeps its row (and sums to 0). ?2 is the window's date
// modifier; NULL means every snapshot, an invalid one makes date() NULL and
// selects nothing.
constexpr const char* kValueSql =
    "SELECT ps.snapshot_date, COALESCE(SUM(hh.total_value), 0) AS total_value "
    "FROM portfolio_snapshots ps "
    "LEFT JOIN holding_history hh ON hh.snapshot_id = ps.snapshot_id "
    "AND hh.symbol IN (SELECT symbol FROM sleeve_symbols WHERE sleeve_id = ?1) "
    "WHERE (?2 IS NULL OR ps.snapshot_date >= date('now', ?2)) "
    "GROUP BY ps.snapshot_date ORDER BY ps.snapshot_date";

constexpr const char* kPerformanceSql =
    "SELECT ps.snapshot_date, COALESCE(SUM(hh.total_value), 0) AS total_value, "
    "COALESCE(SUM(hh.cost_basis), 0) AS total_cost_basis, "
    "CASE WHEN SUM(COALESCE(hh.is_cost_basis_approximate, 0)) > 0 THEN 1 ELSE 0 END AS is_approximate "
    "FROM portfolio_snapshots ps "
    "LEFT JOIN holding_history hh ON hh.snapshot_id = ps.snapshot_id "
    "AND hh.symbol IN (SELECT symbol FROM sleeve_symbols WHERE sleeve_id = ?1) "
    "WHERE (?2 IS NULL OR ps.snapshot_date >= date('now', ?2)) "
    "GROUP BY ps.snapshot_date ORDER BY ps.snapshot_date";

constexpr const char* kSymbolSql =
    "SELECT ps.snapshot_date, hh.symbol, hh.total_value "
    "FROM portfolio_snapshots ps "
    "JOIN holding_history hh ON hh.snapshot_id = ps.snapshot_id "
    "WHERE hh.symbol IN (SELECT symbol FROM sleeve_symbols WHERE sleeve_id = ?1) "
    "ORDER BY ps.snapshot_date, hh.symbol";

constexpr const char* kTransactionsSql =
    "SELECT t.order_date, t.symbol, t.action_type, "
    "SUM(ABS(t.quantity)) AS net_quantity, "
    "SUM(ABS(t.quantity) * t.price) / SUM(ABS(t.quantity)) AS weighted_avg_price, "
    "COUNT(*) AS num_orders "
    "FROM transactions t "
    "WHERE t.symbol IN (SELECT symbol FROM sleeve_symbols WHERE sleeve_id = ?1) "
    "GROUP BY t.order_date, t.symbol, t.action_type "
    "ORDER BY t.order_date";

DbResult<SleeveValuePoint> map_value(const Row& r) {
  SleeveValuePoint p;
  WENDLE_TRY_ASSIGN(p.snapshot_date, r.get<std::string>(0));
  WENDLE_TRY_ASSIGN(p.total_value, r.get<double>(1));
  return p;
}

DbResult<SleevePerformancePoint> map_performance(const Row& r) {
  SleevePerformancePoint p;
  WENDLE_TRY_ASSIGN(p.snapshot_date, r.get<std::string>(0));
  WENDLE_TRY_ASSIGN(p.total_value, r.get<double>(1));
  WENDLE_TRY_ASSIGN(p.total_cost_basis, r.get<double>(2));
  WENDLE_TRY_ASSIGN(p.is_approximate, r.get<int>(3));
  if (p.total_cost_basis > 0) {
    p.gain_loss_percent = (p.total_value - p.total_cost_basis) / p.total_cost_basis * 100.0;
  }
  return p;
}

DbResult<SleeveSymbolValuePoint> map_symbol(const Row& r) {
  SleeveSymbolValuePoint p;
  WENDLE_TRY_ASSIGN(p.snapshot_date, r.get<std::string>(0));
  WENDLE_TRY_ASSIGN(p.symbol, r.get<std::string>(1));
  WENDLE_TRY_ASSIGN(p.total_value, r.get<double>(2));
  return p;
}

DbResult<SleeveTransactionDto> map_transaction(const Row& r) {
  SleeveTransactionDto d;
  WENDLE_TRY_ASSIGN(d.order_date, r.get<std::string>(0));
  WENDLE_TRY_ASSIGN(d.symbol, r.get<std::string>(1));
  WENDLE_TRY_ASSIGN(d.action_type, r.get<std::string>(2));
  WENDLE_TRY_ASSIGN(d.net_quantity, r.get<double>(3));
  WENDLE_TRY_ASSIGN(d.weighted_avg_price, r.get<double>(4));
  WENDLE_TRY_ASSIGN(d.num_orders, r.get<int>(5));
  return d;
}

// Runs one query under the lock of the connection `source` selects.
template <typename Map, typename... A>
auto read_all(db::ConnectionManager& conn, std::optional<DataSource> source, const char* sql, Map map,
              const A&... args) {
  using T = typename std::invoke_result_t<Map, const Row&>::value_type;
  return conn.with_conn(source, false, [&](Connection& c) -> error::AppResult<std::vector<T>> {
    WENDLE_TRY_ASSIGN(auto rows, c.query_all(sql, map, args...));
    return rows;
  });
}

}  // namespace

std::optional<std::string> days_modifier(std::optional<int32_t> days) {
  if (!days) return std::nullopt;
  return std::string("-").append(std::to_string(*days)).append(" days");
}

void to_json(Json& j, const SleeveValuePoint& p) {
  j = Json::object();
  j["snapshotDate"] = p.snapshot_date;
  j["totalValue"] = p.total_value;
}

void to_json(Json& j, const SleevePerformancePoint& p) {
  j = Json::object();
  j["snapshotDate"] = p.snapshot_date;
  j["totalValue"] = p.total_value;
  j["totalCostBasis"] = p.total_cost_basis;
  j["gainLossPercent"] = or_null(p.gain_loss_percent);
  j["isApproximate"] = p.is_approximate;
}

void to_json(Json& j, const SleeveSymbolValuePoint& p) {
  j = Json::object();
  j["snapshotDate"] = p.snapshot_date;
  j["symbol"] = p.symbol;
  j["totalValue"] = p.total_value;
}

void to_json(Json& j, const SleeveTransactionDto& d) {
  j = Json::object();
  j["order_date"] = d.order_date;
  j["symbol"] = d.symbol;
  j["action_type"] = d.action_type;
  j["net_quantity"] = d.net_quantity;
  j["weighted_avg_price"] = d.weighted_avg_price;
  j["num_orders"] = d.num_orders;
}

error::AppResult<std::vector<SleeveValuePoint>> get_sleeve_value_history(db::ConnectionManager& conn,
                                                                         const std::string& sleeve_id,
                                                                         std::optional<int32_t> days,
                                                                         std::optional<DataSource> source) {
  return read_all(conn, source, kValueSql, map_value, sleeve_id, days_modifier(days));
}

error::AppResult<std::vector<SleevePerformancePoint>> get_sleeve_performance_history(
    db::ConnectionManager& conn, const std::string& sleeve_id, std::optional<int32_t> days,
    std::optional<DataSource> source) {
  return read_all(conn, source, kPerformanceSql, map_performance, sleeve_id, days_modifier(days));
}

error::AppResult<std::vector<SleeveSymbolValuePoint>> get_sleeve_symbol_history(
    db::ConnectionManager& conn, const std::string& sleeve_id, std::optional<DataSource> source) {
  return read_all(conn, source, kSymbolSql, map_symbol, sleeve_id);
}

error::AppResult<std::vector<SleeveTransactionDto>> get_sleeve_transactions(
    db::ConnectionManager& conn, const std::string& sleeve_id, std::optional<DataSource> source) {
  return read_all(conn, source, kTransactionsSql, map_transaction, sleeve_id);
}

}  // namespace wendle_finance_lib::commands::sleeve_history
