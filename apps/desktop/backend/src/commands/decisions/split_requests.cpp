/*
 * Finds which symbols of confirmed allocation decisions a change reaches, works out the day range
 * each must be asked over, asks a chart service for their splits side by side, and writes the
 * answers in one transaction. confirmed_legs and reached walk from decisions to symbols through
 * shared symbols, and decision_symbols adds each symbol's first trade day and first stored price
 * day, which window_start turns into the request's first day. ask_side_by_side hands the symbols
 * to up to kRequestsAtOnce threads, each going through answer_for, which shares one request per
 * service and symbol through the process-wide InFlight registry. answer_to_store turns answers
 * into items whose series pointers borrow from those answers, and store_answers writes the items
 * once every request is done.
 */
#include "commands/decisions/split_requests.h"

#include <algorithm>
#include <atomic>
#include <future>
#include <map>
#include <set>
#include <system_error>
#include <thread>

#include "commands/decisions/calendar.h"
#include "commands/decisions/price_answers.h"
#include "commands/decisions/price_days.h"
#include "commands/decisions/price_splits.h"
#include "market/chart_client.h"
#include "market/exchange_day.h"
#include "market/service_sentence.h"
#include "util/clock.h"
#include "util/mutex.h"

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

// One row per decision and symbol, however many legs of that decision trade the symbol (DISTINCT),
// so the walk sees each pair once.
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
  // The legs as a two-way index, a symbol's decisions and a decision's symbols: the graph the walk
  // moves through.
  std::map<std::string, std::vector<int64_t>> decisions_of;
  std::map<int64_t, std::vector<std::string>> symbols_of;
  for (const HeldSymbol& h : legs) {
    decisions_of[h.symbol].push_back(h.decision_id);
    symbols_of[h.decision_id].push_back(h.symbol);
  }
  std::set<std::string> seen;
  std::set<int64_t> walked;
  // Seeds are used as a stack. A symbol joins `seen` only when some confirmed decision holds it,
  // and `walked` lets each decision's symbols be pushed once. Example: decision 1 holds A and M,
  // decision 2 holds M and Z; from A, decision 1 pushes A and M, M walks decision 2 and pushes M
  // and Z, Z is seen, and the repeated A and M are passed over, leaving A, M, Z.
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
  // Filtering the alphabetical list keeps the result alphabetical and gives each reached symbol
  // its sold flag and first days; the confirmed decisions are read a second time here.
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
  // The earliest day is read from the back of the list, as decision_symbols also does.
  WENDLE_TRY_ASSIGN(std::vector<DayPrice> prices, stored_day_prices(conn, symbol, kept));
  if (prices.empty()) return std::optional<std::string>();
  return std::optional<std::string>(prices.back().day);
}

}  // namespace

DbResult<std::vector<DecisionSymbol>> decision_symbols(Connection& conn) {
  // Per symbol, MAX over the source test is 1 when any of its legs is a source leg, which is what
  // `sold` holds; MIN skips the NULLs that date() gives for texts it cannot read, so
  // first_trade_day is empty only when none of the symbol's order dates reads as a date.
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
  // With no confirmed symbol, neither the splits settings nor the prices are read.
  if (symbols.empty()) return symbols;
  WENDLE_TRY_ASSIGN(SplitsKept kept, splits_kept_here(conn));
  std::vector<std::string> names;
  for (const DecisionSymbol& s : symbols) names.push_back(s.symbol);
  // One read of every symbol's prices rather than one per symbol.
  WENDLE_TRY_ASSIGN(auto prices, stored_day_prices_of(conn, names, kept));
  for (DecisionSymbol& s : symbols) {
    // A lookup with [] gives an empty list for a symbol without stored prices, which then keeps no
    // first price day.
    const std::vector<DayPrice>& own = prices[s.symbol];
    if (!own.empty()) s.first_price_day = own.back().day;
  }
  return symbols;
}

