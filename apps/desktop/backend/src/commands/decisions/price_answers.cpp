/*
 * Remembers, for the life of the process, the last answer the chart service gave for each service
 * and symbol pair, and turns an answer into the page's sentence. A single function-local Answers
 * instance holds a mutex-guarded map. note_price_answer overwrites the entry for its key, and
 * last_price_answer returns a copy of it or nullopt.
 */
#include "commands/decisions/price_answers.h"

#include <cctype>
#include <map>
#include <utility>

#include "util/mutex.h"

namespace wendle_finance_lib::commands::allocation_decisions {

namespace {

class Answers {
 public:
  void note(std::string key, PriceAnswer answer) {
    portfolio_core::util::MutexLock lock(mutex_);
    last_[std::move(key)] = std::move(answer);
  }

  std::optional<PriceAnswer> find(const std::string& key) {
    portfolio_core::util::MutexLock lock(mutex_);
    auto it = last_.find(key);
    if (it == last_.end()) return std::nullopt;
    return it->second;
  }

 private:
  portfolio_core::util::Mutex mutex_;
  std::map<std::string, PriceAnswer> last_ WENDLE_GUARDED_BY(mutex_);
};

Answers& answers() {
  // A function-local static, built on first use; C++ makes that first construction thread-safe.
  static Answers kept;
  return kept;
}

// The newline keeps service and symbol apart, so "ab"+"c" and "a"+"bc" give different keys.
std::string key_of(const std::string& service, const std::string& symbol) { return service + '\n' + symbol; }

}  // namespace

void note_price_answer(const std::string& service, const std::string& symbol,
                       const market::ChartOutcome& outcome) {
  PriceAnswer answer;
  answer.answered = outcome.answered;
  // An answer whose series is missing or has no points is not priced, even when the service
  // answered.
  answer.priced = outcome.series && !outcome.series->points.empty();
  // The sentence is kept only for failed requests; an answered one keeps an empty sentence.
  if (!outcome.answered) answer.sentence = outcome.sentence;
  answers().note(key_of(service, symbol), std::move(answer));
}

std::optional<PriceAnswer> last_price_answer(const std::string& service, const std::string& symbol) {
  return answers().find(key_of(service, symbol));
}

std::string no_price_sentence(const std::string& symbol, const PriceAnswer& answer) {
  std::string why = "the price service reported no data (the symbol may be delisted)";
  if (!answer.answered && !answer.sentence.empty()) {
    // The service's sentence, continued after the colon.
    why = answer.sentence;
    // For example, "Request timed out" reads "No price for QNOD: request timed out". The non-empty
    // check ensures why[0] exists.
    why[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(why[0])));
  }
  return "No price for " + symbol + ": " + why;
}

}  // namespace wendle_finance_lib::commands::allocation_decisions
