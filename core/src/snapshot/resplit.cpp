// Stored splits that follow the user's classification: which symbols are
// ballast now, the move of reclassified symbols' values between the two
// sides of the snapshots holding them, and the split of every snapshot anew.
#include <unordered_map>
#include <vector>

#include "snapshot/snapshot.h"

namespace portfolio_core::snapshot {

namespace {

// A symbol's value in every snapshot that holds it, read from the index on
// (symbol, snapshot_id, total_value) alone. A row whose snapshot id is not
// an integer (it names no snapshot) or whose value is not a number is passed
// over: it counts as 0, as in kAllInMarket.
constexpr const char* kValuesOfSymbol =
    "SELECT snapshot_id, total_value FROM holding_history WHERE symbol = ?1";

// ?2 moves from in-market to ballast (negative: back). A result that is no
// number (NULL in SQLite) leaves that side as it was. Values moved in and out
// again in other groupings leave a rounding residue where the side's rows sum
// to nothing (a ballast of -2.3e-13 after 3,819.11 and 1,276.09 went in and
// out), which the page would show as "-$0": a side within half a cent of
// zero is stored as 0.
constexpr const char* kMoveValue =
    "UPDATE portfolio_snapshots SET "
    "in_market_value = COALESCE(CASE WHEN abs(in_market_value - ?2) < 0.005 THEN 0.0 "
    "ELSE in_market_value - ?2 END, in_market_value), "
    "ballast_value = COALESCE(CASE WHEN abs(ballast_value + ?2) < 0.005 THEN 0.0 "
    "ELSE ballast_value + ?2 END, ballast_value) WHERE snapshot_id = ?1";

// Every snapshot with holding rows as if all of them were in-market; a value
// that is not a number counts as 0.
constexpr const char* kAllInMarket =
    "UPDATE portfolio_snapshots SET in_market_value = COALESCE((SELECT TOTAL(CASE WHEN typeof(h.total_value) "
    "IN ('integer', 'real') THEN h.total_value END) "
    "FROM holding_history h WHERE h.snapshot_id = portfolio_snapshots.snapshot_id), in_market_value), "
    "ballast_value = 0 "
    "WHERE EXISTS (SELECT 1 FROM holding_history h WHERE h.snapshot_id = portfolio_snapshots.snapshot_id)";

// The snapshot of the latest date, the one the page shows as today's.
constexpr const char* kNewestSnapshot =
    "SELECT snapshot_id FROM portfolio_snapshots ORDER BY snapshot_date DESC LIMIT 1";

// Moves the values of `to_ballast` from in-market to ballast and those of
// `to_in_market` back, one update per snapshot touched; answers what moved
// each way in the newest snapshot.
db::DbResult<NewestMoves> move_values(db::Connection& conn, const std::vector<std::string>& to_ballast,
                                      const std::vector<std::string>& to_in_market) {
  NewestMoves newest;
  if (to_ballast.empty() && to_in_market.empty()) return newest;
  WENDLE_TRY_ASSIGN(auto newest_id,
                    conn.query_optional(kNewestSnapshot, [](const db::Row& r) { return r.get<int64_t>(0); }));
  std::unordered_map<int64_t, double> moved;  // snapshot id -> value moved to ballast
  WENDLE_TRY_ASSIGN(db::Statement values, conn.prepare(kValuesOfSymbol));
  auto add = [&](const std::string& symbol, bool to_ballast_side) -> db::DbResult<void> {
    WENDLE_TRY(values.reset());
    WENDLE_TRY(values.bind(1, symbol));
    for (;;) {
      WENDLE_TRY_ASSIGN(bool has_row, values.step());
      if (!has_row) return {};
      const db::Row row = values.row();
      auto id = row.get<int64_t>(0);
      auto value = row.get<double>(1);
      if (!id || !value) continue;
      moved[*id] += to_ballast_side ? *value : -*value;
      if (*id == newest_id) (to_ballast_side ? newest.to_ballast : newest.to_in_market) += *value;
    }
  };
  for (const std::string& symbol : to_ballast) WENDLE_TRY(add(symbol, true));
  for (const std::string& symbol : to_in_market) WENDLE_TRY(add(symbol, false));

  WENDLE_TRY_ASSIGN(db::Statement move, conn.prepare(kMoveValue));
  for (const auto& [id, amount] : moved) {
    WENDLE_TRY(move.reset());
    WENDLE_TRY(move.bind_all(id, amount));
    WENDLE_TRY(move.run());
  }
  return newest;
}

}  // namespace

db::DbResult<BallastSymbols> ballast_symbols(db::Connection& conn) {
  const CashlikeSet cashlike = load_cashlike_inclusions(conn);
  WENDLE_TRY_ASSIGN(db::Statement stmt, conn.prepare("SELECT symbol, category FROM symbols"));
  BallastSymbols ballast;
  for (;;) {
    WENDLE_TRY_ASSIGN(bool has_row, stmt.step());
    if (!has_row) break;
    auto symbol = stmt.row().get<std::string>(0);
    if (!symbol) continue;
    auto category = stmt.row().get<std::string>(1);
    if (is_ballast(*symbol, category ? std::optional<std::string>(std::move(*category)) : std::nullopt,
                   cashlike))
      ballast.insert(std::move(*symbol));
  }
  return ballast;
}

db::DbResult<NewestMoves> follow_reclassification(db::Connection& conn, const BallastSymbols& before) {
  WENDLE_TRY_ASSIGN(BallastSymbols after, ballast_symbols(conn));
  std::vector<std::string> to_ballast, to_in_market;
  for (const std::string& symbol : after)
    if (!before.count(symbol)) to_ballast.push_back(symbol);
  for (const std::string& symbol : before)
    if (!after.count(symbol)) to_in_market.push_back(symbol);
  return move_values(conn, to_ballast, to_in_market);
}

db::DbResult<void> resplit_all_snapshots(db::Connection& conn) {
  WENDLE_TRY(conn.execute(kAllInMarket));
  WENDLE_TRY_ASSIGN(BallastSymbols ballast, ballast_symbols(conn));
  WENDLE_TRY(move_values(conn, std::vector<std::string>(ballast.begin(), ballast.end()), {}));
  return {};
}

}  // namespace portfolio_core::snapshot
