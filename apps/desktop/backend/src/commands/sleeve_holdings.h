// The holding rows of a sleeve's members at every snapshot of a window, read
// once in table order and arranged as the sleeve-history statements visit
// them: by snapshot date, then member symbol (byte order).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "db/sqlite.h"

namespace wendle_finance_lib::commands::sleeve_history {

struct MemberHolding {
  uint32_t member = 0;  // index into SleeveHoldings::members
  double total_value = 0;
  std::optional<double> cost_basis;  // read only when asked for
  int64_t approximate = 0;           // is_cost_basis_approximate, NULL as 0
};

struct SleeveHoldings {
  std::vector<std::string> members;  // byte order
  std::vector<std::string> dates;    // the window's snapshot dates, oldest first
  std::vector<MemberHolding> rows;   // by snapshot date, then member
  std::vector<uint32_t> first_row;   // snapshot i's rows are [first_row[i], first_row[i + 1])
};

// The window's snapshot dates, oldest first, into out.dates, and each
// snapshot id's position among them. `window` as for read_sleeve_holdings.
// False where an id is not an integer or a date not text.
portfolio_core::db::DbResult<bool> read_window_snapshots(portfolio_core::db::Connection& c,
                                                         const std::optional<std::string>& window,
                                                         SleeveHoldings& out,
                                                         std::unordered_map<int64_t, uint32_t>& position);

// `window` is the date modifier of a `days` window ("-30 days"), none for
// every snapshot. With `with_cost` the cost basis and its approximate mark are
// read too. Gives nullopt where a stored value is not what the statements
// read plainly (a date or symbol not stored as text, a snapshot id that is not
// an integer, a value that is not a finite number, a mark that is not an
// integer); the caller then answers with its statement. Runs in one read
// transaction unless the connection already has one open.
portfolio_core::db::DbResult<std::optional<SleeveHoldings>> read_sleeve_holdings(
    portfolio_core::db::Connection& c, const std::string& sleeve_id, const std::optional<std::string>& window,
    bool with_cost);

}  // namespace wendle_finance_lib::commands::sleeve_history
