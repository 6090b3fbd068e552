// What the sleeve listing needs of `symbols` and `holdings`: every listed
// symbol with the value and cost basis sums of its holdings, and the
// portfolio total over them, summed by the rule of export/holding_sums.h. Sleeve writes change neither table,
// so the connection keeps the last sums it read and hands it out again while both tables are unchanged
// (db/change_tracker.h); anything else reads them anew.
//
// Thread contract: as the connection's; call under its lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "db/sqlite.h"
#include "export/holding_sums.h"

namespace portfolio_core::exports::listed_sums {

// The value and cost basis sums of one listed symbol's holdings, in row order.
struct ListedSums {
  holding_sums::Sum value;
  holding_sums::Sum cost;
  bool held = false;  // it has at least one row in `holdings`
};

// Every symbol of `symbols` (byte order) with its sums, found by its bytes.
// The keys of `position` point into `symbols`: the value moves, never copies.
struct Listed {
  Listed() = default;
  Listed(Listed&&) = default;
  Listed& operator=(Listed&&) = default;
  Listed(const Listed&) = delete;
  Listed& operator=(const Listed&) = delete;

  std::vector<std::string> symbols;
  std::vector<ListedSums> sums;  // by position in `symbols`
  std::unordered_map<std::string_view, size_t> position;
  double portfolio = 0.0;  // the values of the held symbols, summed in byte order
};

// The sums of the current state, each symbol's rows added in row order; null
// when a stored value is not plain (db/if_handled.h; also in a
// row whose symbol is not listed) or a sum is not finite. Valid until the
// next call on this connection. Inside a transaction of the connection's own
// the kept value is not used, and what is read there is not kept past that
// call: what a rollback undoes is seen by no change mark (db/kept_value.h).
db::DbResult<const Listed*> current(db::Connection& conn);

// Passes over `holdings` made for the listing on this connection so far, for
// tests and measurements.
uint64_t loads(db::Connection& conn);

}  // namespace portfolio_core::exports::listed_sums
