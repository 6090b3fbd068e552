#include "commands/decisions/split_requests.h"

#include <map>
#include <set>

#include "commands/decisions/calendar.h"
#include "commands/decisions/price_answers.h"
#include "commands/decisions/price_days.h"
#include "commands/decisions/price_splits.h"
#include "market/chart_client.h"

namespace wendle_finance_lib::commands::allocation_decisions {

using error::AppResult;
using portfolio_core::db::Connection;
using portfolio_core::db::DataSource;
using portfolio_core::db::DbResult;
using portfolio_core::db::Row;

namespace {

constexpr int kWindowDays = 7;

// A leg of a confirmed decision: which decision, which symbol.
struct HeldSymbol {
  int64_t decision_id = 0;
  std::string symbol;
};

DbResult<std::vector<HeldSymbol>> confirmed_legs(Connection& conn) {
  return conn.query_all(
      "SELECT DISTINCT l.decision_id, t.symbol FROM allocation_decision_legs l "
      "JOIN transactions t ON t.id = l.transaction_id "
      "JOIN allocation_decisions d ON d.id = l.decision_id WHERE d.status = 'confirmed'",
      [](const Row& r) -> DbResult<HeldSymbol> {
        HeldSymbol h;
        WENDLE_TRY_ASSIGN(h.decision_id, r.get<int64_t>(0));
        WENDLE_TRY_ASSIGN(h.symbol, r.get<std::string>(1));
        return h;
      });
}

// The symbols of decision_symbols() that the walk from `seeds` through the
// decisions that share a symbol reaches.
DbResult<std::vector<DecisionSymbol>> reached(Connection& conn, const std::vector<HeldSymbol>& legs,
                                              std::vector<std::string> seeds) {
  std::map<std::string, std::vector<int64_t>> decisions_of;
  std::map<int64_t, std::vector<std::string>> symbols_of;
  for (const HeldSymbol& h : legs) {
    decisions_of[h.symbol].push_back(h.decision_id);
    symbols_of[h.decision_id].push_back(h.symbol);
  }
  std::set<std::string> seen;
  std::set<int64_t> walked;
  while (!seeds.empty()) {
    std::string symbol = std::move(seeds.back());
    seeds.pop_back();
    auto held = decisions_of.find(symbol);
    if (held == decisions_of.end() || !seen.insert(symbol).second) continue;
    for (int64_t id : held->second) {
      if (!walked.insert(id).second) continue;
      for (const std::string& other : symbols_of[id]) seeds.push_back(other);
    }
  }
  WENDLE_TRY_ASSIGN(std::vector<DecisionSymbol> all, decision_symbols(conn));
  std::vector<DecisionSymbol> out;
  for (DecisionSymbol& s : all) {
    if (seen.count(s.symbol) != 0) out.push_back(std::move(s));
  }
  return out;
}

}  // namespace

namespace {

// The first trading day of the stored prices of `symbol`, if any.
DbResult<std::optional<std::string>> first_price_day(Connection& conn, const SplitsKept& kept,
                                                     const std::string& symbol) {
  WENDLE_TRY_ASSIGN(std::vector<DayPrice> prices, stored_day_prices(conn, symbol, kept));
  if (prices.empty()) return std::optional<std::string>();
  return std::optional<std::string>(prices.back().day);
}

}  // namespace

DbResult<std::vector<DecisionSymbol>> decision_symbols(Connection& conn) {
  WENDLE_TRY_ASSIGN(
      std::vector<DecisionSymbol> symbols,
      conn.query_all("SELECT t.symbol, MAX(l.role = 'source'), MIN(date(t.order_date)) FROM transactions t "
                     "JOIN allocation_decision_legs l ON l.transaction_id = t.id "
                     "JOIN allocation_decisions d ON d.id = l.decision_id "
                     "WHERE d.status = 'confirmed' GROUP BY t.symbol ORDER BY t.symbol",
                     [](const Row& r) -> DbResult<DecisionSymbol> {
                       DecisionSymbol s;
                       WENDLE_TRY_ASSIGN(s.symbol, r.get<std::string>(0));
                       WENDLE_TRY_ASSIGN(int64_t sold, r.get<int64_t>(1));
                       s.sold = sold != 0;
                       WENDLE_TRY_ASSIGN(s.first_trade_day, r.get<std::optional<std::string>>(2));
                       return s;
                     }));
  if (symbols.empty()) return symbols;
  WENDLE_TRY_ASSIGN(SplitsKept kept, splits_kept_here(conn));
  std::vector<std::string> names;
  for (const DecisionSymbol& s : symbols) names.push_back(s.symbol);
  WENDLE_TRY_ASSIGN(auto prices, stored_day_prices_of(conn, names, kept));
  for (DecisionSymbol& s : symbols) {
    const std::vector<DayPrice>& own = prices[s.symbol];
    if (!own.empty()) s.first_price_day = own.back().day;
  }
  return symbols;
}

DbResult<DecisionSymbol> decision_symbol(Connection& conn, const std::vector<DecisionSymbol>& known,
                                         const std::string& symbol) {
  for (const DecisionSymbol& s : known) {
    if (s.symbol == symbol) return s;
  }
  DecisionSymbol s{symbol, false, std::nullopt, std::nullopt};
  WENDLE_TRY_ASSIGN(SplitsKept kept, splits_kept_here(conn));
  WENDLE_TRY_ASSIGN(s.first_price_day, first_price_day(conn, kept, symbol));
  return s;
}

DbResult<std::vector<DecisionSymbol>> symbols_reached_from_symbol(Connection& conn,
                                                                  const std::string& symbol) {
  WENDLE_TRY_ASSIGN(std::vector<HeldSymbol> legs, confirmed_legs(conn));
  return reached(conn, legs, {symbol});
}

DbResult<std::vector<DecisionSymbol>> symbols_reached_from_decision(Connection& conn, int64_t decision_id) {
  WENDLE_TRY_ASSIGN(std::vector<HeldSymbol> legs, confirmed_legs(conn));
  std::vector<std::string> seeds;
  for (const HeldSymbol& h : legs) {
    if (h.decision_id == decision_id) seeds.push_back(h.symbol);
  }
  return reached(conn, legs, std::move(seeds));
}

std::chrono::sys_days window_start(std::chrono::sys_days today, const DecisionSymbol& asked) {
  auto start = today - std::chrono::days(kWindowDays);
  for (const std::optional<std::string>& day : {asked.first_trade_day, asked.first_price_day}) {
    auto parsed = day ? parse_ymd(*day) : std::nullopt;
    if (parsed && *parsed < start) start = *parsed;
  }
  return start;
}

market::ChartOutcome ask_chart(const market::ChartServiceConfig& chart, const DecisionSymbol& asked,
                               std::chrono::sys_days today) {
  market::ChartOutcome outcome = market::ask_yahoo_chart(chart, asked.symbol, window_start(today, asked),
                                                         today, market::ChartEvents::Splits);
  note_price_answer(chart.base_url, asked.symbol, outcome);
  return outcome;
}

AppResult<void> keep_split_answer(db::ConnectionManager& conn, std::optional<DataSource> source,
                                  const std::string& symbol, const market::ChartOutcome& outcome,
                                  std::chrono::sys_days asked_from, std::chrono::sys_days today) {
  if (!outcome.answered) return {};
  const market::ChartSeries none;
  const market::ChartSeries& series = outcome.series ? *outcome.series : none;
  return conn.with_write_conn(source, [&](Connection& c) -> AppResult<void> {
    WENDLE_TRY_ASSIGN(auto tx, portfolio_core::db::WriteTransaction::begin(c, "store_splits"));
    WENDLE_TRY(store_last_bar(c, symbol, series));
    WENDLE_TRY(store_split_answer(c, symbol, series.splits, format_ymd(today), format_ymd(asked_from)));
    WENDLE_TRY(tx.commit());
    return {};
  });
}

void ask_for_splits(db::ConnectionManager& conn, const market::ChartServiceConfig& chart,
                    std::optional<DataSource> source, const std::vector<DecisionSymbol>& asked,
                    std::chrono::sys_days today) {
  for (const DecisionSymbol& s : asked) {
    // Not stored: that symbol stays as it was.
    (void)keep_split_answer(conn, source, s.symbol, ask_chart(chart, s, today), window_start(today, s),
                            today);
  }
}

}  // namespace wendle_finance_lib::commands::allocation_decisions
