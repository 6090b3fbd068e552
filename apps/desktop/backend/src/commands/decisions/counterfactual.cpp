/*
 * Values an allocation decision against having kept what it sold: the source symbols' attributed
 * shares, adjusted for splits, at one shared price day, against what the destination legs or, for
 * a cash decision, the attributed cash are worth. get_counterfactual opens a read connection and
 * hands it to value_decision, which reads the decision row, its per-symbol source sums and its
 * legs. Prices, splits and split answers go through a Readings object that reads each once.
 * value_decision then picks the valuation day, values both sides, and lists unpriced and
 * split-unchecked symbols with reasons, which the to_json overloads write out.
 */
#include "commands/decisions/counterfactual.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "commands/decisions/calendar.h"
#include "commands/decisions/price_answers.h"
#include "commands/decisions/price_days.h"
#include "commands/decisions/price_splits.h"
#include "commands/json_fields.h"

namespace wendle_finance_lib::commands::allocation_decisions {

using error::AppResult;
using error::Error;
using portfolio_core::fail;
using portfolio_core::db::Connection;
using portfolio_core::db::DbResult;
using portfolio_core::db::Row;

void to_json(Json& j, const CounterfactualSourceDto& s) {
  j = Json::object();
  j["symbol"] = s.symbol;
  j["attributed_shares"] = s.attributed_shares;
  j["split_factor"] = s.split_factor;
  j["attributed_capital"] = s.attributed_capital;
  j["current_price"] = or_null(s.current_price);
  j["price_needed"] = s.price_needed;
  j["counterfactual_value"] = or_null(s.counterfactual_value);
}

void to_json(Json& j, const CounterfactualDto& v) {
  j = Json::object();
  j["decision_id"] = v.decision_id;
  j["destination_type"] = v.destination_type;
  j["sources"] = v.sources;
  j["actual_value"] = or_null(v.actual_value);
  j["decision_delta"] = or_null(v.decision_delta);
  j["decision_delta_percent"] = or_null(v.decision_delta_percent);
  j["price_needed_symbols"] = v.price_needed_symbols;
  j["splits_unchecked_symbols"] = v.splits_unchecked_symbols;
  j["no_proceeds"] = v.no_proceeds;
  j["valued_on"] = or_null(v.valued_on);
  Json days = Json::array();
  // Written as [symbol, day-or-null] pairs rather than an object, so the symbols keep their sorted
  // order.
  for (const auto& [symbol, day] : v.newest_price_days) days.push_back(Json::array({symbol, or_null(day)}));
  j["newest_price_days"] = std::move(days);
  j["last_trade_day"] = or_null(v.last_trade_day);
  j["no_price_sentences"] = v.no_price_sentences;
  j["days_open"] = or_null(v.days_open);
}

namespace {

// What one valuation reads more than once: what the database keeps about
// splits and prices (asked once), each symbol's stored splits and its
// prices by day (read once each).
class Readings {
 public:
  explicit Readings(Connection& conn) : conn_(conn) {}

  // Caches per symbol; when the database keeps no splits, an empty list is cached without a query.
  // The pointers point into a std::map, whose elements keep their addresses on later inserts, so
  // they stay valid while this Readings lives.
  DbResult<const std::vector<StoredSplit>*> splits_of(const std::string& symbol) {
    WENDLE_TRY_ASSIGN(const SplitsKept* kept, this->kept());
    auto it = splits_.find(symbol);
    if (it == splits_.end()) {
      std::vector<StoredSplit> splits;
      if (kept->splits) {
        WENDLE_TRY_ASSIGN(splits, stored_splits(conn_, symbol));
      }
      it = splits_.emplace(symbol, std::move(splits)).first;
    }
    return &it->second;
  }

  // Reads the prices of every one of `symbols` in one statement.
  DbResult<void> read_prices(const std::vector<std::string>& symbols) {
    WENDLE_TRY_ASSIGN(const SplitsKept* kept, this->kept());
    WENDLE_TRY_ASSIGN(auto read, stored_day_prices_of(conn_, symbols, *kept));
    // std::map::merge moves only keys not yet present, so a symbol already cached keeps its
    // earlier prices.
    prices_.merge(read);
    return {};
  }

