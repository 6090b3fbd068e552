/*
 * Implements the cash-flow commands over the `cash_flows` table. Every read selects
 * kCashFlowColumns, map_cash_flow turns each row into a CashFlowDto by column position, and
 * write_cash_flow turns that record into JSON, so the list and the add answer records of one
 * shape. Readers run inside with_read_conn and writers inside with_write_conn, and each lambda
 * runs all its statements on the one connection it is lent. A manual flow is inserted with a
 * fingerprint of its own fields, then read back by its new rowid so that the reply shows the row
 * as stored.
 */
#include "commands/cash_flows.h"

#include <utility>

#include "util/decimal.h"
#include "util/siphash.h"

namespace wendle_finance_lib::commands::cash_flows {
namespace {

using portfolio_core::db::Connection;
using portfolio_core::db::DbResult;
using portfolio_core::db::Row;
using portfolio_core::util::JsonText;
using portfolio_core::util::JsonWriter;

// A NULL bound leaves that side open; otherwise both ends are inclusive, e.g. start "2024-01-01"
// and end "2024-01-31" keep flows dated on either endpoint.
const std::string kListSql = "SELECT " + std::string(kCashFlowColumns) +
                             " FROM cash_flows"
                             " WHERE (?1 IS NULL OR effective_date >= ?1)"
                             " AND (?2 IS NULL OR effective_date <= ?2)"
                             " ORDER BY effective_date DESC";

// Used after the insert, so the reply carries the id and every column the insert set in SQL rather
// than echoing the arguments.
const std::string kByIdSql = "SELECT " + std::string(kCashFlowColumns) + " FROM cash_flows WHERE id = ?1";

// Manual flows are always stored posted, included in performance and with source 'manual';
// account_id is never set here.
constexpr const char* kInsertManualSql =
    "INSERT INTO cash_flows (effective_date, amount, flow_type, status, included_in_performance, "
    "description, source, source_fingerprint) VALUES (?1, ?2, ?3, 'posted', 1, ?4, 'manual', ?5)";

}  // namespace

void write_cash_flow(JsonWriter& out, const CashFlowDto& d) {
  out.begin_object();
  out.field("id", d.id);
  out.field("effective_date", d.effective_date);
  out.field("amount", d.amount);
  out.field("flow_type", d.flow_type);
  out.field("status", d.status);
  out.field("included_in_performance", d.included_in_performance);
  out.field("description", d.description);
  out.field("account_id", d.account_id);
  out.field("source", d.source);
  out.end_object();
}

// Reads by position, so it depends on kCashFlowColumns keeping its order (0 id through 8 source);
// the first failing get returns its error, so a half-filled record is never returned.
DbResult<CashFlowDto> map_cash_flow(const Row& r) {
  CashFlowDto d;
  WENDLE_TRY_ASSIGN(d.id, r.get<int64_t>(0));
  WENDLE_TRY_ASSIGN(d.effective_date, r.get<std::string>(1));
  WENDLE_TRY_ASSIGN(d.amount, r.get<double>(2));
  WENDLE_TRY_ASSIGN(d.flow_type, r.get<std::string>(3));
  WENDLE_TRY_ASSIGN(d.status, r.get<std::string>(4));
  // Read as a 32-bit integer first, so an out-of-range value fails the row.
  WENDLE_TRY_ASSIGN(int included, r.get<int>(5));
  // Any nonzero stored value counts as included, e.g. 2 reads as true.
  d.included_in_performance = included != 0;
  WENDLE_TRY_ASSIGN(d.description, r.get<std::optional<std::string>>(6));
  WENDLE_TRY_ASSIGN(d.account_id, r.get<std::optional<std::string>>(7));
  WENDLE_TRY_ASSIGN(d.source, r.get<std::string>(8));
  return d;
}

// Example: date "2024-03-01", amount 1500, type "deposit" and no description give
// "manual|2024-03-01|deposit|1500.00|". A missing and an empty description give the same text, as
// do amounts that round to the same two decimals.
std::string manual_fingerprint_text(const std::string& effective_date, double amount,
                                    const std::string& flow_type,
                                    const std::optional<std::string>& description) {
  return "manual|" + effective_date + "|" + flow_type + "|" + portfolio_core::util::format_fixed(amount, 2) +
         "|" + description.value_or("");
}

error::AppResult<JsonText> list_cash_flows(db::ConnectionManager& conn,
                                           const std::optional<std::string>& start_date,
                                           const std::optional<std::string>& end_date,
                                           std::optional<DataSource> source) {
  return conn.with_read_conn(source, [&](Connection& c) -> error::AppResult<JsonText> {
    // query_all has fetched every row before any JSON is written, so a mapping failure answers an
    // error and no partial array.
    WENDLE_TRY_ASSIGN(auto rows, c.query_all(kListSql, map_cash_flow, start_date, end_date));
    JsonWriter out;
    out.begin_array();
    for (const CashFlowDto& d : rows) write_cash_flow(out, d);
    out.end_array();
    return std::move(out).finish();
  });
}

error::AppResult<JsonText> add_manual_cash_flow(db::ConnectionManager& conn,
                                                const std::string& effective_date, double amount,
                                                const std::string& flow_type,
                                                const std::optional<std::string>& description,
                                                std::optional<DataSource> source) {
  return conn.with_write_conn(source, [&](Connection& c) -> error::AppResult<JsonText> {
    // The fingerprint is taken from the same arguments that are inserted, inside the write lock.
    const std::string fingerprint = portfolio_core::util::fingerprint(
        manual_fingerprint_text(effective_date, amount, flow_type, description));
    // A plain insert: a repeat of a stored manual flow fails on the unique fingerprint.
    WENDLE_TRY(c.execute(kInsertManualSql, effective_date, amount, flow_type, description, fingerprint));
    // Read on the same connection straight after the insert and under the same lock, so this is
    // the id of the row just stored.
    const int64_t id = c.last_insert_rowid();
    WENDLE_TRY_ASSIGN(CashFlowDto stored, c.query_row(kByIdSql, map_cash_flow, id));
    JsonWriter out;
    write_cash_flow(out, stored);
    return std::move(out).finish();
  });
}

error::AppResult<void> toggle_cash_flow_performance(db::ConnectionManager& conn, int64_t id, bool included,
                                                    std::optional<DataSource> source) {
  return conn.with_write_conn(source, [&](Connection& c) -> error::AppResult<void> {
    // The changed-row count is dropped: an id with no row changes nothing and still succeeds.
    WENDLE_TRY(c.execute("UPDATE cash_flows SET included_in_performance = ?1 WHERE id = ?2",
                         static_cast<int64_t>(included ? 1 : 0), id));
    return {};
  });
}

error::AppResult<void> delete_cash_flow(db::ConnectionManager& conn, int64_t id,
                                        std::optional<DataSource> source) {
  return conn.with_write_conn(source, [&](Connection& c) -> error::AppResult<void> {
    // As with the toggle, deleting an id that is not stored succeeds.
    WENDLE_TRY(c.execute("DELETE FROM cash_flows WHERE id = ?1", id));
    return {};
  });
}

}  // namespace wendle_finance_lib::commands::cash_flows
