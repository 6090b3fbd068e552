#include "commands/decisions/counterfactual.h"

#include <cmath>
#include <map>

#include "commands/decisions/calendar.h"
#include "commands/decisions/price_splits.h"
#include "commands/json_fields.h"

namespace wendle_finance_lib::commands::allocation_decisions {

using error::AppResult;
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
  j["days_open"] = or_null(v.days_open);
}

namespace {

// What one valuation reads more than once: what the database keeps about
// splits (asked once) and each symbol's stored splits (read once each).
class SplitReadings {
 public:
  explicit SplitReadings(Connection& conn) : conn_(conn) {}

  DbResult<const std::vector<StoredSplit>*> of(const std::string& symbol) {
    WENDLE_TRY_ASSIGN(const SplitsKept* kept, this->kept());
    auto it = read_.find(symbol);
    if (it == read_.end()) {
      std::vector<StoredSplit> splits;
      if (kept->splits) {
        WENDLE_TRY_ASSIGN(splits, stored_splits(conn_, symbol));
      }
      it = read_.emplace(symbol, std::move(splits)).first;
    }
    return &it->second;
  }

  DbResult<std::vector<std::string>> unchecked(int64_t decision_id) {
    WENDLE_TRY_ASSIGN(const SplitsKept* kept, this->kept());
    return splits_unchecked_symbols(conn_, decision_id, *kept);
  }

  // The day of a market price, in a statement that names market_data `m`:
  // its stored day as a date, or NULL where the database keeps none.
  DbResult<const char*> market_day_sql() {
    WENDLE_TRY_ASSIGN(const SplitsKept* kept, this->kept());
    return kept->market_price_days ? "date(m.price_date)" : "NULL";
  }

 private:
  DbResult<const SplitsKept*> kept() {
    if (!kept_) {
      WENDLE_TRY_ASSIGN(kept_, splits_kept_here(conn_));
    }
    return &*kept_;
  }