DbResult<DecisionSymbol> decision_symbol(Connection& conn, const std::vector<DecisionSymbol>& known,
                                         const std::string& symbol) {
  // Linear search of `known`; a symbol outside it is treated as one of no decision, never sold and
  // with no first trade day.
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

DbResult<std::map<std::string, StoredAnswer>> stored_answers(Connection& conn) {
  std::map<std::string, StoredAnswer> out;
  WENDLE_TRY_ASSIGN(SplitsKept kept, splits_kept_here(conn));
  // A database whose splits store keeps neither the answer moments nor their starts gives an empty
  // map.
  if (!kept.answer_times || !kept.answer_starts) return out;
  struct Row1 {
    std::string symbol;
    StoredAnswer answer;
  };
  // Each answer is joined with its symbol's newest counterfactual price, the row of the greatest
  // as_of_date. Answers whose answered_at unixepoch() cannot read are left out, so the moment read
  // below is always a number.
  WENDLE_TRY_ASSIGN(
      std::vector<Row1> rows,
      conn.query_all("SELECT a.symbol, unixepoch(a.answered_at), date(a.asked_from), p.as_of_date, p.price "
                     "FROM price_split_answers a LEFT JOIN counterfactual_prices p ON p.symbol = a.symbol "
                     "AND p.as_of_date = (SELECT MAX(as_of_date) FROM counterfactual_prices "
                     "WHERE symbol = a.symbol) WHERE unixepoch(a.answered_at) IS NOT NULL",
                     [](const Row& r) -> DbResult<Row1> {
                       Row1 row;
                       WENDLE_TRY_ASSIGN(row.symbol, r.get<std::string>(0));
                       WENDLE_TRY_ASSIGN(int64_t at, r.get<int64_t>(1));
                       row.answer.answered_at = at;
                       WENDLE_TRY_ASSIGN(row.answer.asked_from, r.get<std::optional<std::string>>(2));
                       WENDLE_TRY_ASSIGN(std::optional<std::string> day,
                                         r.get<std::optional<std::string>>(3));
                       WENDLE_TRY_ASSIGN(std::optional<double> price, r.get<std::optional<double>>(4));
                       // A symbol with no counterfactual price gets NULLs from the LEFT JOIN and
                       // so no newest bar.
                       if (day && price) row.answer.newest_bar.emplace(*day, *price);
                       return row;
                     }));
  // emplace keeps the first row should a symbol come twice.
  for (Row1& row : rows) out.emplace(std::move(row.symbol), std::move(row.answer));
  return out;
}

bool holds_newest_close(const StoredAnswer& answer, const DecisionSymbol& asked, std::chrono::sys_days today,
                        long long now) {
  const std::optional<long long> close = market::new_york_last_close(now);
  // No known last close, an answer from before it, or a missing start or bar each mean the answer
  // is not enough.
  if (!close || answer.answered_at < *close || !answer.asked_from || !answer.newest_bar) return false;
  const std::optional<std::chrono::sys_days> from = parse_ymd(*answer.asked_from);
  const std::optional<std::chrono::sys_days> close_day = market::positions_price_day(*close);
  // The day texts are YYYY-MM-DD, so comparing them as text compares days. Example: an answer
  // asked from fourteen days back covers a symbol whose range starts seven days back, and holds
  // the close only if its newest bar is on the close's day or later.
  return from && close_day && *from <= window_start(today, asked) &&
         answer.newest_bar->first >= format_ymd(*close_day);
}

std::chrono::sys_days window_start(std::chrono::sys_days today, const DecisionSymbol& asked) {
  // Example: a symbol first traded thirty days ago with prices from twenty days ago starts thirty
  // days back; one first traded yesterday starts seven days back. Days that do not parse are
  // passed over.
  auto start = today - std::chrono::days(kWindowDays);
  for (const std::optional<std::string>& day : {asked.first_trade_day, asked.first_price_day}) {
    auto parsed = day ? parse_ymd(*day) : std::nullopt;
    if (parsed && *parsed < start) start = *parsed;
  }
  return start;
}

market::ChartOutcome ask_chart(const market::ChartServiceConfig& chart, const DecisionSymbol& asked,
                               std::chrono::sys_days today) {
  // Splits events are asked along with the daily bars, and every outcome, failed or not, is noted
  // under the service's base URL.
  market::ChartOutcome outcome = market::ask_yahoo_chart(chart, asked.symbol, window_start(today, asked),
                                                         today, market::ChartEvents::Splits);
  note_price_answer(chart.base_url, asked.symbol, outcome);
  return outcome;
}

namespace {

// The requests in flight in this process, by service and symbol, with the
// first day each asks from.
class InFlight {
 public:
  // What a joining caller gets: a copy of the claimed first day and a shared future that many
  // callers may wait on at once.
  struct Asking {
    std::chrono::sys_days from;
    std::shared_future<SplitAnswer> answer;
  };

  // The request in flight for `key`, if any; else none, and `key` is this
  // caller's to ask from `from` until it hands the answer to `finish`.
  std::optional<Asking> join_or_claim(const std::string& key, std::chrono::sys_days from) {
    portfolio_core::util::MutexLock lock(mutex_);
    auto it = asking_.find(key);
    if (it != asking_.end()) return Asking{it->second.from, it->second.future};
    // Creating the entry is the claim. The future is taken now because a promise hands out only
    // one, and it is shared so every joiner reads the same answer.
    Pending& p = asking_[key];
    p.from = from;
    p.future = p.promise.get_future().share();
    return std::nullopt;
  }

  void finish(const std::string& key, SplitAnswer answer) {
    portfolio_core::util::MutexLock lock(mutex_);
    // Only the claimer calls this, so the entry is there. Setting the value wakes every joiner,
    // and erasing lets the next caller claim afresh; the joiners' shared futures keep the answer
    // after the promise is gone.
    auto it = asking_.find(key);
    it->second.promise.set_value(std::move(answer));
    asking_.erase(it);
  }

 private:
  struct Pending {
    std::chrono::sys_days from;
    std::promise<SplitAnswer> promise;
    std::shared_future<SplitAnswer> future;
  };
  portfolio_core::util::Mutex mutex_;
  std::map<std::string, Pending> asking_ WENDLE_GUARDED_BY(mutex_);
};

InFlight& in_flight() {
  // One registry for the whole process, made on first use; a function-local static is initialised
  // once even when threads race.
  static InFlight registry;
  return registry;
}

// Counts callers blocked in answer_for's get(); waiting_for_requests_in_flight reads it.
std::atomic<size_t> waiting{0};

// A request that fails inside this process (out of memory, say) is one not
// answered: a claimed symbol is always handed an answer, so no other command
// waits for it forever.
market::ChartOutcome ask_without_throwing(const market::ChartServiceConfig& chart, const DecisionSymbol& s,
                                          std::chrono::sys_days today) {
  // Any std::exception from the request becomes a failed outcome built from its message, so
  // answer_for always reaches finish().
  try {
    return ask_chart(chart, s, today);
  } catch (const std::exception& e) {
    return {portfolio_core::fail(error::Error::message(e.what())), false,
            market::no_answer_sentence(e.what())};
  }
}

// `s`'s answer: another command's when its request covers the range `s`
// needs, else this one's, asked once no other request for it is out.
SplitAnswer answer_for(const market::ChartServiceConfig& chart, const DecisionSymbol& s,
                       std::chrono::sys_days today) {
  // The newline keeps service and symbol apart in the key, so a request to one service is never
  // joined for another.
  const std::string key = chart.base_url + '\n' + s.symbol;
  const auto from = window_start(today, s);
  // A joined answer serves only when its range starts on or before this one's, since both end
  // today. Example: another command asks from ten days back and this one needs thirty, so after
  // the wait the loop tries to claim again and may join a third request instead.
  for (;;) {
    std::optional<InFlight::Asking> other = in_flight().join_or_claim(key, from);
    if (!other) break;
    ++waiting;
    SplitAnswer joined = other->answer.get();
    --waiting;
    if (other->from <= from) return joined;
    // Asked over a shorter range: this one's own is asked now.
  }
  // A failed answer is handed on too, so joiners never wait forever; the answer is copied into the
  // promise and also returned.
  SplitAnswer mine{s.symbol, ask_without_throwing(chart, s, today), from};
  in_flight().finish(key, mine);
  return mine;
}

}  // namespace

size_t waiting_for_requests_in_flight() { return waiting.load(); }

std::vector<SplitAnswer> ask_side_by_side(const market::ChartServiceConfig& chart,
                                          const std::vector<DecisionSymbol>& asked,
                                          std::chrono::sys_days today) {
  // A slot per symbol keeps the answers in the order given, whichever thread fills it.
  std::vector<std::optional<SplitAnswer>> answers(asked.size());
  std::atomic<size_t> next{0};
  auto work = [&] {
    // The atomic counter hands out each index once; a worker stops at the first index past the
    // end.
    for (size_t n = next++; n < asked.size(); n = next++) answers[n] = answer_for(chart, asked[n], today);
  };
  std::vector<std::thread> workers;
  // This thread is one of the workers, so count - 1 threads are started: three for four or more
  // symbols, none for no symbols, which gives an empty result.
  const size_t count = std::min<size_t>(kRequestsAtOnce, asked.size());
  try {
    for (size_t w = 1; w < count; ++w) workers.emplace_back(work);
  } catch (const std::system_error&) {
    // No thread more: the ones started and this one ask the rest.
  }
  work();
  // Every thread is joined before the slots are read, which also keeps the lambda's references to
  // locals valid.
  for (std::thread& t : workers) t.join();
  std::vector<SplitAnswer> out;
  out.reserve(asked.size());
  // Each slot was filled by the worker that took its index, so every optional holds a value here.
  for (std::optional<SplitAnswer>& a : answers) out.push_back(std::move(*a));
  return out;
}

AnswerToStore answer_to_store(const SplitAnswer& answer) {
  // An answer without a series gets a static empty one, a store of no splits; otherwise the
  // pointer points into `answer`, which must outlive the item.
  static const market::ChartSeries no_bars;
  const market::ChartSeries* series = answer.outcome.series ? &*answer.outcome.series : &no_bars;
  return AnswerToStore{answer.symbol, series, answer.from, std::nullopt};
}

AppResult<void> store_answers(db::ConnectionManager& conn, std::optional<DataSource> source,
                              const std::vector<AnswerToStore>& items, std::chrono::sys_days today) {
  // With nothing to store, no connection is taken.
  if (items.empty()) return {};
  // One day and one moment for every item, so a command's answers are dated alike.
  const std::string day = format_ymd(today);
  const std::string answered_at = portfolio_core::util::now_rfc3339_utc();
  return conn.with_write_conn(source, [&](Connection& c) -> AppResult<void> {
    WENDLE_TRY_ASSIGN(auto tx, portfolio_core::db::WriteTransaction::begin(c, "store_splits"));
    // Any failing step returns before commit(), so none of the items is committed.
    for (const AnswerToStore& item : items) {
      // An item without a series stores no bar or splits, only its market close if it has one.
      if (item.series) {
        WENDLE_TRY(store_last_bar(c, item.symbol, *item.series));
        WENDLE_TRY(store_split_answer(c, item.symbol, item.series->splits, day, format_ymd(item.asked_from),
                                      answered_at));
      }
      if (item.market_close) {
        // An UPDATE that matches no market_data row changes nothing; no row is added.
        WENDLE_TRY(
            c.execute("UPDATE market_data SET current_price = ?1, price_date = ?2, "
                      "last_updated = CURRENT_TIMESTAMP WHERE symbol = ?3",
                      item.market_close->second, item.market_close->first, item.symbol));
      }
    }
    WENDLE_TRY(tx.commit());
    return {};
  });
}

}  // namespace wendle_finance_lib::commands::allocation_decisions
