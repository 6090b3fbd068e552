// Snapshot commands: recording a snapshot of the current holdings and reading
// the snapshot history, over the core's snapshot services. Each command holds
// exactly one connection lock (chosen by `source`; always the portfolio one
// for create_snapshot) from its first statement to its reply.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "db/connection_manager.h"
#include "error/error.h"
#include "lib/bridge/json.h"
#include "snapshot/snapshot.h"
#include "util/json_writer.h"

namespace wendle_finance_lib::commands::snapshot {

using Source = std::optional<portfolio_core::db::DataSource>;
using portfolio_core::snapshot::PortfolioSnapshot;

// A snapshot as every reading command shows it (the count named num_holdings).
struct PortfolioSnapshotDto {
  int64_t snapshot_id = 0;
  std::string snapshot_date;
  double total_value = 0.0;
  double in_market_value = 0.0;
  double ballast_value = 0.0;
  int32_t num_holdings = 0;

  static PortfolioSnapshotDto from(const PortfolioSnapshot& s);
};
void to_json(Json& j, const PortfolioSnapshotDto& dto);

struct SnapshotHoldingDto {
  std::string symbol;
  double total_value = 0.0;
  std::optional<double> gain_loss_dollar;
  std::optional<double> gain_loss_percent;
  std::optional<double> quantity;
  std::optional<double> current_price;
  std::optional<std::string> category;
  std::optional<int32_t> account_positions;
};

struct SnapshotWithHoldingsDto {
  PortfolioSnapshotDto snapshot;
  std::vector<SnapshotHoldingDto> holdings;
};

struct PortfolioChangesDto {
  std::string from_date;
  std::string to_date;
  double total_change = 0.0;
  double total_change_percent = 0.0;
  double in_market_change = 0.0;
  double ballast_change = 0.0;
  PortfolioSnapshotDto oldest_snapshot;
  PortfolioSnapshotDto newest_snapshot;
};
void to_json(Json& j, const PortfolioChangesDto& dto);

struct SnapshotsSummaryDto {
  int32_t total_snapshots = 0;
  std::optional<std::string> from_date;
  std::optional<std::string> to_date;
  std::optional<PortfolioSnapshotDto> current_snapshot;
};
void to_json(Json& j, const SnapshotsSummaryDto& dto);

struct SymbolPricePoint {
  std::string snapshot_date;
  std::optional<double> current_price;
};
void to_json(Json& j, const SymbolPricePoint& p);  // camelCase keys

// Demo is refused before any lock; no date means today's local date.
error::AppResult<PortfolioSnapshot> create_snapshot(db::ConnectionManager& conn_mgr,
                                                    const std::optional<std::string>& snapshot_date,
                                                    Source source);
// Newest first; `days` limits to snapshot_date >= date('now', '-N days').
error::AppResult<std::vector<PortfolioSnapshotDto>> get_portfolio_history(db::ConnectionManager& conn_mgr,
                                                                          std::optional<int32_t> days,
                                                                          Source source);
// Oldest against newest of the window; "Need at least 2 snapshots to
// calculate changes" with fewer than two.
error::AppResult<PortfolioChangesDto> get_portfolio_changes(db::ConnectionManager& conn_mgr,
                                                            std::optional<int32_t> days, Source source);
error::AppResult<PortfolioChangesDto> get_portfolio_changes_by_id(db::ConnectionManager& conn_mgr,
                                                                  int64_t old_snapshot_id,
                                                                  int64_t new_snapshot_id, Source source);
// "Snapshot <id> not found" for an unknown id.
error::AppResult<SnapshotWithHoldingsDto> get_snapshot_holdings(db::ConnectionManager& conn_mgr,
                                                                int64_t snapshot_id, Source source);
// The same as the command's reply, written as JSON text.
error::AppResult<portfolio_core::util::JsonText> get_snapshot_holdings_reply(db::ConnectionManager& conn_mgr,
                                                                             int64_t snapshot_id,
                                                                             Source source);
// The snapshot and its holdings as JSON text: {"snapshot": the snapshot's keys,
// "holdings": camelCase keys in the record's order}.
portfolio_core::util::JsonText snapshot_holdings_json(const SnapshotWithHoldingsDto& dto);
error::AppResult<SnapshotsSummaryDto> get_snapshots_summary(db::ConnectionManager& conn_mgr, Source source);
// Oldest first; the symbol is compared exactly.
error::AppResult<std::vector<SymbolPricePoint>> get_symbol_price_history(db::ConnectionManager& conn_mgr,
                                                                         const std::string& symbol,
                                                                         std::optional<int32_t> days,
                                                                         Source source);

}  // namespace wendle_finance_lib::commands::snapshot
