#include "commands/sleeve_history.h"

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <memory>
#include <utility>

#include "commands/cash_line_cost.h"
#include "commands/sleeve_history_cache.h"
#include "commands/sleeve_holdings.h"
#include "commands/sleeve_member_rows.h"
#include "util/json_writer.h"

namespace wendle_finance_lib::commands::sleeve_history {
namespace {

using portfolio_core::db::Connection;
using portfolio_core::db::DbResult;
using portfolio_core::db::Row;
using portfolio_core::db::Statement;
using portfolio_core::util::append_json_number;
using portfolio_core::util::append_json_string;
using portfolio_core::util::JsonText;
using portfolio_core::util::JsonWriter;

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

// A cash line at its value counts that value as its cost and no mark (see
// cash_line_cost.h).
const std::string& performance_sql() {
  static const std::string sql = [] {
    const std::string cash(kCashLineAtValueSql);
    return "SELECT ps.snapshot_date, COALESCE(SUM(hh.total_value), 0) AS total_value, "
           "COALESCE(SUM(CASE WHEN " + cash + " THEN hh.total_value ELSE hh.cost_basis END), 0) "
           "AS total_cost_basis, "
           "CASE WHEN SUM(CASE WHEN " + cash + " THEN 0 ELSE COALESCE(hh.is_cost_basis_approximate, 0) END) "
           "> 0 THEN 1 ELSE 0 END AS is_approximate "
           "FROM portfolio_snapshots ps "
           "LEFT JOIN holding_history hh ON hh.snapshot_id = ps.snapshot_id "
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
    "ORDER BY t.order_date";

bool finite_real(sqlite3_stmt* h, int i) {
  return sqlite3_column_type(h, i) == SQLITE_FLOAT && std::isfinite(sqlite3_column_double(h, i));
}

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
  WENDLE_TRY_ASSIGN(d.net_quantity, r.get<double>(3));
  WENDLE_TRY_ASSIGN(d.weighted_avg_price, r.get<double>(4));
  WENDLE_TRY_ASSIGN(d.num_orders, r.get<int>(5));
  return d;
}

// The member trades as kTransactionsSql reads them, before grouping, one
// member at a time through the symbol index, which gives a member's trades in
// id order. A sleeve's trades lie far apart in the table, so a search per row
// (as the engine makes it inside one statement) beats range scans here. The
// statement's own grouping and ordering cost two temporary b-trees, which
// are far slower than grouping here.
constexpr const char* kMemberTradesSql =
    "SELECT order_date, action_type, quantity, price FROM transactions WHERE symbol = ?1";

struct MemberTrade {
  uint32_t member = 0;
  std::string order_date, action_type;
  double quantity = 0, price = 0;
};

// kTransactionsSql's groups in its order: by order date, then symbol, then
// action (byte order, as the BINARY collation and the engine's sorters keep
// equal dates in grouping order), with each group's rows summed in id order,
// as the engine visits them. Gives nullopt where SQLite's own arithmetic
// would differ from plain doubles: a value that is not a finite REAL or a
// text that is not TEXT (a type error, a conversion or a NULL result), or a
// group whose quantities sum to 0 (SQLite divides that to NULL); the caller
// then runs kTransactionsSql itself.
DbResult<std::optional<std::vector<SleeveTransactionDto>>> aggregate_member_trades(
    Connection& c, const std::string& sleeve_id) {
  using Result = std::optional<std::vector<SleeveTransactionDto>>;
  WENDLE_TRY_ASSIGN(std::optional<portfolio_core::db::Transaction> reading, begin_read(c));
  WENDLE_TRY_ASSIGN(std::optional<std::vector<std::string>> members, read_members(c, sleeve_id));
  if (!members) return Result();
  WENDLE_TRY_ASSIGN(auto stmt, c.prepare(kMemberTradesSql));
  std::vector<MemberTrade> trades;
  for (uint32_t m = 0; m < members->size(); ++m) {
    WENDLE_TRY(stmt.reset());
    WENDLE_TRY(stmt.bind_all((*members)[m]));
    for (;;) {
      WENDLE_TRY_ASSIGN(bool has_row, stmt.step());
      if (!has_row) break;
      sqlite3_stmt* h = stmt.handle();
      if (sqlite3_column_type(h, 0) != SQLITE_TEXT || sqlite3_column_type(h, 1) != SQLITE_TEXT ||
          !finite_real(h, 2) || !finite_real(h, 3))
        return Result();
      const Row r = stmt.row();
      MemberTrade t;
      t.member = m;
      WENDLE_TRY_ASSIGN(t.order_date, r.get<std::string>(0));
      WENDLE_TRY_ASSIGN(t.action_type, r.get<std::string>(1));
      t.quantity = sqlite3_column_double(h, 2);
      t.price = sqlite3_column_double(h, 3);
      trades.push_back(std::move(t));
    }
  }
  // Each member's trades arrive in id order; a stable sort keeps it within a
  // group.
  // Sorting positions rather than the trades spares moving their texts.
  std::vector<uint32_t> order(trades.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<uint32_t>(i);
  std::stable_sort(order.begin(), order.end(), [&trades](uint32_t li, uint32_t ri) {
    const MemberTrade& l = trades[li];
    const MemberTrade& r = trades[ri];
    if (int d = l.order_date.compare(r.order_date)) return d < 0;
    if (l.member != r.member) return l.member < r.member;
    return l.action_type < r.action_type;
  });
  std::vector<SleeveTransactionDto> groups;
  const MemberTrade* group_head = nullptr;
  double weighted = 0;
  auto close_group = [&]() {
    SleeveTransactionDto& g = groups.back();
    if (g.net_quantity == 0) return false;
    g.weighted_avg_price = weighted / g.net_quantity;
    return true;
  };
  for (uint32_t i : order) {
    const MemberTrade& t = trades[i];
    const bool same = group_head && group_head->member == t.member &&
                      group_head->order_date == t.order_date && group_head->action_type == t.action_type;
    if (!same) {
      if (group_head && !close_group()) return Result();
      SleeveTransactionDto d;
      d.order_date = t.order_date;
      d.symbol = (*members)[t.member];
      d.action_type = t.action_type;
      groups.push_back(std::move(d));
      group_head = &t;
      weighted = 0;
    }
    SleeveTransactionDto& g = groups.back();
    g.net_quantity += std::fabs(t.quantity);
    weighted += std::fabs(t.quantity) * t.price;
    ++g.num_orders;
  }
  if (group_head && !close_group()) return Result();
  return Result(std::move(groups));
}

constexpr const char* kSymbolSql =
    "SELECT ps.snapshot_date, hh.symbol, hh.total_value "
    "FROM portfolio_snapshots ps "
    "JOIN holding_history hh ON hh.snapshot_id = ps.snapshot_id "
    "WHERE hh.symbol IN (SELECT symbol FROM sleeve_symbols WHERE sleeve_id = ?1) "
    "ORDER BY ps.snapshot_date, hh.symbol";

// The value and performance statements' sums from the member rows: each
// snapshot's rows added in member order, as the statements visit them.
std::vector<SleeveValuePoint> value_points(SleeveHoldings&& h) {
  std::vector<SleeveValuePoint> points(h.dates.size());
  for (size_t i = 0; i < h.dates.size(); ++i) {
    SleeveValuePoint& p = points[i];
    p.snapshot_date = std::move(h.dates[i]);
    for (uint32_t r = h.first_row[i]; r < h.first_row[i + 1]; ++r) p.total_value += h.rows[r].total_value;
  }
  return points;
}

// Which members are cash lines, by member.
std::vector<char> cash_lines(const std::vector<std::string>& members) {
  std::vector<char> cash(members.size());
  for (size_t m = 0; m < members.size(); ++m) cash[m] = is_cash_line(members[m]);
  return cash;
}

// Adds one member row to its point as the performance statement sums it: a
// cash line at its value adds that value as cost and no mark. False when
// the marks' sum overflows, which the statement reports.
bool add_performance_row(SleevePerformancePoint& p, int64_t& marks, bool cash_line, double total_value,
                         std::optional<double> cost_basis, int64_t approximate) {
  p.total_value += total_value;
  if (counts_value_as_cost(cash_line, cost_basis)) {
    p.total_cost_basis += total_value;
    return true;
  }
  if (cost_basis) p.total_cost_basis += *cost_basis;
  return !__builtin_add_overflow(marks, approximate, &marks);
}

// Gives nullopt when the marks' sum overflows, which the statement reports.
std::optional<std::vector<SleevePerformancePoint>> performance_points(SleeveHoldings&& h) {
  const std::vector<char> cash = cash_lines(h.members);
  std::vector<SleevePerformancePoint> points(h.dates.size());
  for (size_t i = 0; i < h.dates.size(); ++i) {
    SleevePerformancePoint& p = points[i];
    p.snapshot_date = std::move(h.dates[i]);
    int64_t marks = 0;
    for (uint32_t r = h.first_row[i]; r < h.first_row[i + 1]; ++r) {
      const MemberHolding& row = h.rows[r];
      if (!add_performance_row(p, marks, cash[row.member], row.total_value, row.cost_basis, row.approximate))
        return std::nullopt;
    }
    p.is_approximate = marks > 0 ? 1 : 0;
    set_gain_loss_percent(p);
  }
  return points;
}

// The same sums from the copy's rows: member after member, each member's
// rows in id order, so each snapshot's rows are again added in member order.
// add(member, position, row).
template <typename Add>
void add_member_rows(const CachedSleeveHoldings& h, Add&& add) {
  for (uint32_t m = 0; m < h.rows.size(); ++m) {
    if (!h.rows[m]) continue;
    for (const CachedHolding& row : *h.rows[m]) {
      const uint32_t at = h.position(row);
      if (at != CachedSleeveHoldings::kOutside) add(m, at, row);
    }
  }
}

std::vector<SleeveValuePoint> value_points(CachedSleeveHoldings&& h) {
  std::vector<SleeveValuePoint> points(h.dates.size());
  for (size_t i = 0; i < h.dates.size(); ++i) points[i].snapshot_date = std::move(h.dates[i]);
  add_member_rows(h, [&](uint32_t, uint32_t at, const CachedHolding& row) {
    points[at].total_value += row.total_value;
  });
  return points;
}

std::optional<std::vector<SleevePerformancePoint>> performance_points(CachedSleeveHoldings&& h) {
  const std::vector<char> cash = cash_lines(h.members);
  std::vector<SleevePerformancePoint> points(h.dates.size());
  std::vector<int64_t> marks(h.dates.size(), 0);
  for (size_t i = 0; i < h.dates.size(); ++i) points[i].snapshot_date = std::move(h.dates[i]);
  bool overflow = false;
  add_member_rows(h, [&](uint32_t member, uint32_t at, const CachedHolding& row) {
    const std::optional<double> cost =
        std::isnan(row.cost_basis) ? std::nullopt : std::optional<double>(row.cost_basis);
    if (!add_performance_row(points[at], marks[at], cash[member], row.total_value, cost, row.approximate))
      overflow = true;
  });
  if (overflow) return std::nullopt;
  for (size_t i = 0; i < points.size(); ++i) {
    SleevePerformancePoint& p = points[i];
    p.is_approximate = marks[i] > 0 ? 1 : 0;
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

void write_symbol_point(JsonWriter& out, std::string_view date, std::string_view symbol, double value) {
  out.begin_object();
  out.field("snapshotDate", date);
  out.field("symbol", symbol);
  out.field("totalValue", value);
  out.end_object();
}

void write(JsonWriter& out, const SleeveSymbolValuePoint& p) {
  write_symbol_point(out, p.snapshot_date, p.symbol, p.total_value);
}

template <typename T>
JsonText write_all(const std::vector<T>& records) {
  JsonWriter out;
  out.begin_array();
  for (const T& r : records) write(out, r);
  out.end_array();
  return std::move(out).finish();
}

// The member series and the trades are the long replies. They are written
// as the writer writes them, but each record's keys as one text and each
// repeated date and symbol escaped once.
// A member row placed among the reply's records.
struct PlacedValue {
  uint32_t member;
  uint32_t row;  // in the member's rows
};

// Room for one member-series record beside its snapshot's and its member's
// parts: the longest text a number takes ("-1.2345678901234567e-308") and
// the closing brace.
constexpr size_t kSymbolRecordRoom = 24 + 1;

// From the copy: the rows counted per snapshot, then placed member after
// member (so in member order within a snapshot), and the reply written with
// room for its longest records reserved up front, each value as the copy
// keeps its text where it does.
JsonText write_symbol_points(const CachedSleeveHoldings& h) {
  // Every record of a snapshot starts alike up to its symbol, and every
  // record of a member goes on alike up to its value.
  std::vector<std::string> heads(h.dates.size()), members(h.members.size());
  size_t longest_head = 0, longest_member = 0;
  for (size_t i = 0; i < heads.size(); ++i) {
    heads[i] = ",{\"snapshotDate\":";
    append_json_string(heads[i], h.dates[i]);
    heads[i] += ",\"symbol\":";
    longest_head = std::max(longest_head, heads[i].size());
  }
  for (size_t m = 0; m < members.size(); ++m) {
    append_json_string(members[m], h.members[m]);
    members[m] += ",\"totalValue\":";
    longest_member = std::max(longest_member, members[m].size());
  }
  std::vector<uint32_t> first(h.dates.size() + 1, 0);
  add_member_rows(h, [&](uint32_t, uint32_t at, const CachedHolding&) { ++first[at + 1]; });
  for (size_t i = 0; i < h.dates.size(); ++i) first[i + 1] += first[i];
  // Filled below before being read: left uninitialised.
  std::unique_ptr<PlacedValue[]> placed(new PlacedValue[first.back()]);
  std::vector<uint32_t> fill(first.begin(), first.end() - 1);
  for (uint32_t m = 0; m < h.rows.size(); ++m) {
    if (!h.rows[m]) continue;
    const std::vector<CachedHolding>& rows = *h.rows[m];
    for (uint32_t r = 0; r < rows.size(); ++r) {
      const uint32_t at = h.position(rows[r]);
      if (at != CachedSleeveHoldings::kOutside) placed[fill[at]++] = {m, r};
    }
  }
  // Written in place into room for the longest records, then cut to size.
  std::string out(2 + first.back() * (kSymbolRecordRoom + longest_head + longest_member), '\0');
  char* at = out.data();
  auto put = [&at](std::string_view text) {
    std::memcpy(at, text.data(), text.size());
    at += text.size();
  };
  std::string number;
  *at++ = '[';
  for (size_t i = 0; i < h.dates.size(); ++i) {
    for (uint32_t r = first[i]; r < first[i + 1]; ++r) {
      // The head's comma only between records.
      put(r == 0 ? std::string_view(heads[i]).substr(1) : std::string_view(heads[i]));
      const PlacedValue& p = placed[r];
      put(members[p.member]);
      const CachedValueTexts* texts = h.value_texts.empty() ? nullptr : h.value_texts[p.member];
      if (texts) {
        put(texts->of(p.row));
      } else {
        number.clear();
        append_json_number(number, (*h.rows[p.member])[p.row].total_value);
        put(number);
      }
      *at++ = '}';
    }
  }
  *at++ = ']';
  out.resize(static_cast<size_t>(at - out.data()));
  return JsonText{std::move(out)};
}

JsonText write_symbol_points(const SleeveHoldings& h) {
  std::vector<std::string> dates(h.dates.size()), members(h.members.size());
  for (size_t i = 0; i < dates.size(); ++i) append_json_string(dates[i], h.dates[i]);
  for (size_t m = 0; m < members.size(); ++m) append_json_string(members[m], h.members[m]);
  std::string out;
  out.reserve(2 + h.rows.size() * 72);
  out += '[';
  for (size_t i = 0; i < h.dates.size(); ++i) {
    for (uint32_t r = h.first_row[i]; r < h.first_row[i + 1]; ++r) {
      if (out.size() > 1) out += ',';
      out += "{\"snapshotDate\":";
      out += dates[i];
      out += ",\"symbol\":";
      out += members[h.rows[r].member];
      out += ",\"totalValue\":";
      append_json_number(out, h.rows[r].total_value);
      out += '}';
    }
  }
  out += ']';
  return JsonText{std::move(out)};
}

// Room for one trade record beside its three parts: the keys after the
// quantity and the longest texts the numbers take
// ("-1.2345678901234567e-308", a 32-bit count).
constexpr size_t kTradeRecordRoom = 40 + 2 * 24 + 11;

// One trade record from its parts (see CachedSleeveTrades; the member's is
// <symbol>,"action_type":).
void append_trade(std::string& out, std::string_view date_head, std::string_view member_part,
                  std::string_view action_part, double net_quantity, double weighted_avg_price, int32_t num_orders) {
  if (out.size() > 1) out += ',';
  out += date_head;
  out += member_part;
  out += action_part;
  append_json_number(out, net_quantity);
  out += ",\"weighted_avg_price\":";
  append_json_number(out, weighted_avg_price);
  out += ",\"num_orders\":";
  std::array<char, 16> digits{};
  out.append(digits.data(), std::to_chars(digits.data(), digits.data() + digits.size(), num_orders).ptr);
  out += '}';
}

JsonText write_trades(const std::vector<SleeveTransactionDto>& trades) {
  std::string out;
  out.reserve(2 + trades.size() * 130);
  out += '[';
  for (const SleeveTransactionDto& d : trades) {
    append_trade(out, record_part(kTradeHead, d.order_date, kTradeMemberTail),
                 record_part("", d.symbol, kTradeSymbolTail), record_part("", d.action_type, kTradeActionTail),
                 d.net_quantity, d.weighted_avg_price, d.num_orders);
  }
  out += ']';
  return JsonText{std::move(out)};
}

// Straight from the copy: each member's part made once, the copy's dates
// and actions already are, and room for the longest records reserved up
// front.
JsonText write_trades(const CachedSleeveTrades& trades) {
  std::vector<std::string> members(trades.members.size());
  size_t longest_member = 0;
  for (size_t m = 0; m < members.size(); ++m) {
    members[m] = record_part("", trades.members[m], kTradeSymbolTail);
    longest_member = std::max(longest_member, members[m].size());
  }
  std::string out;
  out.reserve(2 + trades.listed.size() *
                      (kTradeRecordRoom + trades.longest_head + trades.longest_action + longest_member));
  out += '[';
  for (const CachedSleeveTrades::Listed& l : trades.listed) {
    const CachedTradeGroup& g = *l.group;
    append_trade(out, (*trades.date_heads)[g.date], members[l.member], (*trades.action_parts)[g.action],
                 g.net_quantity, g.weighted_avg_price, g.num_orders);
  }
  out += ']';
  return JsonText{std::move(out)};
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
    WENDLE_TRY_ASSIGN(std::optional<CachedSleeveHoldings> cached, cached_sleeve_rows(c, sleeve_id, window, false));
    if (cached) return write_all(value_points(std::move(*cached)));
    WENDLE_TRY_ASSIGN(std::optional<SleeveHoldings> holdings, read_sleeve_holdings(c, sleeve_id, window, false));
    if (holdings) return write_all(value_points(std::move(*holdings)));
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
    WENDLE_TRY_ASSIGN(std::optional<CachedSleeveHoldings> cached, cached_sleeve_rows(c, sleeve_id, window, true));
    if (cached) {
      std::optional<std::vector<SleevePerformancePoint>> points = performance_points(std::move(*cached));
      if (points) return write_all(*points);
    }
    WENDLE_TRY_ASSIGN(std::optional<SleeveHoldings> holdings, read_sleeve_holdings(c, sleeve_id, window, true));
    if (holdings) {
      std::optional<std::vector<SleevePerformancePoint>> points = performance_points(std::move(*holdings));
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
    WENDLE_TRY_ASSIGN(std::optional<CachedSleeveHoldings> cached,
                      cached_sleeve_rows(c, sleeve_id, std::nullopt, false, true));
    if (cached) return write_symbol_points(*cached);
    WENDLE_TRY_ASSIGN(std::optional<SleeveHoldings> holdings, read_sleeve_holdings(c, sleeve_id, std::nullopt, false));
    if (holdings) return write_symbol_points(*holdings);
    WENDLE_TRY_ASSIGN(auto rows, c.query_all(kSymbolSql, map_symbol, sleeve_id));
    return write_all(rows);
  });
}

error::AppResult<JsonText> get_sleeve_transactions(db::ConnectionManager& conn, const std::string& sleeve_id,
                                                   std::optional<DataSource> source) {
  return conn.with_conn(source, false, [&](Connection& c) -> error::AppResult<JsonText> {
    WENDLE_TRY_ASSIGN(std::optional<CachedSleeveTrades> cached, cached_sleeve_trades(c, sleeve_id));
    if (cached) return write_trades(*cached);
    WENDLE_TRY_ASSIGN(std::optional<std::vector<SleeveTransactionDto>> fast,
                      aggregate_member_trades(c, sleeve_id));
    if (fast) return write_trades(*fast);
    WENDLE_TRY_ASSIGN(auto rows, c.query_all(kTransactionsSql, map_transaction, sleeve_id));
    return write_trades(rows);
  });
}

}  // namespace wendle_finance_lib::commands::sleeve_history
