// SqliteSum adds REAL values exactly as the linked SQLite's SUM() and TOTAL()
// add them, so that a reader that sums in C++ and the SQL it stands in for
// give the same last digit on every SQLite this program may be linked with.
//
// The rule, chosen once by sqlite3_libversion_number():
//   - before 3.43.0: left to right, one rounding per addition;
//   - from 3.43.0 on: Kahan–Babuška–Neumaier compensated, the error term
//     carried beside the running sum and added to it at the end (unless the
//     error term is not finite).
// The values must be added in the order SQL hands them to SUM(); a reader
// that cannot be sure of that order asks SQL instead. Only REAL values:
// SQLite adds INTEGER values as integers until the first REAL one, which
// this does not follow.
//
// A plain value type: no shared state, any thread.
#pragma once

#include <sqlite3.h>

#include <cmath>

namespace portfolio_core::util {

class SqliteSum {
 public:
  enum class Mode { LeftToRight, Compensated };

  // The linked SQLite's way of adding.
  static Mode linked_mode() {
    return sqlite3_libversion_number() >= 3043000 ? Mode::Compensated : Mode::LeftToRight;
  }

  SqliteSum() : mode_(linked_mode()) {}
  explicit SqliteSum(Mode mode) : mode_(mode) {}

  void add(double value) {
    if (mode_ == Mode::LeftToRight) {
      sum_ += value;
      return;
    }
    const double t = sum_ + value;
    if (std::fabs(sum_) > std::fabs(value))
      error_ += (sum_ - t) + value;
    else
      error_ += (value - t) + sum_;
    sum_ = t;
  }

  // The sum as SUM() would answer it for the values added so far (0 for none,
  // where SUM() answers NULL: the caller knows whether it added any).
  double value() const {
    if (mode_ == Mode::Compensated && std::isfinite(error_)) return sum_ + error_;
    return sum_;
  }

 private:
  Mode mode_;
  double sum_ = 0.0;
  double error_ = 0.0;  // only in Compensated mode
};

}  // namespace portfolio_core::util