  Connection& conn_;
  std::optional<SplitsKept> kept_;
  std::map<std::string, std::vector<StoredSplit>> read_;
};

// A price and the day it is of; a price without a day is taken to have
// every split in it.
struct DatedPrice {
  double price = 0;
  std::optional<std::string> day;
};

DbResult<DatedPrice> dated_price(const Row& r) {
  DatedPrice p;
  WENDLE_TRY_ASSIGN(p.price, r.get<double>(0));
  WENDLE_TRY_ASSIGN(p.day, r.get<std::optional<std::string>>(1));
  return p;
}

DbResult<std::optional<DatedPrice>> source_price(Connection& conn, const std::string& symbol,
                                                 SplitReadings& splits) {
  WENDLE_TRY_ASSIGN(const char* market_day, splits.market_day_sql());
  // A held symbol without a market price counts as not held.
  WENDLE_TRY_ASSIGN(std::optional<std::optional<DatedPrice>> held,
                    conn.query_optional(
                        std::string("SELECT m.current_price, ") + market_day +
                            " FROM holdings h JOIN market_data m "
                            "ON m.symbol = h.symbol WHERE h.symbol = ?1 LIMIT 1",
                        [](const Row& r) -> DbResult<std::optional<DatedPrice>> {
                          WENDLE_TRY_ASSIGN(std::optional<double> price, r.get<std::optional<double>>(0));
                          if (!price) return std::optional<DatedPrice>();
                          WENDLE_TRY_ASSIGN(DatedPrice p, dated_price(r));
                          return std::optional<DatedPrice>(std::move(p));
                        },
                        symbol));
  if (held && *held) return std::move(*held);
  return conn.query_optional(
      "SELECT price, date(as_of_date) FROM counterfactual_prices WHERE symbol = ?1 "
      "ORDER BY as_of_date DESC LIMIT 1",
      dated_price, symbol);
}

// The split factor of each source: its legs' shares in the shares of its
// price's day (`price_days`, by source; none for a source without a price),
// each leg by the splits after its own trade day, over the shares sold.
DbResult<void> apply_source_splits(Connection& conn, int64_t decision_id,
                                   std::vector<CounterfactualSourceDto>& sources,
                                   const std::vector<std::optional<std::string>>& price_days,
                                   SplitReadings& splits) {
  struct Leg {
    std::string symbol;
    std::optional<std::string> day;
    std::optional<double> shares;
  };
  // The legs are read only for a source with a split stored.
  bool any_split = false;
  for (const CounterfactualSourceDto& s : sources) {
    WENDLE_TRY_ASSIGN(const std::vector<StoredSplit>* known, splits.of(s.symbol));
    any_split = any_split || (!known->empty() && s.attributed_shares != 0);
  }
  if (!any_split) return {};
  WENDLE_TRY_ASSIGN(
      std::vector<Leg> legs,
      conn.query_all(
          "SELECT t.symbol, date(t.order_date), t.quantity * (l.amount_attributed / NULLIF(t.amount, 0)) "
          "FROM allocation_decision_legs l JOIN transactions t ON t.id = l.transaction_id "
          "WHERE l.decision_id = ?1 AND l.role = 'source'",
          [](const Row& r) -> DbResult<Leg> {
            Leg leg;
            WENDLE_TRY_ASSIGN(leg.symbol, r.get<std::string>(0));
            WENDLE_TRY_ASSIGN(leg.day, r.get<std::optional<std::string>>(1));
            WENDLE_TRY_ASSIGN(leg.shares, r.get<std::optional<double>>(2));
            return leg;
          },
          decision_id));
  for (size_t i = 0; i < sources.size(); ++i) {
    CounterfactualSourceDto& s = sources[i];
    WENDLE_TRY_ASSIGN(const std::vector<StoredSplit>* known, splits.of(s.symbol));
    if (known->empty() || s.attributed_shares == 0) continue;
    double adjusted = 0;
    bool split_between = false;
    for (const Leg& leg : legs) {
      if (leg.symbol != s.symbol || !leg.shares) continue;
      const double factor = split_factor(*known, leg.day, price_days[i]);
      split_between = split_between || factor != 1;
      adjusted += *leg.shares * factor;
    }
    if (split_between) s.split_factor = std::fabs(adjusted) / s.attributed_shares;
  }
  return {};
}

// Value of the destination legs at market prices, each leg's shares counted
// in the shares of its price's day; none unless there is at least one leg
// and every leg has a price.
DbResult<std::optional<double>> destination_value(Connection& conn, int64_t decision_id,
                                                  SplitReadings& splits) {
  struct Leg {
    std::string symbol;
    std::optional<std::string> day;
    double quantity;
    double amount;
    double attributed;
    std::optional<double> price;
    std::optional<std::string> price_day;
  };
  WENDLE_TRY_ASSIGN(const char* market_day, splits.market_day_sql());
  WENDLE_TRY_ASSIGN(std::vector<Leg> legs,
                    conn.query_all(
                        std::string("SELECT t.symbol, date(t.order_date), t.quantity, t.amount, "
                                    "l.amount_attributed, m.current_price, ") +
                            market_day +
                            " FROM allocation_decision_legs l JOIN transactions t ON t.id = l.transaction_id "
                            "LEFT JOIN market_data m ON m.symbol = t.symbol "
                            "WHERE l.decision_id = ?1 AND l.role = 'destination'",
                        [](const Row& r) -> DbResult<Leg> {
                          Leg l;
                          WENDLE_TRY_ASSIGN(l.symbol, r.get<std::string>(0));
                          WENDLE_TRY_ASSIGN(l.day, r.get<std::optional<std::string>>(1));
                          WENDLE_TRY_ASSIGN(l.quantity, r.get<double>(2));
                          WENDLE_TRY_ASSIGN(l.amount, r.get<double>(3));
                          WENDLE_TRY_ASSIGN(l.attributed, r.get<double>(4));
                          WENDLE_TRY_ASSIGN(l.price, r.get<std::optional<double>>(5));
                          WENDLE_TRY_ASSIGN(l.price_day, r.get<std::optional<std::string>>(6));
                          return l;
                        },
                        decision_id));
  if (legs.empty()) return std::optional<double>();
  double value = 0;
  for (const Leg& l : legs) {
    if (!l.price) return std::optional<double>();
    WENDLE_TRY_ASSIGN(const std::vector<StoredSplit>* known, splits.of(l.symbol));
    const double share = l.amount == 0 ? 0 : l.attributed / std::fabs(l.amount);
    value += std::fabs(l.quantity) * share * split_factor(*known, l.day, l.price_day) * *l.price;
  }
  return std::optional<double>(value);
}

AppResult<CounterfactualDto> value_decision(Connection& conn, int64_t decision_id) {
  CounterfactualDto out;
  out.decision_id = decision_id;
  struct Decision {
    std::string type;
    std::optional<std::string> idle_start;
  };
  WENDLE_TRY_ASSIGN(Decision decision, conn.query_row(
                                           "SELECT COALESCE(destination_type, 'security'), idle_start "
                                           "FROM allocation_decisions WHERE id = ?1",
                                           [](const Row& r) -> DbResult<Decision> {
                                             WENDLE_TRY_ASSIGN(std::string t, r.get<std::string>(0));
                                             WENDLE_TRY_ASSIGN(std::optional<std::string> s,
                                                               r.get<std::optional<std::string>>(1));
                                             return Decision{std::move(t), std::move(s)};
                                           },
                                           decision_id));
  out.destination_type = decision.type;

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
  SplitReadings splits(conn);
  std::vector<std::optional<std::string>> price_days;
  for (CounterfactualSourceDto& s : out.sources) {
    WENDLE_TRY_ASSIGN(std::optional<DatedPrice> price, source_price(conn, s.symbol, splits));
    if (price) s.current_price = price->price;
    price_days.push_back(price ? price->day : std::nullopt);
  }
  WENDLE_TRY(apply_source_splits(conn, decision_id, out.sources, price_days, splits));

  bool all_priced = !out.sources.empty();
  double counterfactual_total = 0;
  double capital_total = 0;
  for (CounterfactualSourceDto& s : out.sources) {
    capital_total += s.attributed_capital;
    if (s.current_price) {
      s.counterfactual_value = s.attributed_shares * s.split_factor * *s.current_price;
      counterfactual_total += *s.counterfactual_value;
    } else {
      s.price_needed = true;
      out.price_needed_symbols.push_back(s.symbol);
      all_priced = false;
    }
  }
  std::optional<double> counterfactual;
  if (all_priced) counterfactual = counterfactual_total;
  WENDLE_TRY_ASSIGN(out.splits_unchecked_symbols, splits.unchecked(decision_id));

  if (decision.type == "cash") {
    if (capital_total > 0) out.actual_value = capital_total;
    int64_t days = 0;
    if (decision.idle_start) {
      int64_t n = days_between(*decision.idle_start, format_ymd(today_utc()));
      // An idle start that is no date counts like a missing one.
      if (n != kUnparsableDays && n >= 1) days = n;
    }
    out.days_open = days;
  } else {
    WENDLE_TRY_ASSIGN(out.actual_value, destination_value(conn, decision_id, splits));
  }

  if (out.actual_value && counterfactual) {
    out.decision_delta = *out.actual_value - *counterfactual;
    if (*counterfactual > 0) out.decision_delta_percent = *out.decision_delta / *counterfactual * 100;
  }
  return out;
}

}  // namespace

AppResult<CounterfactualDto> get_counterfactual(db::ConnectionManager& conn, int64_t decision_id,
                                                std::optional<portfolio_core::db::DataSource> source) {
  return conn.with_read_conn(source, [&](Connection& c) { return value_decision(c, decision_id); });
}

}  // namespace wendle_finance_lib::commands::allocation_decisions
