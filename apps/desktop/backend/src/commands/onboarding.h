// Onboarding state: how far the user has come in setting up the portfolio
// database ("licensed_no_data", "has_data", "onboarded" plus three step
// flags), kept as text rows of `app_state` and recomputed from the database
// contents at start-up, after each positions import, on completion and on
// request. The same code seeds a new portfolio's default sleeves and
// categories, each only into an empty table.
//
// The *_internal functions and the seeders borrow a portfolio connection the
// caller already holds (under its lock) and never take a lock themselves. No
// transaction: every statement commits on its own, and the first failure
// ends the operation with the writes before it kept.
#pragma once

#include <optional>
#include <string>

#include "db/connection_manager.h"
#include "error/error.h"
#include "lib/bridge/json.h"

namespace wendle_finance_lib::commands::onboarding {

using portfolio_core::db::Connection;

inline constexpr const char* kStateLicensedNoData = "licensed_no_data";
inline constexpr const char* kStateHasData = "has_data";
inline constexpr const char* kStateOnboarded = "onboarded";

struct OnboardingStateDto {
  std::string state;  // "licensed_no_data" when no state is stored
  bool step_export_done = false;
  bool step_import_done = false;
  bool step_structure_done = false;
  std::optional<std::string> last_import_at;
  std::optional<std::string> completed_at;
};
void to_json(Json& j, const OnboardingStateDto& dto);

// Recomputes the state from `app_state`, `holdings`, `sleeves` and
// `sleeve_symbols`; seeds the defaults when holdings exist and onboarding was
// never completed.
error::AppResult<void> reconcile_internal(Connection& conn);
error::AppResult<OnboardingStateDto> read_onboarding_state(Connection& conn);
// Records a finished positions import: export and import steps, the import
// time, the defaults (whatever the holdings) and a reconcile.
error::AppResult<void> mark_import_completed_internal(Connection& conn);
error::AppResult<void> seed_default_sleeves(Connection& conn);
error::AppResult<void> seed_default_categories(Connection& conn);

// The commands; all four work on the portfolio database.
error::AppResult<OnboardingStateDto> get_onboarding_state(db::ConnectionManager& conn_mgr);
error::AppResult<void> reconcile_onboarding_state(db::ConnectionManager& conn_mgr);
error::AppResult<void> mark_export_done(db::ConnectionManager& conn_mgr);
error::AppResult<void> complete_onboarding(db::ConnectionManager& conn_mgr);

}  // namespace wendle_finance_lib::commands::onboarding
