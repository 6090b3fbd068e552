// The history of one sleeve for the sleeve charts: its value at every
// snapshot, its value with cost basis and gain, each member's value at every
// snapshot, and the trades in its members aggregated per day.
//
// A sleeve's history is always computed from its current members applied to
// the stored snapshots and trades; nothing is stored per sleeve over time.
// Read-only: each command reads the connection its `source` selects, under
// that one lock. The sleeve id is bound as sent.
//
// Each reply is answered from the holdings and trades the connection
// keeps (sleeve_history_kept.h) or, where the kept values cannot answer, by one
// statement; both follow one rule for order and sums, and each record is
// written by one function both call:
//   - The value and performance series: one record per snapshot in the
//     window, by snapshot date. A snapshot's sums add its member rows in
//     member order (symbols in byte order), a member's rows in id order,
//     the order in which the statements visit them.
//   - The member series: by snapshot date, then symbol, then row id.
//   - The trades: one record per order date, symbol and action, in that
//     order (byte order each); a record's rows are added in id order.
//   - Every sum in C++ is util::SqliteSum, which adds as the linked SQLite's
//     SUM() adds; the weighted price is the sum of |quantity| x price over
//     the sum of |quantity|, 0 where that is no finite number
//     (day_average_price.h), and a mark sum that overflows is left to the
//     statement.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "db/connection_manager.h"
#include "util/json_writer.h"

namespace wendle_finance_lib::commands::sleeve_history {

using portfolio_core::db::DataSource;

struct SleeveValuePoint {
  std::string snapshot_date;
  double total_value = 0;
};

struct SleevePerformancePoint {
  std::string snapshot_date;
  double total_value = 0;
  double total_cost_basis = 0;
  std::optional<double> gain_loss_percent;  // none unless the cost basis is above 0
  int32_t is_approximate = 0;               // 1 when a member's cost basis was back-filled
                                            // (a cash line counted at its value aside)
};

struct SleeveSymbolValuePoint {
  std::string snapshot_date;
  std::string symbol;
  double total_value = 0;
};

// The figures of a trade record, after its date, symbol and action; both
// readers fill this one struct and the one record writer writes it.
struct TradeFigures {
  // Sum of absolute quantities; written as null when it is no finite number
  // (the quantities overflow), which the page shows as "—".
  double net_quantity = 0;
  double weighted_avg_price = 0;
  int32_t num_orders = 0;
};

struct SleeveTransactionDto {
  std::string order_date;
  std::string symbol;
  std::string action_type;
  TradeFigures figures;
};

// Each command answers its list of records as JSON text: an array of objects
// with the records' keys in the order of their fields (camelCase, snake_case
// for the trades).
//
// `days` limits the series to snapshots dated on or after the current UTC date
// minus that many days; a negative count selects nothing.
// SleeveValuePoint records.
error::AppResult<portfolio_core::util::JsonText> get_sleeve_value_history(db::ConnectionManager& conn,
                                                                          const std::string& sleeve_id,
                                                                          std::optional<int32_t> days,
                                                                          std::optional<DataSource> source);

// SleevePerformancePoint records.
error::AppResult<portfolio_core::util::JsonText> get_sleeve_performance_history(
    db::ConnectionManager& conn, const std::string& sleeve_id, std::optional<int32_t> days,
    std::optional<DataSource> source);

// SleeveSymbolValuePoint records.
error::AppResult<portfolio_core::util::JsonText> get_sleeve_symbol_history(db::ConnectionManager& conn,
                                                                           const std::string& sleeve_id,
                                                                           std::optional<DataSource> source);

// SleeveTransactionDto records.
error::AppResult<portfolio_core::util::JsonText> get_sleeve_transactions(db::ConnectionManager& conn,
                                                                         const std::string& sleeve_id,
                                                                         std::optional<DataSource> source);

// The date modifier of a `days` window ("-30 days"), or none for no window.
std::optional<std::string> days_modifier(std::optional<int32_t> days);

}  // namespace wendle_finance_lib::commands::sleeve_history
