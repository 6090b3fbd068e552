/*
 * Decodes a JSON list of per-symbol market-data edits and applies them one at a time on the write
 * connection. For each record, apply_update builds an UPDATE that sets only the fields the record
 * carries, plus last_updated. When that changes no row, it inserts a new row. A record that fails
 * to prepare, bind, run or insert is counted as failed and does not stop the list. The loop runs
 * inside all_or_nothing, and the counts and a message form the reply.
 */
#include "commands/market_data.h"

#include "util/text.h"

namespace wendle_finance_lib::commands::market_data {

using bridge::Decoded;
using error::AppResult;
using portfolio_core::fail;
using portfolio_core::db::Connection;
using portfolio_core::db::DataSource;

namespace {

Decoded<std::optional<double>> optional_number(const Json& object, const char* key) {
  auto it = object.find(key);
  // A missing key and an explicit null both decode to an empty optional; the UPDATE then leaves
  // that column as it is.
  if (it == object.end() || it->is_null()) return std::optional<double>();
  WENDLE_TRY_ASSIGN(double v, bridge::decode_f64(*it));
  return std::optional<double>(v);
}

}  // namespace

Decoded<MarketDataUpdate> MarketDataUpdate::from_json(const Json& v) {
  if (!v.is_object()) return fail(bridge::invalid_type(v, "struct MarketDataUpdate"));
  MarketDataUpdate u;
  auto symbol = v.find("symbol");
  // symbol is the only required key; a record may carry none of the four numbers.
  if (symbol == v.end()) return fail(std::string("missing field `symbol`"));
  WENDLE_TRY_ASSIGN(u.symbol, bridge::decode_string(*symbol));
  WENDLE_TRY_ASSIGN(u.trailing_yield, optional_number(v, "trailing_yield"));
  WENDLE_TRY_ASSIGN(u.yield_30_day_sec, optional_number(v, "yield_30_day_sec"));
  WENDLE_TRY_ASSIGN(u.trailing_pe, optional_number(v, "trailing_pe"));
  WENDLE_TRY_ASSIGN(u.current_price, optional_number(v, "current_price"));
  return u;
}

Decoded<MarketDataUpdateList> MarketDataUpdateList::from_json(const Json& v) {
  if (!v.is_array()) return fail(bridge::invalid_type(v, "a sequence"));
  MarketDataUpdateList list;
  // The first item that fails to decode fails the whole list, so no partial list is returned.
  for (const Json& item : v) {
    WENDLE_TRY_ASSIGN(MarketDataUpdate u, MarketDataUpdate::from_json(item));
    list.items.push_back(std::move(u));
  }
  return list;
}

void to_json(Json& j, const MarketDataUpdateSummary& s) {
  j = Json::object();
  j["total_updated"] = s.total_updated;
  j["successful"] = s.successful;
  j["failed"] = s.failed;
  j["message"] = s.message;
}

namespace {

// Applies one record; true when a row was changed or inserted.
bool apply_update(Connection& conn, const MarketDataUpdate& u, const std::string& price_day) {
  // Only surrounding whitespace is removed; the case is kept, so the WHERE compares against the
  // stored spelling exactly.
  const std::string symbol(portfolio_core::util::trim(u.symbol));
  // The statement is built from the fixed column names only; values are bound.
  std::string sql = "UPDATE market_data SET ";
  std::vector<double> values;
  const std::pair<const char*, const std::optional<double>*> fields[] = {
      {"trailing_yield", &u.trailing_yield},
      {"yield_30_day_sec", &u.yield_30_day_sec},
      {"trailing_pe", &u.trailing_pe},
      {"current_price", &u.current_price}};
  // Example: with only trailing_pe = 15 and current_price = 100, the text becomes "UPDATE
  // market_data SET trailing_pe = ?, current_price = ?, price_date = ?, last_updated =
  // CURRENT_TIMESTAMP WHERE symbol = ?", bound to 15, 100, price_day and the symbol.
  for (const auto& [column, value] : fields) {
    if (!*value) continue;
    sql += std::string(column) + " = ?, ";
    values.push_back(**value);
  }
  // A price set here is of the edit's trading day.
  if (u.current_price) sql += "price_date = ?, ";
  sql += "last_updated = CURRENT_TIMESTAMP WHERE symbol = ?";

  auto stmt = conn.prepare(sql);
  if (!stmt) return false;
  // Each plain ? takes the next index from 1, so the binds must run in the order the text was
  // built: numbers, then price_day, then symbol.
  int index = 0;
  for (double v : values) {
    if (!stmt->bind(++index, v)) return false;
  }
  if (u.current_price && !stmt->bind(++index, price_day)) return false;
  if (!stmt->bind(++index, symbol) || !stmt->run()) return false;
  // changes() reports the rows of the UPDATE just run. A record that carries no numbers still sets
  // last_updated, so it succeeds whenever its row exists.
  if (conn.changes() > 0) return true;

  // Reached only when no row matched the symbol. The CASE stores price_date only when a price was
  // given, and a record without numbers creates a row of NULL values.
  auto inserted = conn.execute(
      "INSERT OR IGNORE INTO market_data (symbol, trailing_yield, yield_30_day_sec, trailing_pe, "
      "current_price, price_date) "
      "VALUES (?1, ?2, ?3, ?4, ?5, CASE WHEN ?5 IS NULL THEN NULL ELSE ?6 END)",
      symbol, u.trailing_yield, u.yield_30_day_sec, u.trailing_pe, u.current_price, price_day);
  // Success needs exactly one inserted row; an insert that OR IGNORE skips reports zero and is
  // counted as failed.
  return inserted && *inserted == 1;
}

}  // namespace

AppResult<MarketDataUpdateSummary> update_market_data_fields(db::ConnectionManager& conn,
                                                             const MarketDataUpdateList& updates,
                                                             std::optional<DataSource> source,
                                                             const std::string& price_day) {
  return conn.with_write_conn(source, [&](Connection& c) -> AppResult<MarketDataUpdateSummary> {
    MarketDataUpdateSummary s;
    // total_updated is the number of records received, whatever their outcome.
    s.total_updated = updates.items.size();
    // The body never returns an error, because apply_update turns each failure into a count; an
    // error here can come only from all_or_nothing itself.
    WENDLE_TRY(portfolio_core::db::all_or_nothing(c, "update_market_data", [&]() -> AppResult<void> {
      for (const MarketDataUpdate& u : updates.items) {
        if (apply_update(c, u, price_day)) {
          ++s.successful;
        } else {
          ++s.failed;
        }
      }
      return {};
    }));
    // Example: three records with one failure give "Updated 2 records, 1 failed".
    s.message =
        s.failed == 0
            ? "Successfully updated " + std::to_string(s.successful) + " market data records"
            : "Updated " + std::to_string(s.successful) + " records, " + std::to_string(s.failed) + " failed";
    return s;
  });
}

}  // namespace wendle_finance_lib::commands::market_data
