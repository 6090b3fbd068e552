#include "export/sleeves.h"

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <string_view>
#include <unordered_map>

#include "db/if_handled.h"
#include "export/holding_sums.h"
#include "export/listed_sums.h"
#include "util/sqlite_sum.h"

namespace portfolio_core::exports::sleeves {

namespace {

// A sleeve's members; the statement is prepared on first use (after the
// listing's own, as before) and reused for every sleeve.
db::DbResult<std::vector<std::string>> symbols_of(db::Connection& conn, std::optional<db::Statement>& members,
                                                  const std::string& sleeve_id) {
  if (!members) {
    WENDLE_TRY_ASSIGN(db::Statement prepared,
                      conn.prepare("SELECT symbol FROM sleeve_symbols WHERE sleeve_id = ?1 ORDER BY symbol"));
    members.emplace(std::move(prepared));
  }
  WENDLE_TRY(members->reset());
  WENDLE_TRY(members->bind_all(sleeve_id));
  std::vector<std::string> symbols;
  for (;;) {
    WENDLE_TRY_ASSIGN(bool has_row, members->step());
    if (!has_row) break;
    WENDLE_TRY_ASSIGN(std::string symbol, members->row().get<std::string>(0));
    symbols.push_back(std::move(symbol));
  }
  return symbols;
}

// The rows of the sleeve_summary view, computed as the view computes them,
// except that portfolio_summary is worked out once instead of three times
// (the view joins it and divides by its total twice). The sums see their
// rows in the view's order: the total in portfolio_summary's own order, a
// sleeve's values in member order.
constexpr const char* kSleeveSummarySql =
    "WITH ps AS MATERIALIZED (SELECT symbol, total_value, total_cost_basis FROM portfolio_summary), "
    "portfolio AS MATERIALIZED (SELECT SUM(total_value) AS total FROM ps) "
    "SELECT sl.sleeve_id, sl.name, sl.role, sl.notes_markdown, sl.display_order, "
    "COUNT(DISTINCT ss.symbol) AS symbol_count, "
    "COALESCE(SUM(ps.total_value), 0) AS total_value, "
    "COALESCE(SUM(ps.total_cost_basis), 0) AS total_cost_basis, "
    "CASE WHEN (SELECT total FROM portfolio) > 0 "
    "THEN ROUND(COALESCE(SUM(ps.total_value), 0) / (SELECT total FROM portfolio) * 100, 2) ELSE 0 "
    "END AS percent_of_portfolio, "
    "sl.created_at, sl.updated_at "
    "FROM sleeves sl "
    "LEFT JOIN sleeve_symbols ss ON ss.sleeve_id = sl.sleeve_id "
    "LEFT JOIN ps ON ps.symbol = ss.symbol "
    "GROUP BY sl.sleeve_id, sl.name, sl.role, sl.notes_markdown, sl.display_order, sl.created_at, "
    "sl.updated_at "
    "ORDER BY sl.display_order ASC, total_value DESC, sl.name ASC";

template <typename T>
db::DbResult<T> or_default(const db::Row& row, int index, T fallback) {
  WENDLE_TRY_ASSIGN(std::optional<T> value, row.get<std::optional<T>>(index));
  return value.value_or(std::move(fallback));
}

db::DbResult<Sleeve> map_sleeve(const db::Row& row, db::Connection& conn,
                                std::optional<db::Statement>& members) {
  Sleeve s;
  WENDLE_TRY_ASSIGN(s.sleeve_id, row.get<std::string>(0));
  WENDLE_TRY_ASSIGN(s.symbols, symbols_of(conn, members, s.sleeve_id));
  WENDLE_TRY_ASSIGN(s.name, row.get<std::string>(1));
  WENDLE_TRY_ASSIGN(s.role, row.get<std::optional<std::string>>(2));
  WENDLE_TRY_ASSIGN(s.notes_markdown, row.get<std::optional<std::string>>(3));
  WENDLE_TRY_ASSIGN(s.display_order, or_default<int64_t>(row, 4, 0));
  WENDLE_TRY_ASSIGN(s.symbol_count, or_default<int64_t>(row, 5, 0));
  WENDLE_TRY_ASSIGN(s.total_value, or_default<double>(row, 6, 0.0));
  WENDLE_TRY_ASSIGN(s.total_cost_basis, or_default<double>(row, 7, 0.0));
  WENDLE_TRY_ASSIGN(s.percent_of_portfolio, or_default<double>(row, 8, 0.0));
  WENDLE_TRY_ASSIGN(s.created_at, or_default<std::string>(row, 9, ""));
  WENDLE_TRY_ASSIGN(s.updated_at, or_default<std::string>(row, 10, ""));
  return s;
}

// A sleeve's members in byte order, each with its position in Listed
// (kNotListed when the symbol is not in `symbols`).
constexpr size_t kNotListed = static_cast<size_t>(-1);
struct Members {
  std::vector<std::string> symbols;
  std::vector<size_t> listed_at;
};

// The statement above, worked out in one pass over each table (the symbol
// sums from the connection's kept value while they are current), summed by
// the rule of export/holding_sums.h: members by sleeve in byte order (the
// order its plan joins them, through the primary key of sleeve_symbols),
// the portfolio total over the symbols in byte order; the final order is the
// statement's, whose last key, the unique name, leaves no ties. Gives
// nullopt when a stored value is not plain (db/if_handled.h: here a key or
// name that is not text, a display order that is not an integer, a text
// column holding another type) or a sum is not finite; the statement then
// runs itself.
db::IfHandled<std::vector<Sleeve>> load_in_one_pass(db::Connection& conn) {
  using Result = std::optional<std::vector<Sleeve>>;
  WENDLE_TRY_ASSIGN(const listed_sums::Listed* listed, listed_sums::current(conn));
  if (!listed) return Result();
  const double portfolio = listed->portfolio;

  auto text_or_null = [](sqlite3_stmt* h, int column) {
    const int type = sqlite3_column_type(h, column);
    return type == SQLITE_TEXT || type == SQLITE_NULL;
  };
  WENDLE_TRY_ASSIGN(db::Statement members,
                    conn.prepare("SELECT sleeve_id, symbol FROM sleeve_symbols ORDER BY sleeve_id, symbol"));
  std::unordered_map<std::string, Members> members_of;
  Members* current = nullptr;  // the previous row's sleeve; rows come sleeve by sleeve
  std::string current_id;
  for (;;) {
    WENDLE_TRY_ASSIGN(bool has_row, members.step());
    if (!has_row) break;
    sqlite3_stmt* h = members.handle();
    if (sqlite3_column_type(h, 0) != SQLITE_TEXT || sqlite3_column_type(h, 1) != SQLITE_TEXT) return Result();
    const std::string_view sleeve_id = holding_sums::text_of(h, 0);
    if (!current || sleeve_id != current_id) {
      current_id.assign(sleeve_id);
      current = &members_of[current_id];
    }
    const std::string_view symbol = holding_sums::text_of(h, 1);
    auto found = listed->position.find(symbol);
    current->symbols.emplace_back(symbol);
    current->listed_at.push_back(found == listed->position.end() ? kNotListed : found->second);
  }

  WENDLE_TRY_ASSIGN(db::Statement percent, conn.prepare("SELECT ROUND(?1 / ?2 * 100, 2)"));
  WENDLE_TRY_ASSIGN(db::Statement rows,
                    conn.prepare("SELECT sleeve_id, name, role, notes_markdown, display_order, created_at, "
                                 "updated_at FROM sleeves"));
  std::vector<Sleeve> sleeves;
  for (;;) {
    WENDLE_TRY_ASSIGN(bool has_row, rows.step());
    if (!has_row) break;
    sqlite3_stmt* h = rows.handle();
    if (sqlite3_column_type(h, 0) != SQLITE_TEXT || sqlite3_column_type(h, 1) != SQLITE_TEXT ||
        sqlite3_column_type(h, 4) != SQLITE_INTEGER || !text_or_null(h, 2) || !text_or_null(h, 3) ||
        !text_or_null(h, 5) || !text_or_null(h, 6))
      return Result();
    const db::Row row = rows.row();
    Sleeve s;
    WENDLE_TRY_ASSIGN(s.sleeve_id, row.get<std::string>(0));
    WENDLE_TRY_ASSIGN(s.name, row.get<std::string>(1));
    WENDLE_TRY_ASSIGN(s.role, row.get<std::optional<std::string>>(2));
    WENDLE_TRY_ASSIGN(s.notes_markdown, row.get<std::optional<std::string>>(3));
    WENDLE_TRY_ASSIGN(s.display_order, row.get<int64_t>(4));
    WENDLE_TRY_ASSIGN(s.created_at, or_default<std::string>(row, 5, ""));
    WENDLE_TRY_ASSIGN(s.updated_at, or_default<std::string>(row, 6, ""));
    bool valued = false;
    if (auto found = members_of.find(s.sleeve_id); found != members_of.end()) {
      // A listed member that is not held adds the integer 0, which leaves
      // SUM() as it was: only the held ones are added.
      util::SqliteSum value, cost;
      for (size_t at : found->second.listed_at) {
        if (at == kNotListed) continue;
        valued = true;
        const listed_sums::ListedSums& member = listed->sums[at];
        if (!member.held) continue;
        value.add(member.value.total());
        cost.add(member.cost.total());
      }
      s.total_value = value.value();
      s.total_cost_basis = cost.value();
      s.symbols = std::move(found->second.symbols);
    }
    s.symbol_count = static_cast<int64_t>(s.symbols.size());
    if (!std::isfinite(s.total_value) || !std::isfinite(s.total_cost_basis)) return Result();
    if (valued && portfolio > 0) {
      WENDLE_TRY(percent.reset());
      WENDLE_TRY(percent.bind(1, s.total_value));
      WENDLE_TRY(percent.bind(2, portfolio));
      WENDLE_TRY_ASSIGN(bool has_value, percent.step());
      if (has_value) {
        WENDLE_TRY_ASSIGN(s.percent_of_portfolio, or_default<double>(percent.row(), 0, 0.0));
      }
    }
    sleeves.push_back(std::move(s));
  }
  std::sort(sleeves.begin(), sleeves.end(), [](const Sleeve& l, const Sleeve& r) {
    if (l.display_order != r.display_order) return l.display_order < r.display_order;
    if (l.total_value != r.total_value) return l.total_value > r.total_value;
    return l.name < r.name;
  });
  return Result(std::move(sleeves));
}

}  // namespace

util::JsonText to_json_text(const std::vector<Sleeve>& sleeves) {
  util::JsonWriter out;
  out.begin_array();
  for (const Sleeve& s : sleeves) {
    out.begin_object();
    out.field("sleeveId", s.sleeve_id);
    out.field("name", s.name);
    out.field("role", s.role);
    out.field("notesMarkdown", s.notes_markdown);
    out.field("displayOrder", s.display_order);
    out.field("symbolCount", s.symbol_count);
    out.field("totalValue", s.total_value);
    out.field("totalCostBasis", s.total_cost_basis);
    out.field("percentOfPortfolio", s.percent_of_portfolio);
    out.key("symbols");
    out.begin_array();
    for (const std::string& symbol : s.symbols) out.value(symbol);
    out.end_array();
    out.field("createdAt", s.created_at);
    out.field("updatedAt", s.updated_at);
    out.end_object();
  }
  out.end_array();
  return std::move(out).finish();
}

error::CoreResult<std::vector<Sleeve>> load_all(db::Connection& conn) {
  // Any failure of the shortcut is left to the statement to meet and report.
  if (auto fast = load_in_one_pass(conn); fast && *fast) return std::move(**fast);
  std::optional<db::Statement> members;
  WENDLE_TRY_ASSIGN(auto sleeves, conn.query_all(kSleeveSummarySql, [&](const db::Row& row) {
    return map_sleeve(row, conn, members);
  }));
  return sleeves;
}

}  // namespace portfolio_core::exports::sleeves
