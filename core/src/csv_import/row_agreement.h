// What a row of the brokerage's exports says about itself: a position's
// Quantity x Last Price against its Current Value, a trade's Quantity x
// Price against its gross amount. A spreadsheet that reads "." as a
// thousands separator turns a fund's 12.345 shares into 12345, or a
// European 1.000 into 1, while the "$" cells beside them stay as written;
// each cell still reads, but the row no longer agrees with itself, by a
// factor of about 1,000. Factors of about 100 are the exports' own (bonds
// priced per 100 of face value, options valued per 100 shares), and any
// other disagreement is the file's figures as written: both read.
//
// Stateless functions.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "error/core_error.h"

namespace portfolio_core::csv_import {

// True when `quantity_times_price` and `value` are both other than 0 and
// the larger magnitude is between 900 and 1,100 times the smaller.
bool about_a_thousand_apart(double quantity_times_price, double value);

// One cell of a row as the errors name it: its text and the column the
// file's header row names it by.
struct NamedCell {
  std::string_view text;
  std::string_view column;
};

// The error of a row whose cells disagree: "<path>: line <n>: "<q>" in
// "<quantity column>", "<p>" in "<price column>" and "<v>" in "<value
// column>" do not agree (about 1,000 times apart)" (CoreError::Csv).
error::CoreError cells_disagree(const std::string& path, std::size_t line, const NamedCell& quantity,
                                const NamedCell& price, const NamedCell& value);

}  // namespace portfolio_core::csv_import
