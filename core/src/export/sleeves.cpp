#include "export/sleeves.h"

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

db::DbResult<Sleeve> map_sleeve(const db::Row& row, db::Connection& conn, std::optional<db::Statement>& members) {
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

template <typename T>
nlohmann::ordered_json or_null(const std::optional<T>& value) {
  return value ? nlohmann::ordered_json(*value) : nlohmann::ordered_json(nullptr);
}

}  // namespace

void to_json(nlohmann::ordered_json& json, const Sleeve& s) {
  json = nlohmann::ordered_json::object();
  json["sleeveId"] = s.sleeve_id;
  json["name"] = s.name;
  json["role"] = or_null(s.role);
  json["notesMarkdown"] = or_null(s.notes_markdown);
  json["displayOrder"] = s.display_order;
  json["symbolCount"] = s.symbol_count;
  json["totalValue"] = s.total_value;
  json["totalCostBasis"] = s.total_cost_basis;
  json["percentOfPortfolio"] = s.percent_of_portfolio;
  json["symbols"] = s.symbols;
  json["createdAt"] = s.created_at;
  json["updatedAt"] = s.updated_at;
}

error::CoreResult<std::vector<Sleeve>> load_all(db::Connection& conn) {
  std::optional<db::Statement> members;
  WENDLE_TRY_ASSIGN(auto sleeves,
                    conn.query_all(kSleeveSummarySql,
                                   [&](const db::Row& row) { return map_sleeve(row, conn, members); }));
  return sleeves;
}

}  // namespace portfolio_core::exports::sleeves
