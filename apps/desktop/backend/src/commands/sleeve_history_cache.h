// A copy, kept with the connection, of what the sleeve histories read from
// the two large tables: every holding_history row's snapshot, value, cost
// basis and approximate mark, and every trade's date, action, quantity and
// price already summed per symbol, day and action, both grouped by symbol.
// Each copy is a kept value (db/kept_value.h), loaded in one pass over its
// table on first use and again after a table its load read changed
// (holding_history for the holdings, transactions for the trades); writes to
// the sleeves themselves and to the snapshot list leave both copies in place.
// Membership, the snapshot list and the `days` window are read from SQLite on
// every call.
//
// The copies answer exactly what the SQLite readers beside them answer. Where
// they cannot (a transaction of the connection is open, a table has more
// rows than the copy keeps, a member's rows hold values the plain readers
// refuse, a read fails) the functions give nullopt and the caller reads
// through SQLite as before.
//
// Thread contract: as the connection's; call under its lock.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/sleeve_history.h"
#include "db/if_handled.h"
#include "db/sqlite.h"

namespace wendle_finance_lib::commands::sleeve_history {

// A holding_history row as the copy keeps it.
struct CachedHolding {
  double total_value = 0;
  double cost_basis = 0;    // NaN for NULL (a stored one is finite)
  int32_t approximate = 0;  // NULL as 0
  uint32_t snapshot = 0;    // the copy's slot of its snapshot
};

// The texts a member's rows' total values are written as in a reply, kept
// with the copy once asked for: row r's is [end[r - 1], end[r]) of `text`
// (from 0 for the first).
struct CachedValueTexts {
  std::string text;
  std::vector<uint32_t> end;

  std::string_view of(size_t row) const {
    const uint32_t from = row == 0 ? 0 : end[row - 1];
    return std::string_view(text).substr(from, end[row] - from);
  }
};

// The rows of a sleeve's members, pointing into the copy: valid until the
// connection's lock is released. Each member's rows are in id order; a
// row's place is its snapshot's position among `dates`.
struct CachedSleeveHoldings {
  // The position of a snapshot outside the window, or of one that is gone.
  static constexpr uint32_t kOutside = std::numeric_limits<uint32_t>::max();
  std::vector<std::string> members;                     // byte order
  std::vector<std::string> dates;                       // the window's snapshot dates, oldest first
  std::vector<const std::vector<CachedHolding>*> rows;  // by member; null for a member without rows
  std::vector<uint32_t> position_of_slot;               // snapshot slot -> position in dates, or kOutside
  // By member, when asked for: null for a member without rows, or once the
  // copy keeps as many texts as it may.
  std::vector<const CachedValueTexts*> value_texts;

  uint32_t position(const CachedHolding& row) const { return position_of_slot[row.snapshot]; }
};

// The sleeve's member rows in the window, from the copy, without arranging the
// rows; with `with_texts` the members' value texts too.
portfolio_core::db::IfHandled<CachedSleeveHoldings> cached_sleeve_rows(
    portfolio_core::db::Connection& c, const std::string& sleeve_id, const std::optional<std::string>& window,
    bool with_cost, bool with_texts = false);

// One symbol's trades of one day and action as the copy keeps them, summed
// in id order.
struct CachedTradeGroup {
  uint32_t date = 0;    // index into CachedSleeveTrades::date_texts
  uint32_t action = 0;  // index into CachedSleeveTrades::action_texts
  TradeFigures figures;
};

// The trades of a sleeve's members, pointing into the copy: valid until the
// connection's lock is released.
struct CachedSleeveTrades {
  struct Listed {
    uint32_t member = 0;  // index into members
    const CachedTradeGroup* group = nullptr;
  };
  std::vector<std::string> members;  // byte order
  // The dates and the actions as JSON strings, by index.
  const std::vector<std::string>* date_texts = nullptr;
  const std::vector<std::string>* action_texts = nullptr;
  size_t longest_date = 0, longest_action = 0;  // of those texts
  std::vector<Listed> listed;  // grouped and ordered as the trade statement groups and orders them
};

// The trades of the sleeve's members.
portfolio_core::db::IfHandled<CachedSleeveTrades> cached_sleeve_trades(portfolio_core::db::Connection& c,
                                                                       const std::string& sleeve_id);

// What the copies hold now, for tests and measurements.
struct SleeveHistoryCacheStats {
  uint64_t holding_loads = 0;  // passes over holding_history so far
  uint64_t trade_loads = 0;    // passes over transactions so far
  size_t bytes = 0;            // memory the copies hold, roughly
  size_t text_bytes = 0;       // of that, the value texts kept
};
SleeveHistoryCacheStats sleeve_history_cache_stats(portfolio_core::db::Connection& c);

}  // namespace wendle_finance_lib::commands::sleeve_history
