// A sum of doubles taken exactly as the linked SQLite's SUM() takes it, for
// code that adds in C++ what a statement beside it adds with SUM(): both
// then give the same last digits. SQLite before 3.43 adds left to right;
// from 3.43 on it adds with Kahan-Babuska-Neumaier compensation and answers
// the running sum plus its error term (the sum alone when the error term is
// not finite). The rule follows sqlite3_libversion_number(), so it is the
// library the process runs with, not the one it was built against.
//
// Only REAL inputs: SUM() over integers is exact integer arithmetic, which
// callers that need it take themselves.
#pragma once

#include <sqlite3.h>

#include <cmath>

namespace portfolio_core::util {

class SqliteSum {
 public:
  enum class Rule { kLeftToRight, kCompensated };

  // The rule of the SQLite this process runs with.
  static Rule linked_rule() {
    static const Rule rule = sqlite3_libversion_number() >= 3043000 ? Rule::kCompensated : Rule::kLeftToRight;
    return rule;
  }

  SqliteSum() : rule_(linked_rule()) {}
  explicit SqliteSum(Rule rule) : rule_(rule) {}

  void add(double r) {
    if (rule_ == Rule::kLeftToRight) {
      sum_ += r;
      return;
    }
    const double t = sum_ + r;
    if (std::fabs(sum_) > std::fabs(r))
      error_ += (sum_ - t) + r;
    else
      error_ += (r - t) + sum_;
    sum_ = t;
  }

  double value() const {
    if (rule_ == Rule::kLeftToRight || !std::isfinite(error_)) return sum_;
    return sum_ + error_;
  }

 private:
  Rule rule_;
  double sum_ = 0;
  double error_ = 0;  // the compensated rule's error term
};

}  // namespace portfolio_core::util