  // Which of `symbols` the chart service has answered for (its splits
  // answer is stored), in one statement.
  DbResult<std::vector<std::string>> answered(const std::vector<std::string>& symbols) {
    WENDLE_TRY_ASSIGN(const SplitsKept* kept, this->kept());
    // Returning early also avoids preparing an empty IN () list.
    if (!kept->answers || symbols.empty()) return std::vector<std::string>();
    std::string listed;
    // For three symbols this builds "?1, ?2, ?3", bound below in the same order.
    for (size_t i = 0; i < symbols.size(); ++i) listed += (i == 0 ? "?" : ", ?") + std::to_string(i + 1);
    WENDLE_TRY_ASSIGN(
        portfolio_core::db::Statement stmt,
        conn_.prepare("SELECT DISTINCT symbol FROM price_split_answers WHERE symbol IN (" + listed + ")"));
    for (size_t i = 0; i < symbols.size(); ++i) {
      WENDLE_TRY(stmt.bind(static_cast<int>(i + 1), symbols[i]));
    }
    std::vector<std::string> out;
    for (;;) {
      WENDLE_TRY_ASSIGN(bool has_row, stmt.step());
      if (!has_row) break;
      WENDLE_TRY_ASSIGN(std::string symbol, stmt.row().get<std::string>(0));
      out.push_back(std::move(symbol));
    }
    return out;
  }

  // Symbols not covered by read_prices are read here one at a time and cached.
  DbResult<const std::vector<DayPrice>*> prices_of(const std::string& symbol) {
    WENDLE_TRY_ASSIGN(const SplitsKept* kept, this->kept());
    auto it = prices_.find(symbol);
    if (it == prices_.end()) {
      WENDLE_TRY_ASSIGN(std::vector<DayPrice> prices, stored_day_prices(conn_, symbol, *kept));
      it = prices_.emplace(symbol, std::move(prices)).first;
    }
    return &it->second;
  }

  DbResult<std::vector<std::string>> unchecked(const std::vector<NeededSplits>& needed) {
    WENDLE_TRY_ASSIGN(const SplitsKept* kept, this->kept());
    return splits_unchecked_symbols(conn_, needed, *kept);
  }

 private:
  // A successful answer is cached for the life of this object; an error is not, so the next call
  // asks again.
  DbResult<const SplitsKept*> kept() {
    if (!kept_) {
      WENDLE_TRY_ASSIGN(kept_, splits_kept_here(conn_));
    }
    return &*kept_;
  }

