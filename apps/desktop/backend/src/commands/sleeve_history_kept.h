// What the sleeve histories read from the two large tables, kept with the
// connection: every holding_history row's snapshot, value, cost
// basis and approximate mark, and every trade's date, action, quantity and
// price already summed per symbol, day and action, both grouped by symbol.
// Each is a kept value (db/kept_value.h), loaded in one pass over its
// table, in pieces by id, on first use and again after a table its load read changed
// (holding_history for the holdings, transactions for the trades); writes to
// the sleeves themselves and to the snapshot list leave both kept values in place.
// A table with more rows than set_rows_loaded_aside allows is loaded aside
// (kept_value_aside, db/load_aside.h), so that the first calls after a start or a change do
// not wait for a pass over every symbol's rows: the plain statements answer
// them until the load has ended.
// Membership, the snapshot list and the `days` window are read from SQLite on
// every call.
//
// The kept values answer exactly what the plain statements beside them
// answer. Where they cannot (a transaction of the connection is open, a table
// has more rows than a kept value holds, a kept value is being loaded aside, a
// member's rows hold values that are not plain (db/if_handled.h), a read
// fails) the functions give nullopt and the caller answers through the plain
// statements.
//
// Thread contract: as the connection's; call under its lock.
#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/sleeve_history.h"
#include "db/if_handled.h"
#include "db/kept_value.h"
#include "db/sqlite.h"

namespace wendle_finance_lib::commands::sleeve_history {

// A holding_history row as it is kept.
struct KeptHolding {
  double total_value = 0;
  double cost_basis = 0;    // NaN for NULL (a stored one is finite)
  int32_t approximate = 0;  // NULL as 0
  uint32_t snapshot = 0;    // the kept slot of its snapshot
};

// The texts a member's rows' total values are written as in a reply, kept
// with the kept rows once asked for: row r's is [end[r - 1], end[r]) of `text`
// (from 0 for the first).
struct KeptValueTexts {
  std::string text;
  std::vector<uint32_t> end;

  std::string_view of(size_t row) const {
    const uint32_t from = row == 0 ? 0 : end[row - 1];
    return std::string_view(text).substr(from, end[row] - from);
  }
};

// The rows of a sleeve's members, pointing into the kept value: valid until the
// connection's lock is released. Each member's rows are in id order; a
// row's place is its snapshot's position among `dates`.
struct KeptSleeveHoldings {
  // The position of a snapshot outside the window, or of one that is gone.
  static constexpr uint32_t kOutside = std::numeric_limits<uint32_t>::max();
  std::vector<std::string> members;                   // byte order
  std::vector<std::string> dates;                     // the window's snapshot dates, oldest first
  std::vector<const std::vector<KeptHolding>*> rows;  // by member; null for a member without rows
  std::vector<uint32_t> position_of_slot;             // snapshot slot -> position in dates, or kOutside
  // By member, when asked for: null for a member without rows, or once the
  // kept value keeps as many texts as it may.
  std::vector<const KeptValueTexts*> value_texts;

  uint32_t position(const KeptHolding& row) const { return position_of_slot[row.snapshot]; }
};

// The sleeve's member rows in the window, from the kept value, without arranging the
// rows; with `with_texts` the members' value texts too.
portfolio_core::db::IfHandled<KeptSleeveHoldings> kept_sleeve_rows(portfolio_core::db::Connection& c,
                                                                   const std::string& sleeve_id,
                                                                   const std::optional<std::string>& window,
                                                                   bool with_cost, bool with_texts = false);

// One symbol's trades of one day and action as they are kept, summed
// in id order.
struct KeptTradeGroup {
  uint32_t date = 0;    // index into KeptSleeveTrades::date_texts
  uint32_t action = 0;  // index into KeptSleeveTrades::action_texts
  TradeFigures figures;
};

// The trades of a sleeve's members, pointing into the kept value: valid until the
// connection's lock is released.
struct KeptSleeveTrades {
  struct Listed {
    uint32_t member = 0;  // index into members
    const KeptTradeGroup* group = nullptr;
  };
  std::vector<std::string> members;  // byte order
  // The dates and the actions as JSON strings, by index.
  const std::vector<std::string>* date_texts = nullptr;
  const std::vector<std::string>* action_texts = nullptr;
  size_t longest_date = 0, longest_action = 0;  // of those texts
  std::vector<Listed> listed;  // grouped and ordered as the trade statement groups and orders them
};

// The trades of the sleeve's members.
portfolio_core::db::IfHandled<KeptSleeveTrades> kept_sleeve_trades(portfolio_core::db::Connection& c,
                                                                   const std::string& sleeve_id);

// Tables whose largest id is above `rows` are loaded aside (100,000 unless
// set); tests lower it.
void set_rows_loaded_aside(int64_t rows);

// A table with more rows than `rows` (2,000,000 unless set) is not kept, and
// is read through the plain statements; tests set 0 to run those alone.
void set_max_kept_rows(size_t rows);

// A load reads at most `rows` rows a piece (no more than its time allows
// unless set); tests lower it to have a small table read in several pieces.
void set_rows_per_piece(int64_t rows);

// Runs `hook` on the load's connection, inside the piece's read transaction
// before it reads anything, at the start of each piece (numbered from 0 for
// each start of a load) of the two kept values, aside or in the call, with
// the table the load reads (none when empty); tests hold a load aside there
// or make it fail.
void set_aside_load_hook(
    std::function<void(portfolio_core::db::Connection&, std::string_view table, int piece)> hook);

// What the kept values hold now, for tests and measurements.
struct SleeveHistoryKeptStats {
  // The loads of each so far: passes over holding_history, over transactions.
  portfolio_core::db::LoadCounts holdings, trades;
  int loading_aside = 0;  // loads begun aside and not yet taken in
  int running_aside = 0;  // and of those, the ones still reading
  size_t bytes = 0;       // memory the kept values hold, roughly
  size_t text_bytes = 0;  // of that, the value texts kept
};
SleeveHistoryKeptStats sleeve_history_kept_stats(portfolio_core::db::Connection& c);

}  // namespace wendle_finance_lib::commands::sleeve_history
