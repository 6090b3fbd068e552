// Everything the positions and history imports write, as one text, and the
// check that an import refused with a given error leaves all of it as it was.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "sql_seed.h"
#include "support/app_fixture.h"

namespace wendle_test {

inline std::string stored_imports(AppFixture& app) {
  return dump(app,
              "SELECT symbol, account_name, quantity, cost_basis, current_value, last_price FROM holdings "
              "ORDER BY symbol") +
         "|" + dump(app, "SELECT symbol, current_price, number_of_shares FROM market_data ORDER BY symbol") +
         "|" +
         dump(app, "SELECT snapshot_date, total_value FROM portfolio_snapshots ORDER BY snapshot_date") +
         "|" + dump(app, "SELECT symbol, quantity, total_value FROM holding_history ORDER BY symbol") + "|" +
         dump(app,
              "SELECT order_date, symbol, quantity, price, amount FROM transactions ORDER BY order_date") +
         "|" + dump(app, "SELECT effective_date, amount, status FROM cash_flows ORDER BY effective_date");
}

// Refuses `path` through `command` with `error` after the path, and writes
// nothing.
inline void expect_refused(AppFixture& app, const std::string& command, const std::string& path,
                           const std::string& error) {
  SCOPED_TRACE(path);
  const std::string before = stored_imports(app);
  const int64_t changes = scalar(app, "SELECT total_changes()");
  EXPECT_EQ(app.error(command, {{"csvPaths", {path}}}), "core error: csv parse error: " + path + error);
  EXPECT_EQ(scalar(app, "SELECT total_changes()"), changes);
  EXPECT_EQ(stored_imports(app), before);
}

}  // namespace wendle_test