  Connection& conn_;
  std::optional<SplitsKept> kept_;
  std::map<std::string, std::vector<StoredSplit>> splits_;
  std::map<std::string, std::vector<DayPrice>> prices_;
};

// A leg of the decision: its symbol, trade day, and shares (signed, as
// traded, for the part of the trade the leg holds; none without an amount).
struct LegShares {
  std::string symbol;
  std::optional<std::string> day;
  std::optional<double> shares;
};

// Each leg's shares are the trade's quantity times its fraction of the trade amount: 10 shares
// traded for an amount of -1000 with 250 attributed give 10 × 250/1000 = 2.5, keeping the
// quantity's sign. A zero amount becomes NULL through NULLIF, so the leg has no shares. Rows come
// back sorted by symbol.
DbResult<std::vector<LegShares>> legs_of(Connection& conn, int64_t decision_id, const char* role) {
  return conn.query_all(
      "SELECT t.symbol, date(t.order_date), "
      "t.quantity * (l.amount_attributed / NULLIF(ABS(t.amount), 0)) "
      "FROM allocation_decision_legs l JOIN transactions t ON t.id = l.transaction_id "
      "WHERE l.decision_id = ?1 AND l.role = ?2 ORDER BY t.symbol",
      [](const Row& r) -> DbResult<LegShares> {
        LegShares leg;
        WENDLE_TRY_ASSIGN(leg.symbol, r.get<std::string>(0));
        WENDLE_TRY_ASSIGN(leg.day, r.get<std::optional<std::string>>(1));
        WENDLE_TRY_ASSIGN(leg.shares, r.get<std::optional<double>>(2));
        return leg;
      },
      decision_id, std::string(role));
}

// The legs' shares of `symbol` on the price's day `day`, each by the splits
// after its own trade day (split_factor); a leg without shares counts 0.
struct SharesOn {
  double shares = 0;
  bool split_between = false;  // a split between a leg's trade and that day
};

// Sums only the legs of `symbol` that have shares, each scaled by the factor from its own trade
// day to `day`; with a factor of 2, a leg of 3 shares adds 6.
DbResult<SharesOn> shares_on(const std::vector<LegShares>& legs, const std::string& symbol,
                             const std::optional<std::string>& day, Readings& readings) {
  WENDLE_TRY_ASSIGN(const std::vector<StoredSplit>* known, readings.splits_of(symbol));
  SharesOn out;
  for (const LegShares& leg : legs) {
    if (leg.symbol != symbol || !leg.shares) continue;
    const double factor = split_factor(*known, leg.day, day);
    // Any factor other than 1 marks a split, which value_decision uses to decide whether to
    // replace a source's split_factor.
    out.split_between = out.split_between || factor != 1;
    out.shares += *leg.shares * factor;
  }
  return out;
}

// Why each symbol without any price has none, as far as the chart service
// `service` told: its last word in this process, else a stored answer
// (which, with no price stored, came without bars).
DbResult<std::vector<std::string>> no_price_sentences(const std::string& service,
                                                      const std::vector<std::string>& unpriced,
                                                      Readings& readings) {
  // The stored answers for all unpriced symbols are read in one statement before the loop.
  WENDLE_TRY_ASSIGN(std::vector<std::string> stored, readings.answered(unpriced));
  std::vector<std::string> out;
  for (const std::string& symbol : unpriced) {
    std::optional<PriceAnswer> last = last_price_answer(service, symbol);
    if (!last && std::find(stored.begin(), stored.end(), symbol) != stored.end())
      last = PriceAnswer{true, false, {}};
    // An answer with bars that were not stored (the demo's) tells nothing.
    if (last && !last->priced) out.push_back(no_price_sentence(symbol, *last));
  }
  return out;
}

// Whether a source sale of the decision brought no cash: its stored amount,
// the cash it brought, is 0 or below.
DbResult<bool> sold_without_proceeds(Connection& conn, int64_t decision_id) {
  // EXISTS yields 0 or 1; a single source leg whose amount is 0 or below makes the decision report
  // no proceeds, which suppresses the delta.
  return conn.query_row(
      "SELECT EXISTS (SELECT 1 FROM allocation_decision_legs l JOIN transactions t ON t.id = "
      "l.transaction_id "
      "WHERE l.decision_id = ?1 AND l.role = 'source' AND t.amount <= 0)",
      [](const Row& r) -> DbResult<bool> {
        WENDLE_TRY_ASSIGN(int64_t any, r.get<int64_t>(0));
        return any != 0;
      },
      decision_id);
}

AppResult<CounterfactualDto> value_decision(Connection& conn, const std::string& service,
                                            int64_t decision_id) {
  CounterfactualDto out;
  out.decision_id = decision_id;
  struct Decision {
    std::string type;
    std::optional<std::string> idle_start;
  };
  // COALESCE makes a decision without a destination type count as 'security'.
  WENDLE_TRY_ASSIGN(std::optional<Decision> found,
                    conn.query_optional(
                        "SELECT COALESCE(destination_type, 'security'), idle_start "
                        "FROM allocation_decisions WHERE id = ?1",
                        [](const Row& r) -> DbResult<Decision> {
                          WENDLE_TRY_ASSIGN(std::string t, r.get<std::string>(0));
                          WENDLE_TRY_ASSIGN(std::optional<std::string> s,
                                            r.get<std::optional<std::string>>(1));
                          return Decision{std::move(t), std::move(s)};
                        },
                        decision_id));
  // A decision deleted meanwhile (another window, a restore) is named.
  if (!found) return fail(Error::message("No decision " + std::to_string(decision_id)));
  const Decision& decision = *found;
  out.destination_type = decision.type;
  const bool cash = decision.type == "cash";

  // Sums per sold symbol; when every leg's amount is 0 the share sum is NULL and becomes 0 below,
  // and fabs makes sold shares positive whatever sign the quantity has.
  WENDLE_TRY_ASSIGN(out.sources,
                    conn.query_all(
                        "SELECT t.symbol, SUM(t.quantity * (l.amount_attributed / NULLIF(t.amount, 0))), "
                        "SUM(l.amount_attributed) FROM allocation_decision_legs l "
                        "JOIN transactions t ON t.id = l.transaction_id "
                        "WHERE l.decision_id = ?1 AND l.role = 'source' GROUP BY t.symbol "
                        "ORDER BY t.symbol",
                        [](const Row& r) -> DbResult<CounterfactualSourceDto> {
                          CounterfactualSourceDto s;
                          WENDLE_TRY_ASSIGN(s.symbol, r.get<std::string>(0));
                          WENDLE_TRY_ASSIGN(std::optional<double> shares, r.get<std::optional<double>>(1));
                          WENDLE_TRY_ASSIGN(std::optional<double> capital, r.get<std::optional<double>>(2));
                          s.attributed_shares = std::fabs(shares.value_or(0));
                          s.attributed_capital = capital.value_or(0);
                          return s;
                        },
                        decision_id));
  WENDLE_TRY_ASSIGN(std::vector<LegShares> sold, legs_of(conn, decision_id, "source"));
  std::vector<LegShares> bought;
  // A cash decision has no destination legs to read, so `bought` stays empty.
  if (!cash) {
    WENDLE_TRY_ASSIGN(bought, legs_of(conn, decision_id, "destination"));
  }

  // The decision's symbols, either side (a cash decision's destination is no
  // symbol), with the first day each leg of it traded; and its last trade day.
  std::map<std::string, std::optional<std::string>> first_trade;
  // The std::map keeps each symbol once and in sorted order. A leg without a day never replaces a
  // known day, a known day replaces a missing one, and "%Y-%m-%d" texts compare as dates do.
  for (const std::vector<LegShares>* side : {&sold, &bought}) {
    for (const LegShares& leg : *side) {
      auto [it, added] = first_trade.emplace(leg.symbol, leg.day);
      if (!added && leg.day && (!it->second || *leg.day < *it->second)) it->second = leg.day;
      if (leg.day && (!out.last_trade_day || *out.last_trade_day < *leg.day)) out.last_trade_day = leg.day;
    }
  }
  Readings readings(conn);
  std::vector<std::string> symbols;
  for (const auto& entry : first_trade) symbols.push_back(entry.first);
  // All symbols' prices are read in one statement, so the prices_of calls below find them cached.
  WENDLE_TRY(readings.read_prices(symbols));
  // A sold symbol without any price ("price needed") leaves the day to the
  // others, so that the actual value is still known.
  std::vector<const std::vector<DayPrice>*> prices;
  std::vector<std::string> unpriced;
  for (const auto& entry : first_trade) {
    const std::string& symbol = entry.first;
    WENDLE_TRY_ASSIGN(const std::vector<DayPrice>* p, readings.prices_of(symbol));
    const bool bought_too =
        std::any_of(bought.begin(), bought.end(), [&](const LegShares& l) { return l.symbol == symbol; });
    // Only a symbol that was sold but never bought is left out of the day choice when it has no
    // price; a bought symbol goes in even with none.
    if (!p->empty() || bought_too) prices.push_back(p);
    if (p->empty()) unpriced.push_back(symbol);
    out.newest_price_days.emplace_back(symbol, p->empty() ? std::nullopt : std::optional(p->front().day));
  }
  out.valued_on = common_day(prices, out.last_trade_day);
  WENDLE_TRY_ASSIGN(out.no_price_sentences, no_price_sentences(service, unpriced, readings));

  // With no sources, all_priced starts false, so such a decision gets no counterfactual.
  bool all_priced = !out.sources.empty();
  double counterfactual_total = 0;
  double capital_total = 0;
  for (CounterfactualSourceDto& s : out.sources) {
    capital_total += s.attributed_capital;
    WENDLE_TRY_ASSIGN(const std::vector<DayPrice>* p, readings.prices_of(s.symbol));
    s.price_needed = p->empty();
    if (s.price_needed) out.price_needed_symbols.push_back(s.symbol);
    // Without a valuation day no source gets a current price, and each counts as unpriced.
    if (out.valued_on) s.current_price = price_on(*p, *out.valued_on);
    if (!s.current_price) {
      all_priced = false;
      continue;
    }
    WENDLE_TRY_ASSIGN(SharesOn on, shares_on(sold, s.symbol, out.valued_on, readings));
    // The factor is replaced only when a split lies between; 10 attributed shares whose legs come
    // to 20 on the valuation day give a factor of 2 and a value of 10 × 2 × price. With 0
    // attributed shares, the factor keeps its initial value.
    if (on.split_between && s.attributed_shares != 0)
      s.split_factor = std::fabs(on.shares) / s.attributed_shares;
    s.counterfactual_value = s.attributed_shares * s.split_factor * *s.current_price;
    counterfactual_total += *s.counterfactual_value;
  }
  std::optional<double> counterfactual;
  // A single unpriced source leaves the counterfactual empty rather than a partial total.
  if (all_priced) counterfactual = counterfactual_total;

  std::vector<NeededSplits> needed;
  for (const auto& [symbol, first] : first_trade) {
    std::optional<std::string> from = first;
    // Splits are checked from the earlier of the first trade and the valuation day up to the
    // valuation day; a symbol with no trade day starts at the valuation day.
    if (out.valued_on && (!from || *out.valued_on < *from)) from = out.valued_on;
    needed.push_back(NeededSplits{symbol, from, out.valued_on});
  }
  WENDLE_TRY_ASSIGN(out.splits_unchecked_symbols, readings.unchecked(needed));

  if (cash) {
    // The actual value of cash is the attributed capital, and it is set only when that total is
    // positive.
    if (capital_total > 0) out.actual_value = capital_total;
    int64_t days = 0;
    if (decision.idle_start) {
      // Whole days from the idle start to today in UTC; a start today or later, or a missing one,
      // leaves 0.
      int64_t n = days_between(*decision.idle_start, format_ymd(today_utc()));
      // An idle start that is no date counts like a missing one.
      if (n != kUnparsableDays && n >= 1) days = n;
    }
    out.days_open = days;
  } else if (!bought.empty() && out.valued_on) {
    // Each bought symbol's shares on that day at its price of that day.
    double value = 0;
    std::string last;
    // legs_of sorts by symbol, so equal symbols are adjacent; skipping repeats counts each symbol
    // once, with shares_on summing all of its legs.
    for (const LegShares& leg : bought) {
      if (leg.symbol == last) continue;
      last = leg.symbol;
      WENDLE_TRY_ASSIGN(const std::vector<DayPrice>* p, readings.prices_of(leg.symbol));
      WENDLE_TRY_ASSIGN(SharesOn on, shares_on(bought, leg.symbol, out.valued_on, readings));
      value += std::fabs(on.shares) * *price_on(*p, *out.valued_on);
    }
    out.actual_value = value;
  }

  WENDLE_TRY_ASSIGN(out.no_proceeds, sold_without_proceeds(conn, decision_id));
  // A delta needs both values and proceeds; the percent also needs a positive counterfactual, so
  // an actual value of 1200 against 1000 gives 200 and 20%.
  if (out.actual_value && counterfactual && !out.no_proceeds) {
    out.decision_delta = *out.actual_value - *counterfactual;
    if (*counterfactual > 0) out.decision_delta_percent = *out.decision_delta / *counterfactual * 100;
  }
  return out;
}

}  // namespace

// `source` picks the database the read connection opens; the chart service's base URL selects
// which in-process price answers explain missing prices.
AppResult<CounterfactualDto> get_counterfactual(db::ConnectionManager& conn,
                                                const market::ChartServiceConfig& chart, int64_t decision_id,
                                                std::optional<portfolio_core::db::DataSource> source) {
  return conn.with_read_conn(source,
                             [&](Connection& c) { return value_decision(c, chart.base_url, decision_id); });
}

}  // namespace wendle_finance_lib::commands::allocation_decisions
