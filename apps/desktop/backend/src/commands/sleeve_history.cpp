#include "commands/sleeve_history.h"

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <utility>

#include "commands/json_fields.h"
#include "util/json_object.h"

namespace wendle_finance_lib::commands::sleeve_history {
namespace {

using portfolio_core::db::Connection;
using portfolio_core::db::DbResult;
using portfolio_core::db::Row;
using portfolio_core::util::JsonObjectWriter;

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

// The member trades as kTransactionsSql reads them, before grouping. The
// statement's grouping and ordering cost two temporary b-trees, which are far
// slower than grouping here.
constexpr const char* kMemberTradesSql =
    "SELECT t.id, t.order_date, t.symbol, t.action_type, t.quantity, t.price "
    "FROM transactions t "
    "WHERE t.symbol IN (SELECT symbol FROM sleeve_symbols WHERE sleeve_id = ?1)";

struct MemberTrade {
  int64_t id = 0;
  std::string order_date, symbol, action_type;
  double quantity = 0, price = 0;
};

// kTransactionsSql's groups in its order: by order date, then symbol, then
// action (byte order, as the BINARY collation and the engine's sorters keep
// equal dates in grouping order), with each group's rows summed in id order,
// as the engine visits them. Gives nullopt where SQLite's own arithmetic
// would differ from plain doubles: a value that is not a finite REAL or a
// text that is not TEXT (a type error, a conversion or a NULL result), or a
// group whose quantities sum to 0 (SQLite divides that to NULL); the caller
// then runs
// kTransactionsSql itself.
DbResult<std::optional<std::vector<SleeveTransactionDto>>> aggregate_member_trades(Connection& c,
                                                                                  const std::string& sleeve_id) {
  using Result = std::optional<std::vector<SleeveTransactionDto>>;
  WENDLE_TRY_ASSIGN(auto stmt, c.prepare(kMemberTradesSql));
  WENDLE_TRY(stmt.bind_all(sleeve_id));
  std::vector<MemberTrade> trades;
  for (;;) {
    WENDLE_TRY_ASSIGN(bool has_row, stmt.step());
    if (!has_row) break;
    sqlite3_stmt* h = stmt.handle();
    if (sqlite3_column_type(h, 1) != SQLITE_TEXT || sqlite3_column_type(h, 2) != SQLITE_TEXT ||
        sqlite3_column_type(h, 3) != SQLITE_TEXT || sqlite3_column_type(h, 4) != SQLITE_FLOAT ||
        sqlite3_column_type(h, 5) != SQLITE_FLOAT || !std::isfinite(sqlite3_column_double(h, 4)) ||
        !std::isfinite(sqlite3_column_double(h, 5)))
      return Result();
    const Row r = stmt.row();
    MemberTrade t;
    WENDLE_TRY_ASSIGN(t.id, r.get<int64_t>(0));
    WENDLE_TRY_ASSIGN(t.order_date, r.get<std::string>(1));
    WENDLE_TRY_ASSIGN(t.symbol, r.get<std::string>(2));
    WENDLE_TRY_ASSIGN(t.action_type, r.get<std::string>(3));
    WENDLE_TRY_ASSIGN(t.quantity, r.get<double>(4));
    WENDLE_TRY_ASSIGN(t.price, r.get<double>(5));
    trades.push_back(std::move(t));
  }
  // Sorting positions rather than the trades spares moving their texts.
  std::vector<uint32_t> order(trades.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<uint32_t>(i);
  std::sort(order.begin(), order.end(), [&trades](uint32_t li, uint32_t ri) {
    const MemberTrade& l = trades[li];
    const MemberTrade& r = trades[ri];
    if (int d = l.order_date.compare(r.order_date)) return d < 0;
    if (int s = l.symbol.compare(r.symbol)) return s < 0;
    if (int a = l.action_type.compare(r.action_type)) return a < 0;
    return l.id < r.id;
  });
  std::vector<SleeveTransactionDto> groups;
  double weighted = 0;
  for (uint32_t i : order) {
    const MemberTrade& t = trades[i];
    const bool same = !groups.empty() && groups.back().order_date == t.order_date &&
                      groups.back().symbol == t.symbol && groups.back().action_type == t.action_type;
    if (!same) {
      if (!groups.empty()) {
        if (groups.back().net_quantity == 0) return Result();
        groups.back().weighted_avg_price = weighted / groups.back().net_quantity;
      }
      SleeveTransactionDto d;
      d.order_date = t.order_date;
      d.symbol = t.symbol;
      d.action_type = t.action_type;
      groups.push_back(std::move(d));
      weighted = 0;
    }
    SleeveTransactionDto& g = groups.back();
    g.net_quantity += std::fabs(t.quantity);
    weighted += std::fabs(t.quantity) * t.price;
    ++g.num_orders;
  }
  if (!groups.empty()) {
    if (groups.back().net_quantity == 0) return Result();
    groups.back().weighted_avg_price = weighted / groups.back().net_quantity;
  }
  return Result(std::move(groups));
}

// kSymbolSql's member rows without its join and ORDER BY: the join looks up
// the snapshot once per row and the ordering costs a temporary b-tree, so
// both are done here from one read of the snapshot dates.
constexpr const char* kMemberValuesSql =
    "SELECT hh.snapshot_id, hh.symbol, hh.total_value "
    "FROM holding_history hh "
    "WHERE hh.symbol IN (SELECT symbol FROM sleeve_symbols WHERE sleeve_id = ?1)";

constexpr const char* kSnapshotDatesSql = "SELECT snapshot_id, snapshot_date FROM portfolio_snapshots";

// Every snapshot's date, by id, with the rank of that date among them (byte
// order, as the BINARY collation); nullopt when a date is not stored as text.
struct SnapshotDates {
  std::unordered_map<int64_t, std::pair<uint32_t, std::string>> by_id;
};

DbResult<std::optional<SnapshotDates>> read_snapshot_dates(Connection& c) {
  WENDLE_TRY_ASSIGN(auto stmt, c.prepare(kSnapshotDatesSql));
  std::vector<std::pair<std::string, int64_t>> dates;
  for (;;) {
    WENDLE_TRY_ASSIGN(bool has_row, stmt.step());
    if (!has_row) break;
    sqlite3_stmt* h = stmt.handle();
    if (sqlite3_column_type(h, 1) != SQLITE_TEXT) return std::optional<SnapshotDates>();
    const Row r = stmt.row();
    WENDLE_TRY_ASSIGN(int64_t id, r.get<int64_t>(0));
    WENDLE_TRY_ASSIGN(std::string date, r.get<std::string>(1));
    dates.emplace_back(std::move(date), id);
  }
  std::sort(dates.begin(), dates.end());
  SnapshotDates out;
  out.by_id.reserve(dates.size());
  for (size_t i = 0; i < dates.size(); ++i)
    out.by_id.emplace(dates[i].second, std::make_pair(static_cast<uint32_t>(i), std::move(dates[i].first)));
  return std::optional<SnapshotDates>(std::move(out));
}

// kSymbolSql's rows, sorted here by date, then symbol (byte order, as the
// BINARY collation). Snapshot dates and (snapshot, symbol) pairs are unique,
// so the order is total; a row whose snapshot is gone is dropped, as the
// join drops it. Gives nullopt when a date or symbol is not stored as text,
// a snapshot id is not an integer or a value is not a number, where the
// statement's own matching, order and error decide; the caller then runs
// kSymbolSql itself.
DbResult<std::optional<std::vector<SleeveSymbolValuePoint>>> sorted_member_values(Connection& c,
                                                                                  const std::string& sleeve_id) {
  using Result = std::optional<std::vector<SleeveSymbolValuePoint>>;
  WENDLE_TRY_ASSIGN(std::optional<SnapshotDates> dates, read_snapshot_dates(c));
  if (!dates) return Result();
  WENDLE_TRY_ASSIGN(auto stmt, c.prepare(kMemberValuesSql));
  WENDLE_TRY(stmt.bind_all(sleeve_id));
  struct Ranked {
    uint32_t date_rank;
    SleeveSymbolValuePoint point;
  };
  std::vector<Ranked> ranked;
  for (;;) {
    WENDLE_TRY_ASSIGN(bool has_row, stmt.step());
    if (!has_row) break;
    sqlite3_stmt* h = stmt.handle();
    const int value_type = sqlite3_column_type(h, 2);
    if (sqlite3_column_type(h, 0) != SQLITE_INTEGER || sqlite3_column_type(h, 1) != SQLITE_TEXT ||
        (value_type != SQLITE_FLOAT && value_type != SQLITE_INTEGER))
      return Result();
    const auto snapshot = dates->by_id.find(sqlite3_column_int64(h, 0));
    if (snapshot == dates->by_id.end()) continue;
    const Row r = stmt.row();
    Ranked p{snapshot->second.first, {}};
    p.point.snapshot_date = snapshot->second.second;
    WENDLE_TRY_ASSIGN(p.point.symbol, r.get<std::string>(1));
    WENDLE_TRY_ASSIGN(p.point.total_value, r.get<double>(2));
    ranked.push_back(std::move(p));
  }
  std::sort(ranked.begin(), ranked.end(), [](const Ranked& l, const Ranked& r) {
    if (l.date_rank != r.date_rank) return l.date_rank < r.date_rank;
    return l.point.symbol < r.point.symbol;
  });
  std::vector<SleeveSymbolValuePoint> points;
  points.reserve(ranked.size());
  for (Ranked& p : ranked) points.push_back(std::move(p.point));
  return Result(std::move(points));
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
  JsonObjectWriter out(j, 2);
  out.add("snapshotDate", p.snapshot_date);
  out.add("totalValue", p.total_value);
}

void to_json(Json& j, const SleevePerformancePoint& p) {
  JsonObjectWriter out(j, 5);
  out.add("snapshotDate", p.snapshot_date);
  out.add("totalValue", p.total_value);
  out.add("totalCostBasis", p.total_cost_basis);
  out.add("gainLossPercent", or_null(p.gain_loss_percent));
  out.add("isApproximate", p.is_approximate);
}

void to_json(Json& j, const SleeveSymbolValuePoint& p) {
  JsonObjectWriter out(j, 3);
  out.add("snapshotDate", p.snapshot_date);
  out.add("symbol", p.symbol);
  out.add("totalValue", p.total_value);
}

void to_json(Json& j, const SleeveTransactionDto& d) {
  JsonObjectWriter out(j, 6);
  out.add("order_date", d.order_date);
  out.add("symbol", d.symbol);
  out.add("action_type", d.action_type);
  out.add("net_quantity", d.net_quantity);
  out.add("weighted_avg_price", d.weighted_avg_price);
  out.add("num_orders", d.num_orders);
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
  return conn.with_conn(source, false, [&](Connection& c) -> error::AppResult<std::vector<SleeveSymbolValuePoint>> {
    WENDLE_TRY_ASSIGN(auto fast, sorted_member_values(c, sleeve_id));
    if (fast) return std::move(*fast);
    WENDLE_TRY_ASSIGN(auto rows, c.query_all(kSymbolSql, map_symbol, sleeve_id));
    return rows;
  });
}

error::AppResult<std::vector<SleeveTransactionDto>> get_sleeve_transactions(
    db::ConnectionManager& conn, const std::string& sleeve_id, std::optional<DataSource> source) {
  return conn.with_conn(source, false, [&](Connection& c) -> error::AppResult<std::vector<SleeveTransactionDto>> {
    WENDLE_TRY_ASSIGN(std::optional<std::vector<SleeveTransactionDto>> fast,
                      aggregate_member_trades(c, sleeve_id));
    if (fast) return std::move(*fast);
    WENDLE_TRY_ASSIGN(auto rows, c.query_all(kTransactionsSql, map_transaction, sleeve_id));
    return rows;
  });
}

}  // namespace wendle_finance_lib::commands::sleeve_history
