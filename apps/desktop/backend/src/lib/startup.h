// The data steps of start-up, shared by the desktop program and the test
// harness: migrate portfolio.db on a connection of its own, prepare the demo
// copy, open both databases in a ConnectionManager and reconcile the
// onboarding state. Runs once, before the first command request.
#pragma once

#include <memory>
#include <string>
#include <variant>

#include "db/connection_manager.h"
#include "error/error.h"
#include "lib/bridge/app_handle.h"

namespace wendle_finance_lib {

// The failure of a start-up step. Opening portfolio.db for the migrations
// fails with the core library's CoreError, which is reported as it is (not
// wrapped in Error::Core); every other step fails with an Error.
class SetupError {
 public:
  SetupError(error::Error e) : payload_(std::move(e)) {}
  SetupError(error::CoreError e) : payload_(std::move(e)) {}

  std::string display() const;
  const std::variant<error::Error, error::CoreError>& payload() const { return payload_; }

 private:
  std::variant<error::Error, error::CoreError> payload_;
};

using SetupResult = portfolio_core::Result<std::unique_ptr<db::ConnectionManager>, SetupError>;

// In order: database_path, removal of abandoned partial files from the data
// folder (db/partial_file.h), open_connection + run_migrations (then closed),
// extract_demo_db into app.cache_dir, ConnectionManager::create(demo copy,
// portfolio.db), onboarding reconciliation on the portfolio connection.
SetupResult prepare_data(const AppHandle& app);

// "Failed to setup app: error encountered during setup hook: <display>"
std::string setup_failure_message(const SetupError& e);

// Start-up failures end the process with this status.
inline constexpr int kStartupFailureExitCode = 101;

}  // namespace wendle_finance_lib
