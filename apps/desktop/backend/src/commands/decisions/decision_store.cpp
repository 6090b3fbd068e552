/*
 * Stores, lists, renames and deletes allocation decisions, and writes decisions and legs as JSON.
 * Confirm and dismiss share store_decision, which differs only in the status literal and whether
 * confirmed_at is set. The public functions obtain a write or read connection for `source` from
 * the ConnectionManager and run the helpers on it. Listing reads the decision rows first and then
 * fills each decision's legs with one prepared statement that is reset per decision and joined to
 * the trade rows. read_decision and read_leg read columns by position, so they must stay in step
 * with kDecisionColumns and the leg SELECT.
 */
#include "commands/decisions/decision_store.h"

#include "commands/json_fields.h"

namespace wendle_finance_lib::commands::allocation_decisions {

using error::AppResult;
using portfolio_core::db::Connection;
using portfolio_core::db::DbResult;
using portfolio_core::db::Row;
using portfolio_core::db::WriteTransaction;

void to_json(Json& j, const DecisionLegDto& leg) {
  j = Json::object();
  j["id"] = leg.id;
  j["transaction_id"] = leg.transaction_id;
  j["role"] = leg.role;
  j["amount_attributed"] = leg.amount_attributed;
  j["order_date"] = leg.order_date;
  j["symbol"] = leg.symbol;
  j["action_type"] = leg.action_type;
  j["quantity"] = leg.quantity;
  j["price"] = leg.price;
  j["amount"] = leg.amount;
}

// Every optional goes through or_null, so each key is written even when its value is absent; legs
// use the DecisionLegDto to_json above.
void to_json(Json& j, const DecisionDto& d) {
  j = Json::object();
  j["id"] = d.id;
  j["account_id"] = d.account_id;
  j["name"] = or_null(d.name);
  j["notes"] = or_null(d.notes);
  j["status"] = d.status;
  j["destination_type"] = d.destination_type;
  j["idle_start"] = or_null(d.idle_start);
  j["idle_end"] = or_null(d.idle_end);
  j["confidence_score"] = or_null(d.confidence_score);
  j["confidence_factors_json"] = or_null(d.confidence_factors_json);
  j["created_at"] = or_null(d.created_at);
  j["confirmed_at"] = or_null(d.confirmed_at);
  j["updated_at"] = or_null(d.updated_at);
  j["legs"] = d.legs;
}

namespace {

enum class Verdict { Confirmed, Dismissed };

// Inserts the decision row and every leg inside one transaction, so that a
// refused leg leaves nothing behind; answers the new id. A dismissal keeps its
// purchase legs as a confirmation does: the proposal scan matches a stored
// decision by its sale and purchase legs, so a dismissal without them would
// not hide its proposal, and at the next start the destination back-fill
// would make it a cash decision, which hides the trim to cash of its sale.
AppResult<int64_t> store_decision(Connection& conn, const ConfirmDecisionInput& in, Verdict verdict) {
  // Any return before tx.commit() leaves the transaction uncommitted.
  WENDLE_TRY_ASSIGN(WriteTransaction tx, WriteTransaction::begin(conn, "store_decision"));
  const char* insert_confirmed =
      "INSERT INTO allocation_decisions (account_id, name, notes, status, idle_start, idle_end, "
      "confidence_score, "
      "confidence_factors, confirmed_at, destination_type) "
      "VALUES (?1, ?2, ?3, 'confirmed', ?4, ?5, ?6, ?7, CURRENT_TIMESTAMP, ?8)";
  // The dismissed form omits confirmed_at, so that column takes whatever the table gives it by
  // default.
  const char* insert_dismissed =
      "INSERT INTO allocation_decisions (account_id, name, notes, status, idle_start, idle_end, "
      "confidence_score, "
      "confidence_factors, destination_type) "
      "VALUES (?1, ?2, ?3, 'dismissed', ?4, ?5, ?6, ?7, ?8)";
  // Both statements take the same eight values in the same order, with ?8 being destination_type.
  WENDLE_TRY(conn.execute(verdict == Verdict::Confirmed ? insert_confirmed : insert_dismissed, in.account_id,
                          in.name, in.notes, in.idle_start, in.idle_end, in.confidence_score,
                          in.confidence_factors_json, in.destination_type));
  // Read straight after the insert on the same connection, so this is the new decision's id that
  // every leg points at.
  const int64_t id = conn.last_insert_rowid();
  WENDLE_TRY_ASSIGN(auto insert_leg,
                    conn.prepare("INSERT INTO allocation_decision_legs (decision_id, "
                                 "transaction_id, role, amount_attributed) VALUES (?1, ?2, ?3, ?4)"));
  for (const ConfirmLegInput& leg : in.legs) {
    // The statement is prepared once and reset before each leg, so each leg runs with fresh
    // bindings.
    WENDLE_TRY(insert_leg.reset());
    WENDLE_TRY(insert_leg.bind_all(id, leg.transaction_id, leg.role, leg.amount_attributed));
    WENDLE_TRY(insert_leg.run());
  }
  WENDLE_TRY(tx.commit());
  return id;
}

DbResult<DecisionDto> read_decision(const Row& r) {
  DecisionDto d;
  WENDLE_TRY_ASSIGN(d.id, r.get<int64_t>(0));
  WENDLE_TRY_ASSIGN(d.account_id, r.get<std::string>(1));
  WENDLE_TRY_ASSIGN(d.name, r.get<std::optional<std::string>>(2));
  WENDLE_TRY_ASSIGN(d.notes, r.get<std::optional<std::string>>(3));
  WENDLE_TRY_ASSIGN(d.status, r.get<std::string>(4));
  WENDLE_TRY_ASSIGN(d.idle_start, r.get<std::optional<std::string>>(5));
  WENDLE_TRY_ASSIGN(d.idle_end, r.get<std::optional<std::string>>(6));
  WENDLE_TRY_ASSIGN(d.confidence_score, r.get<std::optional<double>>(7));
  WENDLE_TRY_ASSIGN(d.confidence_factors_json, r.get<std::optional<std::string>>(8));
  WENDLE_TRY_ASSIGN(d.created_at, r.get<std::optional<std::string>>(9));
  WENDLE_TRY_ASSIGN(d.confirmed_at, r.get<std::optional<std::string>>(10));
  WENDLE_TRY_ASSIGN(d.updated_at, r.get<std::optional<std::string>>(11));
  WENDLE_TRY_ASSIGN(d.destination_type, r.get<std::string>(12));
  return d;
}

DbResult<DecisionLegDto> read_leg(const Row& r) {
  DecisionLegDto l;
  WENDLE_TRY_ASSIGN(l.id, r.get<int64_t>(0));
  WENDLE_TRY_ASSIGN(l.transaction_id, r.get<int64_t>(1));
  WENDLE_TRY_ASSIGN(l.role, r.get<std::string>(2));
  WENDLE_TRY_ASSIGN(l.amount_attributed, r.get<double>(3));
  WENDLE_TRY_ASSIGN(l.order_date, r.get<std::string>(4));
  WENDLE_TRY_ASSIGN(l.symbol, r.get<std::string>(5));
  WENDLE_TRY_ASSIGN(l.action_type, r.get<std::string>(6));
  WENDLE_TRY_ASSIGN(l.quantity, r.get<double>(7));
  WENDLE_TRY_ASSIGN(l.price, r.get<double>(8));
  WENDLE_TRY_ASSIGN(l.amount, r.get<double>(9));
  return l;
}

// COALESCE turns a NULL destination_type into 'security', the same value as
// kDefaultDestinationType, so read_decision's non-optional read of column 12 never meets NULL. The
// column order here is the index order read_decision uses.
constexpr const char* kDecisionColumns =
    "SELECT id, account_id, name, notes, status, idle_start, idle_end, confidence_score, confidence_factors, "
    "created_at, confirmed_at, updated_at, COALESCE(destination_type, 'security') FROM allocation_decisions ";
// A decision never confirmed sorts by its creation time, and equal times fall back to the higher
// id first.
constexpr const char* kDecisionOrder = " ORDER BY COALESCE(confirmed_at, created_at) DESC, id DESC";

AppResult<std::vector<DecisionDto>> read_decisions(Connection& conn,
                                                   const std::optional<std::string>& status) {
  // With a status, only rows matching ?1 are listed; without one, all are. The WHERE fits between
  // the trailing space of kDecisionColumns and the leading space of kDecisionOrder.
  DbResult<std::vector<DecisionDto>> listed =
      status ? conn.query_all(std::string(kDecisionColumns) + "WHERE status = ?1" + kDecisionOrder,
                              read_decision, *status)
             : conn.query_all(std::string(kDecisionColumns) + kDecisionOrder, read_decision);
  WENDLE_TRY_ASSIGN(std::vector<DecisionDto> decisions, std::move(listed));
  // The inner JOIN lists only legs whose trade row exists, oldest trade first with the trade id
  // breaking ties.
  WENDLE_TRY_ASSIGN(auto legs,
                    conn.prepare("SELECT l.id, l.transaction_id, l.role, l.amount_attributed, "
                                 "t.order_date, t.symbol, t.action_type, t.quantity, t.price, t.amount "
                                 "FROM allocation_decision_legs l JOIN transactions t "
                                 "ON t.id = l.transaction_id WHERE l.decision_id = ?1 "
                                 "ORDER BY t.order_date ASC, t.id ASC"));
  for (DecisionDto& d : decisions) {
    // The statement is reset and rebound to each decision's id, then stepped until it has no row;
    // a decision without legs keeps an empty list.
    WENDLE_TRY(legs.reset());
    WENDLE_TRY(legs.bind(1, d.id));
    for (;;) {
      WENDLE_TRY_ASSIGN(bool has_row, legs.step());
      if (!has_row) break;
      WENDLE_TRY_ASSIGN(DecisionLegDto leg, read_leg(legs.row()));
      d.legs.push_back(std::move(leg));
    }
  }
  return decisions;
}

}  // namespace

AppResult<int64_t> store_confirmed_decision(db::ConnectionManager& conn, const ConfirmDecisionInput& input,
                                            std::optional<DataSource> source) {
  // The mutable write connection is handed straight to store_decision, which opens its own
  // transaction on it.
  return conn.with_write_conn_mut(
      source, [&](Connection& c) { return store_decision(c, input, Verdict::Confirmed); });
}

AppResult<int64_t> dismiss_proposal(db::ConnectionManager& conn, const ConfirmDecisionInput& input,
                                    std::optional<DataSource> source) {
  return conn.with_write_conn_mut(
      source, [&](Connection& c) { return store_decision(c, input, Verdict::Dismissed); });
}

AppResult<std::vector<DecisionDto>> list_allocation_decisions(db::ConnectionManager& conn,
                                                              const std::optional<std::string>& status,
                                                              std::optional<DataSource> source) {
  return conn.with_read_conn(source, [&](Connection& c) { return read_decisions(c, status); });
}

AppResult<void> update_allocation_decision(db::ConnectionManager& conn, int64_t id,
                                           const std::optional<std::string>& name,
                                           const std::optional<std::string>& notes,
                                           std::optional<DataSource> source) {
  return conn.with_write_conn(source, [&](Connection& c) -> AppResult<void> {
    // COALESCE keeps the stored value where the bound optional is absent (NULL), and updated_at
    // moves on every call. An unknown id matches no row and still returns success.
    WENDLE_TRY(
        c.execute("UPDATE allocation_decisions SET name = COALESCE(?2, name), notes = COALESCE(?3, notes), "
                  "updated_at = CURRENT_TIMESTAMP WHERE id = ?1",
                  id, name, notes));
    return {};
  });
}

AppResult<void> delete_allocation_decision(db::ConnectionManager& conn, int64_t id,
                                           std::optional<DataSource> source) {
  return conn.with_write_conn(source, [&](Connection& c) -> AppResult<void> {
    // An unknown id deletes nothing and still returns success.
    WENDLE_TRY(c.execute("DELETE FROM allocation_decisions WHERE id = ?1", id));
    return {};
  });
}

}  // namespace wendle_finance_lib::commands::allocation_decisions
