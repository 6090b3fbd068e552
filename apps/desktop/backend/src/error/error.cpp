/*
 * Renders the application's Error for the user interface (display), for logs (debug) and as a
 * chained cause (cause); each switches on kind(), which is the variant index, and reads the
 * alternative of payload_ with that same index.
 */
#include "error/error.h"

namespace wendle_finance_lib::error {
// Compares the code with SQLITE_BUSY alone; every other code keeps its usual text in display().
bool lock_wait_ran_out(const portfolio_core::error::DbError& e) { return e.code == SQLITE_BUSY; }

std::string Error::display() const {
  switch (kind()) {
    case Kind::Core:
      // A core error that wraps a database failure is tested too, so the lock message is the same
      // whichever layer passed the failure up.
      if (core_error().kind() == CoreError::Kind::Database && lock_wait_ran_out(core_error().db_error()))
        return kAnotherProgramUsing;
      return "core error: " + core_error().display();
    case Kind::AppDir:
      return "path error: " + std::get<1>(payload_);
    case Kind::IoError:
      return "io error: " + std::get<2>(payload_);
    case Kind::Database:
      if (lock_wait_ran_out(db_error())) return kAnotherProgramUsing;
      return "database error: " + db_error().text();
    case Kind::Message:
      return std::get<4>(payload_);
    case Kind::DemoReadOnly:
      return "demo portfolio is read-only";
  }
  // Reached only if kind() left the six cases, which the variant's six alternatives rule out; it
  // gives every path a return.
  return {};
}

std::string Error::debug() const {
  auto quoted = [](const std::string& s) { return "\"" + s + "\""; };
  switch (kind()) {
    case Kind::Core:
      return "Core(" + core_error().debug() + ")";
    case Kind::AppDir:
      return "AppDir(" + quoted(std::get<1>(payload_)) + ")";
    case Kind::IoError:
      return "IoError(" + quoted(std::get<2>(payload_)) + ")";
    case Kind::Database:
      return "Database(" + db_error().debug() + ")";
    case Kind::Message:
      return "Message(" + quoted(std::get<4>(payload_)) + ")";
    case Kind::DemoReadOnly:
      return "DemoReadOnly";
  }
  return {};
}

// Only Core and Database carry a lower-layer failure to chain.
std::optional<ErrorCause> Error::cause() const {
  switch (kind()) {
    case Kind::Core:
      return ErrorCause{core_error().display(), core_error().debug()};
    case Kind::Database:
      return ErrorCause{db_error().text(), db_error().debug()};
    default:
      return std::nullopt;
  }
}

}  // namespace wendle_finance_lib::error
