/*
 * Keeps onboarding progress as app_state rows and derives it from table counts. reconcile_steps
 * decides the state. A stored completion time fixes it at onboarded. An empty holdings table
 * resets it to licensed_no_data and clears the three step flags. With holdings, it seeds the
 * default sleeves and categories, then moves to onboarded when a sleeve has a member, otherwise to
 * has_data. The commands use ConnectionManager's accessors on the portfolio source. Those with
 * several writes run them inside all_or_nothing and call reconcile_internal last, so the stored
 * state reflects what they just wrote.
 */
#include "commands/onboarding.h"

#include <cstdint>

#include "db/app_state.h"
#include "util/clock.h"
#include "util/uuid.h"

namespace wendle_finance_lib::commands::onboarding {
namespace {

using error::AppResult;
using portfolio_core::db::DataSource;
using portfolio_core::db::Row;

// These app_state keys are shared by the reconcile, the reader and the mark commands; rows stored
// under another spelling of a key are never read.
constexpr const char* kState = "onboarding.state";
constexpr const char* kExportDone = "onboarding.step.export_done";
constexpr const char* kImportDone = "onboarding.step.import_done";
constexpr const char* kStructureDone = "onboarding.step.structure_done";
constexpr const char* kLastImportAt = "onboarding.last_import_at";
constexpr const char* kCompletedAt = "onboarding.completed_at";
constexpr const char* kSetupToastShown = "ui.toast.setup_complete_shown";

struct DefaultSleeve {
  const char* name;
  const char* role;
};
// The array order becomes display_order 0, 1 and 2.
constexpr DefaultSleeve kDefaultSleeves[] = {
    {"Core Market Exposure", "Foundational broad equity exposure"},
    {"Defense & Liquidity", "Stability, income, and drawdown control"},
    {"High-Conviction Positions", "Capital allocated based on specific insight or belief"},
};
constexpr const char* kDefaultCategories[] = {"U.S. Equity", "International Equity", "Fixed Income",
                                              "Cash & Cash Equivalents", "Alternatives"};

// `sql` must yield exactly one row whose first column is an integer, as COUNT does.
AppResult<int64_t> count(Connection& conn, const char* sql) {
  WENDLE_TRY_ASSIGN(int64_t n, conn.query_row(sql, [](const Row& r) { return r.get<int64_t>(0); }));
  return n;
}

// A flag is set only when its stored text is exactly "1".
AppResult<bool> read_flag(Connection& conn, const char* key) {
  WENDLE_TRY_ASSIGN(auto value, db::app_state::get_string(conn, key));
  return value.has_value() && *value == "1";
}

}  // namespace

void to_json(Json& j, const OnboardingStateDto& dto) {
  j = Json::object();
  j["state"] = dto.state;
  j["step_export_done"] = dto.step_export_done;
  j["step_import_done"] = dto.step_import_done;
  j["step_structure_done"] = dto.step_structure_done;
  j["last_import_at"] = dto.last_import_at ? Json(*dto.last_import_at) : Json(nullptr);
  j["completed_at"] = dto.completed_at ? Json(*dto.completed_at) : Json(nullptr);
}

AppResult<void> seed_default_sleeves(Connection& conn) {
  // Seeding happens only into an empty table; one existing row, even one the user made, means
  // nothing is added.
  WENDLE_TRY_ASSIGN(int64_t n, count(conn, "SELECT COUNT(1) FROM sleeves"));
  if (n != 0) return {};
  int64_t order = 0;
  for (const auto& sleeve : kDefaultSleeves) {
    // Each sleeve gets a fresh random UUID as its id, so rows from different seedings never share
    // an id.
    WENDLE_TRY(conn.execute(
        "INSERT OR IGNORE INTO sleeves (sleeve_id, name, role, display_order) VALUES (?1, ?2, ?3, ?4)",
        portfolio_core::util::new_uuid_v4(), sleeve.name, sleeve.role, order++));
  }
  return {};
}

AppResult<void> seed_default_categories(Connection& conn) {
  WENDLE_TRY_ASSIGN(int64_t n, count(conn, "SELECT COUNT(1) FROM categories"));
  if (n != 0) return {};
  // The names are inserted in array order, and OR IGNORE passes over a statement the table
  // refuses.
  for (const char* name : kDefaultCategories) {
    WENDLE_TRY(conn.execute("INSERT OR IGNORE INTO categories (name) VALUES (?1)", name));
  }
  return {};
}

namespace {

AppResult<void> reconcile_steps(Connection& conn) {
  using db::app_state::get_string;
  using db::app_state::set_bool;
  using db::app_state::set_string;

  // Once completed, the state is "onboarded" whatever the data say.
  WENDLE_TRY_ASSIGN(auto completed_at, get_string(conn, kCompletedAt));
  // Only the presence of a completion time counts; the stored time itself is not examined.
  if (completed_at) {
    WENDLE_TRY_ASSIGN(auto state, get_string(conn, kState));
    // The state is written only when it differs, so repeated reconciles of a completed onboarding
    // write nothing.
    if (!state || *state != kStateOnboarded) WENDLE_TRY(set_string(conn, kState, kStateOnboarded));
    return {};
  }

  WENDLE_TRY_ASSIGN(auto state, get_string(conn, kState));
  auto state_is = [&](const char* s) { return state.has_value() && *state == s; };
  WENDLE_TRY_ASSIGN(int64_t holdings, count(conn, "SELECT COUNT(1) FROM holdings"));
  // Example: the state is has_data and the holdings are then emptied, so the state and all three
  // flags are reset. When the state is already licensed_no_data, the early return keeps any flag
  // that mark_export_done set.
  if (holdings == 0) {
    if (state_is(kStateLicensedNoData)) return {};
    WENDLE_TRY(set_string(conn, kState, kStateLicensedNoData));
    WENDLE_TRY(set_bool(conn, kExportDone, false));
    WENDLE_TRY(set_bool(conn, kImportDone, false));
    WENDLE_TRY(set_bool(conn, kStructureDone, false));
    return {};
  }

  // Seeding runs before the onboarded check, so every reconcile with holdings refills an empty
  // sleeves or categories table.
  WENDLE_TRY(seed_default_sleeves(conn));
  WENDLE_TRY(seed_default_categories(conn));
  // "onboarded" stays while holdings exist, even when sleeve members go.
  if (state_is(kStateOnboarded)) return {};

  WENDLE_TRY_ASSIGN(int64_t sleeves, count(conn, "SELECT COUNT(1) FROM sleeves"));
  // Distinct symbols are counted, so one symbol in two sleeves counts once; any member at all is
  // enough.
  WENDLE_TRY_ASSIGN(int64_t members, count(conn, "SELECT COUNT(DISTINCT symbol) FROM sleeve_symbols"));
  if (sleeves > 0 && members > 0) {
    WENDLE_TRY(set_bool(conn, kExportDone, true));
    WENDLE_TRY(set_bool(conn, kImportDone, true));
    WENDLE_TRY(set_bool(conn, kStructureDone, true));
    WENDLE_TRY(set_string(conn, kState, kStateOnboarded));
    return {};
  }
  // has_data returns before any write, so flags set since entering that state are kept as they
  // are.
  if (state_is(kStateHasData)) return {};
  // structure_done is left untouched on this path; only complete_onboarding or the onboarded
  // branch above sets it.
  WENDLE_TRY(set_bool(conn, kExportDone, true));
  WENDLE_TRY(set_bool(conn, kImportDone, true));
  WENDLE_TRY(set_string(conn, kState, kStateHasData));
  return {};
}

}  // namespace

AppResult<void> reconcile_internal(Connection& conn) {
  return portfolio_core::db::all_or_nothing(conn, "reconcile_onboarding",
                                            [&] { return reconcile_steps(conn); });
}

AppResult<OnboardingStateDto> read_onboarding_state(Connection& conn) {
  OnboardingStateDto dto;
  WENDLE_TRY_ASSIGN(auto state, db::app_state::get_string(conn, kState));
  // Without a stored state the reply says licensed_no_data, even before any reconcile has run.
  dto.state = state.value_or(kStateLicensedNoData);
  WENDLE_TRY_ASSIGN(dto.step_export_done, read_flag(conn, kExportDone));
  WENDLE_TRY_ASSIGN(dto.step_import_done, read_flag(conn, kImportDone));
  WENDLE_TRY_ASSIGN(dto.step_structure_done, read_flag(conn, kStructureDone));
  // A missing row gives an empty optional, which to_json writes as null.
  WENDLE_TRY_ASSIGN(dto.last_import_at, db::app_state::get_string(conn, kLastImportAt));
  WENDLE_TRY_ASSIGN(dto.completed_at, db::app_state::get_string(conn, kCompletedAt));
  return dto;
}

AppResult<void> mark_import_completed_internal(Connection& conn) {
  return portfolio_core::db::all_or_nothing(conn, "import_completed", [&]() -> AppResult<void> {
    WENDLE_TRY(db::app_state::set_bool(conn, kExportDone, true));
    WENDLE_TRY(db::app_state::set_bool(conn, kImportDone, true));
    WENDLE_TRY(db::app_state::set_string(conn, kLastImportAt, portfolio_core::util::now_rfc3339_utc()));
    // The defaults are seeded even when the import left no holdings. The reconcile then clears the
    // two step flags just set, unless the stored state is already licensed_no_data.
    WENDLE_TRY(seed_default_sleeves(conn));
    WENDLE_TRY(seed_default_categories(conn));
    return reconcile_internal(conn);
  });
}

AppResult<OnboardingStateDto> get_onboarding_state(db::ConnectionManager& conn_mgr) {
  // The read accessor is enough here, because read_onboarding_state only reads.
  return conn_mgr.with_read_conn(DataSource::Portfolio,
                                 [](Connection& c) { return read_onboarding_state(c); });
}

AppResult<void> reconcile_onboarding_state(db::ConnectionManager& conn_mgr) {
  // The source is fixed to the portfolio, so the reading accessor never
  // meets a demo refusal although the reconcile may write.
  return conn_mgr.with_read_conn(DataSource::Portfolio, [](Connection& c) { return reconcile_internal(c); });
}

AppResult<void> mark_export_done(db::ConnectionManager& conn_mgr) {
  return conn_mgr.with_write_conn(DataSource::Portfolio, [](Connection& c) -> AppResult<void> {
    // A single write, so no transaction is needed around it.
    return db::app_state::set_bool(c, kExportDone, true);
  });
}

AppResult<void> complete_onboarding(db::ConnectionManager& conn_mgr) {
  return conn_mgr.with_write_conn(DataSource::Portfolio, [](Connection& c) -> AppResult<void> {
    return portfolio_core::db::all_or_nothing(c, "complete_onboarding", [&]() -> AppResult<void> {
      WENDLE_TRY(db::app_state::set_bool(c, kStructureDone, true));
      WENDLE_TRY(db::app_state::set_string(c, kState, kStateOnboarded));
      WENDLE_TRY(db::app_state::set_string(c, kCompletedAt, portfolio_core::util::now_rfc3339_utc()));
      // "0" is stored as text, a value read_flag would treat as unset.
      WENDLE_TRY(db::app_state::set_string(c, kSetupToastShown, "0"));
      // completed_at is already stored at this point, so the reconcile takes its first branch and
      // only confirms the onboarded state.
      return reconcile_internal(c);
    });
  });
}

}  // namespace wendle_finance_lib::commands::onboarding
