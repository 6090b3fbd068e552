#include "commands/decisions/split_check.h"

#include <algorithm>
#include <atomic>
#include <future>
#include <map>
#include <system_error>
#include <thread>

#include "commands/decisions/calendar.h"
#include "commands/decisions/split_requests.h"
#include "market/service_sentence.h"
#include "util/mutex.h"

namespace wendle_finance_lib::commands::allocation_decisions {

using error::AppResult;
using error::Error;
using portfolio_core::fail;
using portfolio_core::db::Connection;
using portfolio_core::db::DataSource;

void to_json(Json& j, const SplitCheckSummary& s) {
  j = Json::object();
  j["symbols_answered"] = s.symbols_answered;
  Json failed = Json::array();
  for (const auto& [symbol, reason] : s.symbols_not_answered) failed.push_back(Json::array({symbol, reason}));
  j["symbols_not_answered"] = std::move(failed);
}

namespace {

// An answer and the first day of the range it was asked for.
struct Asked {
  market::ChartOutcome outcome;
  std::chrono::sys_days from;
};

// The checks' requests in flight in this process, by service and symbol: a
// check that needs a symbol already asked waits for that answer.
class InFlight {
 public:
  // The answer to wait for when `key` is being asked; else none, and `key`
  // is this caller's to ask until it hands the answer to `finish`.
  std::optional<std::shared_future<Asked>> join_or_claim(const std::string& key) {
    portfolio_core::util::MutexLock lock(mutex_);
    auto it = asking_.find(key);
    if (it != asking_.end()) return it->second.future;
    Pending& p = asking_[key];
    p.future = p.promise.get_future().share();
    return std::nullopt;
  }

  void finish(const std::string& key, Asked asked) {
    portfolio_core::util::MutexLock lock(mutex_);
    auto it = asking_.find(key);
    it->second.promise.set_value(std::move(asked));
    asking_.erase(it);
  }

 private:
  struct Pending {
    std::promise<Asked> promise;
    std::shared_future<Asked> future;
  };
  portfolio_core::util::Mutex mutex_;
  std::map<std::string, Pending> asking_ WENDLE_GUARDED_BY(mutex_);
};

InFlight& in_flight() {
  static InFlight registry;
  return registry;
}

std::string key_of(const market::ChartServiceConfig& chart, const std::string& symbol) {
  return chart.base_url + '\n' + symbol;
}

// A request that fails inside this process (out of memory, say) is one not
// answered: a claimed symbol is always handed an answer, so no other check
// waits for it forever.
market::ChartOutcome ask_without_throwing(const market::ChartServiceConfig& chart, const DecisionSymbol& s,
                                          std::chrono::sys_days today) {
  try {
    return ask_chart(chart, s, today);
  } catch (const std::exception& e) {
    return {fail(Error::message(e.what())), false, market::no_answer_sentence(e.what())};
  }
}

}  // namespace

AppResult<SplitCheckSummary> check_decision_splits(db::ConnectionManager& conn,
                                                   const market::ChartServiceConfig& chart,
                                                   const std::vector<std::string>& symbols,
                                                   std::optional<DataSource> source) {
  if (portfolio_core::db::is_demo(source)) return fail(Error::demo_read_only());
  std::vector<std::string> distinct;
  for (const std::string& s : symbols) {
    if (!s.empty() && std::find(distinct.begin(), distinct.end(), s) == distinct.end()) distinct.push_back(s);
  }
  std::vector<DecisionSymbol> asked;
  WENDLE_TRY(conn.with_read_conn(source, [&](Connection& c) -> AppResult<void> {
    WENDLE_TRY_ASSIGN(std::vector<DecisionSymbol> known, decision_symbols(c));
    for (const std::string& s : distinct) {
      WENDLE_TRY_ASSIGN(DecisionSymbol one, decision_symbol(c, known, s));
      asked.push_back(std::move(one));
    }
    return {};
  }));

  market::ChartServiceConfig bounded = chart;
  bounded.connect_timeout_ms = std::min(bounded.connect_timeout_ms, kSplitCheckTimeoutMs);
  bounded.total_timeout_ms = std::min(bounded.total_timeout_ms, kSplitCheckTimeoutMs);
  const auto today = today_utc();

  // Each symbol is either this check's to ask or another check's to wait for.
  std::vector<std::optional<std::shared_future<Asked>>> waits(asked.size());
  std::vector<size_t> mine;
  for (size_t i = 0; i < asked.size(); ++i) {
    waits[i] = in_flight().join_or_claim(key_of(bounded, asked[i].symbol));
    if (!waits[i]) mine.push_back(i);
  }
  std::vector<std::optional<Asked>> answers(asked.size());
  std::atomic<size_t> next{0};
  auto work = [&] {
    for (size_t n = next++; n < mine.size(); n = next++) {
      const DecisionSymbol& s = asked[mine[n]];
      Asked a{ask_without_throwing(bounded, s, today), window_start(today, s)};
      answers[mine[n]] = a;
      in_flight().finish(key_of(bounded, s.symbol), std::move(a));
    }
  };
  std::vector<std::thread> workers;
  const size_t count = std::min<size_t>(kSplitChecksAtOnce, mine.size());
  try {
    for (size_t w = 1; w < count; ++w) workers.emplace_back(work);
  } catch (const std::system_error&) {
    // No thread more: the ones started and this one ask the rest.
  }
  work();
  for (std::thread& t : workers) t.join();
  for (size_t i = 0; i < asked.size(); ++i) {
    if (waits[i]) answers[i] = waits[i]->get();
  }

  SplitCheckSummary summary;
  for (size_t i = 0; i < asked.size(); ++i) {
    const std::string& symbol = asked[i].symbol;
    const Asked& a = *answers[i];
    if (!a.outcome.answered) {
      summary.symbols_not_answered.emplace_back(symbol, a.outcome.sentence);
      continue;
    }
    auto stored = keep_split_answer(conn, source, symbol, a.outcome, a.from, today);
    if (stored) {
      summary.symbols_answered.push_back(symbol);
    } else {
      summary.symbols_not_answered.emplace_back(symbol, stored.error().display());
    }
  }
  return summary;
}

}  // namespace wendle_finance_lib::commands::allocation_decisions
