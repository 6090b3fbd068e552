#include "export/sleeves.h"

namespace portfolio_core::exports::sleeves {

namespace {

db::DbResult<std::vector<std::string>> symbols_of(db::Connection& conn, const std::string& sleeve_id) {
  return conn.query_all(
      "SELECT symbol FROM sleeve_symbols WHERE sleeve_id = ?1 ORDER BY symbol",
      [](const db::Row& row) { return row.get<std::string>(0); }, sleeve_id);
}

template <typename T>
db::DbResult<T> or_default(const db::Row& row, int index, T fallback) {
  WENDLE_TRY_ASSIGN(std::optional<T> value, row.get<std::optional<T>>(index));
  return value.value_or(std::move(fallback));
}

db::DbResult<Sleeve> map_sleeve(const db::Row& row, db::Connection& conn) {
  Sleeve s;
  WENDLE_TRY_ASSIGN(s.sleeve_id, row.get<std::string>(0));
  WENDLE_TRY_ASSIGN(s.symbols, symbols_of(conn, s.sleeve_id));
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
  // The view orders the rows itself.
  WENDLE_TRY_ASSIGN(auto sleeves,
                    conn.query_all("SELECT sleeve_id, name, role, notes_markdown, display_order, "
                                   "symbol_count, total_value, total_cost_basis, "
                                   "percent_of_portfolio, created_at, updated_at "
                                   "FROM sleeve_summary",
                                   [&](const db::Row& row) { return map_sleeve(row, conn); }));
  return sleeves;
}

}  // namespace portfolio_core::exports::sleeves
