#include "commands/sleeve_history.h"

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

#include "commands/cash_line_cost.h"
#include "commands/day_average_price.h"
#include "commands/sleeve_history_kept.h"
#include "commands/sleeve_history_records.h"
#include "util/json_writer.h"
#include "util/sqlite_sum.h"

namespace wendle_finance_lib::commands::sleeve_history {
namespace {

using portfolio_core::db::Connection;
using portfolio_core::db::DbResult;
using portfolio_core::db::Row;
using portfolio_core::util::append_json_number;
using portfolio_core::util::JsonText;
using portfolio_core::util::JsonWriter;
using portfolio_core::util::SqliteSum;

// The member condition sits in the join, so a snapshot at which the sleeve
// held nothing keeps its row (and sums to 0). ?2 is the window's date
// modifier; NULL means every snapshot, an invalid one makes date() NULL and
// selects nothing.
//
// The snapshot test is written `hh.snapshot_id IN (ps.snapshot_id)`, which
// matches the same rows as `=` (both sides are integer columns), so that
// the join seeks each member's row on (snapshot_id, symbol): with `=`, and
// the index on (symbol, snapshot_id, total_value) present, SQLite instead
// builds an automatic index over every holding row at each call.
constexpr const char* kValueSql =
    "SELECT ps.snapshot_date, COALESCE(SUM(hh.total_value), 0) AS total_value "
    "FROM portfolio_snapshots ps "
    "LEFT JOIN holding_history hh ON hh.snapshot_id IN (ps.snapshot_id) "
    "AND hh.symbol IN (SELECT symbol FROM sleeve_symbols WHERE sleeve_id = ?1) "
    "WHERE (?2 IS NULL OR ps.snapshot_date >= date('now', ?2)) "
    "GROUP BY ps.snapshot_date ORDER BY ps.snapshot_date";

// A cash line at its value counts that value as its cost and no mark (see
// cash_line_cost.h). The snapshot test as in kValueSql.
const std::string& performance_sql() {
  static const std::string sql = [] {
    const std::string cash(kCashLineAtValueSql);
    return "SELECT ps.snapshot_date, COALESCE(SUM(hh.total_value), 0) AS total_value, "
           "COALESCE(SUM(CASE WHEN " +
           cash +
           " THEN hh.total_value ELSE hh.cost_basis END), 0) "
           "AS total_cost_basis, "
           "CASE WHEN SUM(CASE WHEN " +
           cash +
           " THEN 0 ELSE COALESCE(hh.is_cost_basis_approximate, 0) END) "
           "> 0 THEN 1 ELSE 0 END AS is_approximate "
           "FROM portfolio_snapshots ps "
           "LEFT JOIN holding_history hh ON hh.snapshot_id IN (ps.snapshot_id) "
           "AND hh.symbol IN (SELECT symbol FROM sleeve_symbols WHERE sleeve_id = ?1) "
           "WHERE (?2 IS NULL OR ps.snapshot_date >= date('now', ?2)) "
           "GROUP BY ps.snapshot_date ORDER BY ps.snapshot_date";
  }();
  return sql;
}

constexpr const char* kTransactionsSql =
    "SELECT t.order_date, t.symbol, t.action_type, "
    "SUM(ABS(t.quantity)) AS net_quantity, "
    "SUM(ABS(t.quantity) * t.price) / SUM(ABS(t.quantity)) AS weighted_avg_price, "
    "COUNT(*) AS num_orders "
    "FROM transactions t "
    "WHERE t.symbol IN (SELECT symbol FROM sleeve_symbols WHERE sleeve_id = ?1) "
    "GROUP BY t.order_date, t.symbol, t.action_type "
    "ORDER BY t.order_date, t.symbol, t.action_type";

DbResult<SleeveValuePoint> map_value(const Row& r) {
  SleeveValuePoint p;
  WENDLE_TRY_ASSIGN(p.snapshot_date, r.get<std::string>(0));
  WENDLE_TRY_ASSIGN(p.total_value, r.get<double>(1));
  return p;
}

// The gain over the cost basis in percent, where there is a cost basis.
void set_gain_loss_percent(SleevePerformancePoint& p) {
  if (p.total_cost_basis > 0)
    p.gain_loss_percent = (p.total_value - p.total_cost_basis) / p.total_cost_basis * 100.0;
}

DbResult<SleevePerformancePoint> map_performance(const Row& r) {
  SleevePerformancePoint p;
  WENDLE_TRY_ASSIGN(p.snapshot_date, r.get<std::string>(0));
  WENDLE_TRY_ASSIGN(p.total_value, r.get<double>(1));
  WENDLE_TRY_ASSIGN(p.total_cost_basis, r.get<double>(2));
  WENDLE_TRY_ASSIGN(p.is_approximate, r.get<int>(3));
  set_gain_loss_percent(p);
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
  WENDLE_TRY_ASSIGN(d.figures.net_quantity, r.get<double>(3));
  WENDLE_TRY_ASSIGN(std::optional<double> average, r.get<std::optional<double>>(4));
  d.figures.weighted_avg_price = day_average_price(average);
  WENDLE_TRY_ASSIGN(d.figures.num_orders, r.get<int>(5));
  return d;
}

constexpr const char* kSymbolSql =
    "SELECT ps.snapshot_date, hh.symbol, hh.total_value "
    "FROM portfolio_snapshots ps "
    "JOIN holding_history hh ON hh.snapshot_id = ps.snapshot_id "
    "WHERE hh.symbol IN (SELECT symbol FROM sleeve_symbols WHERE sleeve_id = ?1) "
    "ORDER BY ps.snapshot_date, hh.symbol, hh.id";

// Which members are cash lines, by member.
std::vector<char> cash_lines(const std::vector<std::string>& members) {
  std::vector<char> cash(members.size());
  for (size_t m = 0; m < members.size(); ++m) cash[m] = is_cash_line(members[m]);
  return cash;
}

// A performance point's sums while its rows are added.
struct PerformanceSums {
  SqliteSum value, cost;
  int64_t marks = 0;
  bool overflow = false;  // the marks' sum overflowed, which the statement reports
};

// Adds one member row to its point's sums as the performance statement sums
// it: a cash line at its value adds that value as cost and no mark.
void add_performance_row(PerformanceSums& sums, bool cash_line, double total_value,
                         std::optional<double> cost_basis, int64_t approximate) {
  sums.value.add(total_value);
  if (counts_value_as_cost(cash_line, cost_basis)) {
    sums.cost.add(total_value);
    return;
  }
  if (cost_basis) sums.cost.add(*cost_basis);
  if (__builtin_add_overflow(sums.marks, approximate, &sums.marks)) sums.overflow = true;
}

// The kept rows in the order of the rule in sleeve_history.h: member after
// member, each member's rows in id order, so each snapshot's rows are added
// in member order. add(member, position, row).
template <typename Add>
void add_member_rows(const KeptSleeveHoldings& h, Add&& add) {
  for (uint32_t m = 0; m < h.rows.size(); ++m) {
    if (!h.rows[m]) continue;
    for (const KeptHolding& row : *h.rows[m]) {
      const uint32_t at = h.position(row);
      if (at != KeptSleeveHoldings::kOutside) add(m, at, row);
    }
  }
}

std::vector<SleeveValuePoint> value_points(KeptSleeveHoldings&& h) {
  std::vector<SqliteSum> sums(h.dates.size());
  add_member_rows(h, [&](uint32_t, uint32_t at, const KeptHolding& row) { sums[at].add(row.total_value); });
  std::vector<SleeveValuePoint> points(h.dates.size());
  for (size_t i = 0; i < h.dates.size(); ++i) {
    points[i].snapshot_date = std::move(h.dates[i]);
    points[i].total_value = sums[i].value();
  }
  return points;
}

// Gives nullopt when a point's marks overflow, which the statement reports.
std::optional<std::vector<SleevePerformancePoint>> performance_points(KeptSleeveHoldings&& h) {
  const std::vector<char> cash = cash_lines(h.members);
  std::vector<PerformanceSums> sums(h.dates.size());
  add_member_rows(h, [&](uint32_t member, uint32_t at, const KeptHolding& row) {
    std::optional<double> cost;
    if (!std::isnan(row.cost_basis)) cost.emplace(row.cost_basis);
    add_performance_row(sums[at], cash[member], row.total_value, cost, row.approximate);
  });
  std::vector<SleevePerformancePoint> points(h.dates.size());
  for (size_t i = 0; i < points.size(); ++i) {
    if (sums[i].overflow) return std::nullopt;
    SleevePerformancePoint& p = points[i];
    p.snapshot_date = std::move(h.dates[i]);
    p.total_value = sums[i].value.value();
    p.total_cost_basis = sums[i].cost.value();
    p.is_approximate = sums[i].marks > 0 ? 1 : 0;
    set_gain_loss_percent(p);
  }
  return points;
}

void write(JsonWriter& out, const SleeveValuePoint& p) {
  out.begin_object();
  out.field("snapshotDate", p.snapshot_date);
  out.field("totalValue", p.total_value);
  out.end_object();
}

void write(JsonWriter& out, const SleevePerformancePoint& p) {
  out.begin_object();
  out.field("snapshotDate", p.snapshot_date);
  out.field("totalValue", p.total_value);
  out.field("totalCostBasis", p.total_cost_basis);
  out.field("gainLossPercent", p.gain_loss_percent);
  out.field("isApproximate", p.is_approximate);
  out.end_object();
}

template <typename T>
JsonText write_all(const std::vector<T>& records) {
  JsonWriter out;
  out.begin_array();
  for (const T& r : records) write(out, r);
  out.end_array();
  return std::move(out).finish();
}

// The member series and the trades are the long replies: each repeated
// date, symbol and action is escaped once, and room for the longest records
// is reserved up front (sleeve_history_records.h).

// A member row placed among the reply's records.
struct PlacedValue {
  uint32_t member;
  uint32_t row;  // in the member's rows
};

// From the kept rows: the rows counted per snapshot, then placed member
// after member (so in member order within a snapshot), each value as its
// kept text where there is one.
JsonText write_symbol_points(const KeptSleeveHoldings& h) {
  std::vector<std::string> dates(h.dates.size()), members(h.members.size());
  size_t longest_date = 0, longest_member = 0;
  for (size_t i = 0; i < dates.size(); ++i) {
    dates[i] = json_string(h.dates[i]);
    longest_date = std::max(longest_date, dates[i].size());
  }
  for (size_t m = 0; m < members.size(); ++m) {
    members[m] = json_string(h.members[m]);
    longest_member = std::max(longest_member, members[m].size());
  }
  std::vector<uint32_t> first(h.dates.size() + 1, 0);
  add_member_rows(h, [&](uint32_t, uint32_t at, const KeptHolding&) { ++first[at + 1]; });
  for (size_t i = 0; i < h.dates.size(); ++i) first[i + 1] += first[i];
  // Filled below before being read: left uninitialised.
  std::unique_ptr<PlacedValue[]> placed(new PlacedValue[first.back()]);
  std::vector<uint32_t> fill(first.begin(), first.end() - 1);
  for (uint32_t m = 0; m < h.rows.size(); ++m) {
    if (!h.rows[m]) continue;
    const std::vector<KeptHolding>& rows = *h.rows[m];
    for (uint32_t r = 0; r < rows.size(); ++r) {
      const uint32_t at = h.position(rows[r]);
      if (at != KeptSleeveHoldings::kOutside) placed[fill[at]++] = {m, r};
    }
  }
  JsonWriter out;
  out.reserve(2 + first.back() * (kSymbolRecordRoom + longest_date + longest_member));
  std::string number;
  out.begin_array();
  for (size_t i = 0; i < h.dates.size(); ++i) {
    for (uint32_t r = first[i]; r < first[i + 1]; ++r) {
      const PlacedValue& p = placed[r];
      const KeptValueTexts* texts = h.value_texts.empty() ? nullptr : h.value_texts[p.member];
      if (!texts) {
        number.clear();
        append_json_number(number, (*h.rows[p.member])[p.row].total_value);
      }
      write_member_value(out, dates[i], members[p.member],
                         texts ? texts->of(p.row) : std::string_view(number));
    }
  }
  out.end_array();
  return std::move(out).finish();
}

// From the statement's rows, already in the reply's order.
JsonText write_symbol_points(const std::vector<SleeveSymbolValuePoint>& points) {
  JsonWriter out;
  std::string number;
  out.begin_array();
  for (const SleeveSymbolValuePoint& p : points) {
    number.clear();
    append_json_number(number, p.total_value);
    write_member_value(out, json_string(p.snapshot_date), json_string(p.symbol), number);
  }
  out.end_array();
  return std::move(out).finish();
}

JsonText write_trades(const std::vector<SleeveTransactionDto>& trades) {
  JsonWriter out;
  out.reserve(2 + trades.size() * 130);
  out.begin_array();
  for (const SleeveTransactionDto& d : trades)
    write_trade(out, json_string(d.order_date), json_string(d.symbol), json_string(d.action_type), d.figures);
  out.end_array();
  return std::move(out).finish();
}

// Straight from the kept trades: each member's text made once, the kept
// dates and actions already are, and room for the longest records reserved
// up front.
JsonText write_trades(const KeptSleeveTrades& trades) {
  std::vector<std::string> members(trades.members.size());
  size_t longest_member = 0;
  for (size_t m = 0; m < members.size(); ++m) {
    members[m] = json_string(trades.members[m]);
    longest_member = std::max(longest_member, members[m].size());
  }
  JsonWriter out;
  out.reserve(2 + trades.listed.size() *
                      (kTradeRecordRoom + trades.longest_date + trades.longest_action + longest_member));
  out.begin_array();
  for (const KeptSleeveTrades::Listed& l : trades.listed) {
    const KeptTradeGroup& g = *l.group;
    write_trade(out, (*trades.date_texts)[g.date], members[l.member], (*trades.action_texts)[g.action],
                g.figures);
  }
  out.end_array();
  return std::move(out).finish();
}

}  // namespace

std::optional<std::string> days_modifier(std::optional<int32_t> days) {
  if (!days) return std::nullopt;
  return std::string("-").append(std::to_string(*days)).append(" days");
}

error::AppResult<JsonText> get_sleeve_value_history(db::ConnectionManager& conn, const std::string& sleeve_id,
                                                    std::optional<int32_t> days,
                                                    std::optional<DataSource> source) {
  return conn.with_conn(source, false, [&](Connection& c) -> error::AppResult<JsonText> {
    const std::optional<std::string> window = days_modifier(days);
    WENDLE_TRY_ASSIGN(std::optional<KeptSleeveHoldings> kept, kept_sleeve_rows(c, sleeve_id, window, false));
    if (kept) return write_all(value_points(std::move(*kept)));
    WENDLE_TRY_ASSIGN(auto rows, c.query_all(kValueSql, map_value, sleeve_id, window));
    return write_all(rows);
  });
}

error::AppResult<JsonText> get_sleeve_performance_history(db::ConnectionManager& conn,
                                                          const std::string& sleeve_id,
                                                          std::optional<int32_t> days,
                                                          std::optional<DataSource> source) {
  return conn.with_conn(source, false, [&](Connection& c) -> error::AppResult<JsonText> {
    const std::optional<std::string> window = days_modifier(days);
    WENDLE_TRY_ASSIGN(std::optional<KeptSleeveHoldings> kept, kept_sleeve_rows(c, sleeve_id, window, true));
    if (kept) {
      std::optional<std::vector<SleevePerformancePoint>> points = performance_points(std::move(*kept));
      if (points) return write_all(*points);
    }
    WENDLE_TRY_ASSIGN(auto rows, c.query_all(performance_sql(), map_performance, sleeve_id, window));
    return write_all(rows);
  });
}

error::AppResult<JsonText> get_sleeve_symbol_history(db::ConnectionManager& conn,
                                                     const std::string& sleeve_id,
                                                     std::optional<DataSource> source) {
  return conn.with_conn(source, false, [&](Connection& c) -> error::AppResult<JsonText> {
    WENDLE_TRY_ASSIGN(std::optional<KeptSleeveHoldings> kept,
                      kept_sleeve_rows(c, sleeve_id, std::nullopt, false, true));
    if (kept) return write_symbol_points(*kept);
    WENDLE_TRY_ASSIGN(auto rows, c.query_all(kSymbolSql, map_symbol, sleeve_id));
    return write_symbol_points(rows);
  });
}

error::AppResult<JsonText> get_sleeve_transactions(db::ConnectionManager& conn, const std::string& sleeve_id,
                                                   std::optional<DataSource> source) {
  return conn.with_conn(source, false, [&](Connection& c) -> error::AppResult<JsonText> {
    WENDLE_TRY_ASSIGN(std::optional<KeptSleeveTrades> kept, kept_sleeve_trades(c, sleeve_id));
    if (kept) return write_trades(*kept);
    WENDLE_TRY_ASSIGN(auto rows, c.query_all(kTransactionsSql, map_transaction, sleeve_id));
    return write_trades(rows);
  });
}

}  // namespace wendle_finance_lib::commands::sleeve_history
