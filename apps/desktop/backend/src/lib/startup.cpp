#include "lib/startup.h"

#include "commands/database_path.h"
#include "commands/onboarding.h"
#include "db/connection.h"
#include "db/migrations.h"
#include "db/partial_file.h"
#include "lib/demo_db.h"

namespace wendle_finance_lib {

std::string SetupError::display() const {
  return std::visit([](const auto& e) { return e.display(); }, payload_);
}

std::string setup_failure_message(const SetupError& e) {
  return "Failed to setup app: error encountered during setup hook: " + e.display();
}

SetupResult prepare_data(const AppHandle& app) {
  const std::string portfolio_path = commands::database_path(app).string();
  // What killed backups and restores left in the data folder; a partial
  // file that another running instance is still writing stays.
  db::remove_abandoned_partials(commands::database_path(app).parent_path());
  {
    // Migrations run on a connection of their own, closed before the shared
    // connections are opened.
    WENDLE_TRY_ASSIGN(portfolio_core::db::Connection conn,
                      portfolio_core::db::open_connection(portfolio_path));
    WENDLE_TRY(db::migrations::run_migrations(conn));
  }

  if (app.cache_dir.empty()) return portfolio_core::fail(error::Error::app_dir("unknown path"));
  WENDLE_TRY_ASSIGN(std::filesystem::path demo_path, extract_demo_db(app, app.cache_dir));

  WENDLE_TRY_ASSIGN(std::unique_ptr<db::ConnectionManager> conn,
                    db::ConnectionManager::create(demo_path.string(), portfolio_path));

  // ---- onboarding reconciliation ------------------------------------------
  // The start-up reconcile runs here, on the portfolio connection taken for
  // reading (its lock held for the whole step); its failure ends start-up.
  WENDLE_TRY(conn->with_conn(
      portfolio_core::db::DataSource::Portfolio, false,
      [](portfolio_core::db::Connection& c) { return commands::onboarding::reconcile_internal(c); }));
  // ---- end of onboarding reconciliation -------------------------------------

  return conn;
}

}  // namespace wendle_finance_lib
