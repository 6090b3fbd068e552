/*
 * Wraps the portfolio_core snapshot functions as app commands. Each command borrows a read or
 * write connection from the ConnectionManager for the chosen source, calls the core, and converts
 * the results into DTOs whose to_json overloads fix the reply's key names. get_snapshots returns
 * its list newest first, and the changes and summary commands depend on that order to find the
 * oldest and newest snapshots. The holdings reply is written directly with JsonWriter, and only
 * its one snapshot record goes through a Json object.
 */
#include "commands/snapshot.h"

#include "commands/json_fields.h"

namespace wendle_finance_lib::commands::snapshot {
namespace {

using error::AppResult;
using error::Error;
using portfolio_core::db::Connection;
using portfolio_core::db::Row;
namespace core = portfolio_core::snapshot;

// Copies the core's changes into the DTO field by field, converting the two boundary snapshots
// with PortfolioSnapshotDto::from.
PortfolioChangesDto changes_dto(const core::SnapshotChanges& c) {
  return PortfolioChangesDto{c.from_date,
                             c.to_date,
                             c.total_change,
                             c.total_change_percent,
                             c.in_market_change,
                             c.ballast_change,
                             PortfolioSnapshotDto::from(c.oldest_snapshot),
                             PortfolioSnapshotDto::from(c.newest_snapshot)};
}

}  // namespace

// holdings_count is carried into num_holdings, the field whose key the reply uses.
PortfolioSnapshotDto PortfolioSnapshotDto::from(const PortfolioSnapshot& s) {
  return PortfolioSnapshotDto{s.snapshot_id,     s.snapshot_date, s.total_value,
                              s.in_market_value, s.ballast_value, s.holdings_count};
}

// Keys are snake_case here, while the price points and holdings use camelCase. The reply carries
// them as written, so renaming a key changes what clients receive.
void to_json(Json& j, const PortfolioSnapshotDto& dto) {
  j = Json::object();
  j["snapshot_id"] = dto.snapshot_id;
  j["snapshot_date"] = dto.snapshot_date;
  j["total_value"] = dto.total_value;
  j["in_market_value"] = dto.in_market_value;
  j["ballast_value"] = dto.ballast_value;
  j["num_holdings"] = dto.num_holdings;
}

void to_json(Json& j, const PortfolioChangesDto& dto) {
  j = Json::object();
  j["from_date"] = dto.from_date;
  j["to_date"] = dto.to_date;
  j["total_change"] = dto.total_change;
  j["total_change_percent"] = dto.total_change_percent;
  j["in_market_change"] = dto.in_market_change;
  j["ballast_change"] = dto.ballast_change;
  j["oldest_snapshot"] = dto.oldest_snapshot;
  j["newest_snapshot"] = dto.newest_snapshot;
}

void to_json(Json& j, const SnapshotsSummaryDto& dto) {
  j = Json::object();
  j["total_snapshots"] = dto.total_snapshots;
  // or_null turns an empty optional into JSON null, so an empty history reports null dates and a
  // null current snapshot.
  j["from_date"] = or_null(dto.from_date);
  j["to_date"] = or_null(dto.to_date);
  j["current_snapshot"] = or_null(dto.current_snapshot);
}

void to_json(Json& j, const SymbolPricePoint& p) {
  j = Json::object();
  j["snapshotDate"] = p.snapshot_date;
  j["currentPrice"] = or_null(p.current_price);
}

AppResult<PortfolioSnapshot> create_snapshot(db::ConnectionManager& conn_mgr,
                                             const std::optional<std::string>& snapshot_date, Source source) {
  return conn_mgr.with_write_conn(source, [&](Connection& c) -> AppResult<PortfolioSnapshot> {
    // The created snapshot is returned as the core gives it, with no DTO conversion.
    WENDLE_TRY_ASSIGN(PortfolioSnapshot s, core::create_snapshot(c, snapshot_date));
    return s;
  });
}

AppResult<std::vector<PortfolioSnapshotDto>> get_portfolio_history(db::ConnectionManager& conn_mgr,
                                                                   std::optional<int32_t> days,
                                                                   Source source) {
  return conn_mgr.with_read_conn(source, [&](Connection& c) -> AppResult<std::vector<PortfolioSnapshotDto>> {
    WENDLE_TRY_ASSIGN(auto snapshots, core::get_snapshots(c, days));
    std::vector<PortfolioSnapshotDto> out;
    out.reserve(snapshots.size());
    for (const auto& s : snapshots) out.push_back(PortfolioSnapshotDto::from(s));
    return out;
  });
}

AppResult<PortfolioChangesDto> get_portfolio_changes(db::ConnectionManager& conn_mgr,
                                                     std::optional<int32_t> days, Source source) {
  return conn_mgr.with_read_conn(source, [&](Connection& c) -> AppResult<PortfolioChangesDto> {
    WENDLE_TRY_ASSIGN(auto snapshots, core::get_snapshots(c, days));
    // Fewer than two snapshots in the window cannot give a change, so the command fails with a
    // message instead of comparing a snapshot with itself.
    if (snapshots.size() < 2) {
      return portfolio_core::fail(Error::message("Need at least 2 snapshots to calculate changes"));
    }
    // The list is newest first: its last element is the oldest of the window.
    WENDLE_TRY_ASSIGN(auto changes, core::calculate_changes(c, snapshots.back().snapshot_id,
                                                            snapshots.front().snapshot_id));
    return changes_dto(changes);
  });
}

AppResult<PortfolioChangesDto> get_portfolio_changes_by_id(db::ConnectionManager& conn_mgr,
                                                           int64_t old_snapshot_id, int64_t new_snapshot_id,
                                                           Source source) {
  return conn_mgr.with_read_conn(source, [&](Connection& c) -> AppResult<PortfolioChangesDto> {
    // The two ids go straight to calculate_changes; the snapshot-count check of the windowed
    // command does not apply here.
    WENDLE_TRY_ASSIGN(auto changes, core::calculate_changes(c, old_snapshot_id, new_snapshot_id));
    return changes_dto(changes);
  });
}

AppResult<SnapshotWithHoldingsDto> get_snapshot_holdings(db::ConnectionManager& conn_mgr, int64_t snapshot_id,
                                                         Source source) {
  return conn_mgr.with_read_conn(source, [&](Connection& c) -> AppResult<SnapshotWithHoldingsDto> {
    // The snapshot row comes from the full list (days nullopt), searched linearly. An unknown id
    // fails with "Snapshot N not found" before any holdings are read.
    WENDLE_TRY_ASSIGN(auto snapshots, core::get_snapshots(c, std::nullopt));
    const PortfolioSnapshot* found = nullptr;
    for (const auto& s : snapshots) {
      if (s.snapshot_id == snapshot_id) {
        found = &s;
        break;
      }
    }
    if (!found)
      return portfolio_core::fail(Error::message("Snapshot " + std::to_string(snapshot_id) + " not found"));
    WENDLE_TRY_ASSIGN(auto rows, core::get_snapshot_holdings(c, snapshot_id));
    // found points into `snapshots`, so the DTO is built from it while that vector is still alive.
    SnapshotWithHoldingsDto dto{PortfolioSnapshotDto::from(*found), {}};
    dto.holdings.reserve(rows.size());
    // rows is iterated by non-const reference so that symbol and category are moved rather than
    // copied.
    for (auto& h : rows) {
      dto.holdings.push_back(SnapshotHoldingDto{std::move(h.symbol), h.total_value, h.gain_loss_dollar,
                                                h.gain_loss_percent, h.quantity, h.current_price,
                                                std::move(h.category), h.account_positions});
    }
    return dto;
  });
}

portfolio_core::util::JsonText snapshot_holdings_json(const SnapshotWithHoldingsDto& dto) {
  portfolio_core::util::JsonWriter out;
  out.begin_object();
  out.key("snapshot");
  // Json(dto.snapshot) goes through the to_json overload above, so this record has the same keys
  // as each get_portfolio_history record.
  out.json(Json(dto.snapshot));  // one record: its to_json writes it
  out.key("holdings");
  out.begin_array();
  for (const SnapshotHoldingDto& h : dto.holdings) {
    out.begin_object();
    out.field("symbol", h.symbol);
    out.field("totalValue", h.total_value);
    out.field("gainLossDollar", h.gain_loss_dollar);
    out.field("gainLossPercent", h.gain_loss_percent);
    out.field("quantity", h.quantity);
    out.field("currentPrice", h.current_price);
    out.field("category", h.category);
    out.field("accountPositions", h.account_positions);
    out.end_object();
  }
  out.end_array();
  out.end_object();
  // finish is called on the moved writer, which consumes it and yields the reply text.
  return std::move(out).finish();
}

AppResult<portfolio_core::util::JsonText> get_snapshot_holdings_reply(db::ConnectionManager& conn_mgr,
                                                                      int64_t snapshot_id, Source source) {
  // A failed lookup, such as an unknown id, is returned before any JSON is written.
  WENDLE_TRY_ASSIGN(SnapshotWithHoldingsDto dto, get_snapshot_holdings(conn_mgr, snapshot_id, source));
  return snapshot_holdings_json(dto);
}

AppResult<SnapshotsSummaryDto> get_snapshots_summary(db::ConnectionManager& conn_mgr, Source source) {
  return conn_mgr.with_read_conn(source, [&](Connection& c) -> AppResult<SnapshotsSummaryDto> {
    WENDLE_TRY_ASSIGN(auto snapshots, core::get_snapshots(c, std::nullopt));
    SnapshotsSummaryDto dto;
    // With no snapshots the default DTO is returned, and its empty optionals are written as null.
    if (snapshots.empty()) return dto;
    dto.total_snapshots = static_cast<int32_t>(snapshots.size());
    // The list is newest first, so back() holds the earliest date and front() the current
    // snapshot.
    dto.from_date = snapshots.back().snapshot_date;
    dto.to_date = snapshots.front().snapshot_date;
    dto.current_snapshot = PortfolioSnapshotDto::from(snapshots.front());
    return dto;
  });
}

AppResult<std::vector<SymbolPricePoint>> get_symbol_price_history(db::ConnectionManager& conn_mgr,
                                                                  const std::string& symbol,
                                                                  std::optional<int32_t> days,
                                                                  Source source) {
  return conn_mgr.with_read_conn(source, [&](Connection& c) -> AppResult<std::vector<SymbolPricePoint>> {
    // The date must read as text. The price may be NULL, which becomes an empty optional and a
    // null currentPrice.
    auto map = [](const Row& r) -> portfolio_core::db::DbResult<SymbolPricePoint> {
      WENDLE_TRY_ASSIGN(std::string date, r.get<std::string>(0));
      WENDLE_TRY_ASSIGN(std::optional<double> price, r.get<std::optional<double>>(1));
      return SymbolPricePoint{std::move(date), price};
    };
    // Without days, every snapshot that records the symbol is listed, oldest date first.
    if (!days) {
      WENDLE_TRY_ASSIGN(auto points,
                        c.query_all("SELECT ps.snapshot_date, hh.current_price FROM holding_history hh "
                                    "JOIN portfolio_snapshots ps ON ps.snapshot_id = hh.snapshot_id "
                                    "WHERE hh.symbol = ?1 ORDER BY ps.snapshot_date",
                                    map, symbol));
      return points;
    }
    // The window's modifier is bound as text ("-N days", N in decimal), the
    // same text the engine would see if it were written into the statement:
    // a negative N gives "--N days", which the engine rejects, so nothing
    // matches.
    const std::string modifier = std::string("-").append(std::to_string(*days)).append(" days");
    WENDLE_TRY_ASSIGN(auto points,
                      c.query_all("SELECT ps.snapshot_date, hh.current_price FROM holding_history hh "
                                  "JOIN portfolio_snapshots ps ON ps.snapshot_id = hh.snapshot_id "
                                  "WHERE hh.symbol = ?1 AND ps.snapshot_date >= date('now', ?2) "
                                  "ORDER BY ps.snapshot_date",
                                  map, symbol, modifier));
    return points;
  });
}

}  // namespace wendle_finance_lib::commands::snapshot
