// The average price of one day's trades of a symbol on one side: the sum of
// |quantity| x price over the sum of |quantity|, as the trade statements
// divide them. Where that is no finite number the day answers 0: quantities
// summing to 0 (which SQLite divides to NULL), a sum of ±infinite prices or
// of both signs, or finite values whose product or sum leaves the range of a
// double. One such day must not make the symbol's or the sleeve's whole
// list unreadable, and no restored file can be trusted never to hold one.
#pragma once

#include <cmath>
#include <optional>

namespace wendle_finance_lib::commands {

// `quotient`: the statement's division (none for its NULL) or the same
// division made in C++.
inline double day_average_price(std::optional<double> quotient) {
  return quotient && std::isfinite(*quotient) ? *quotient : 0.0;
}

}  // namespace wendle_finance_lib::commands
