// What a row of the brokerage's exports says about itself: a position's
// Quantity x Last Price against its Current Value, a trade's Quantity x
// Price against its gross amount. A spreadsheet that reads "." as a
// thousands separator turns a fund's 12.345 shares into 12345, or a
// European 1.000 into 1, while the "$" cells beside them stay as written;
// each cell still reads, but the row no longer agrees with itself, by a
// factor of about 1,000, or of about 100,000 where the row already stood
// 100 apart (a bond's 98.125 priced per 100 of face value becomes 98125).
// Factors of about 1, 100, 1/10 and 1/100 are the exports' own (bonds
// priced per 100 of face value, options valued per 100 shares, mini options
// per 10), and any other disagreement is the file's figures as written:
// they read. A spreadsheet that rounds a sub-cent price writes 0 beside a
// quantity and a value.
//
// Stateless functions.
#pragma once

#include <optional>
#include <string_view>

namespace portfolio_core::csv_import {

// The factor, as a refusal writes it ("1,000", "100,000"), by which
// `quantity_times_price` and `value` are apart where a spreadsheet made them
// so: both other than 0, and the larger magnitude between 900 and 1,100
// times the smaller, or between 90,000 and 110,000 times (bounds included).
// None otherwise.
std::optional<std::string_view> spreadsheet_factor(double quantity_times_price, double value);

// True when a price of 0 stands beside a quantity and a value that are both
// other than 0: a sub-cent price a spreadsheet rounded ($0.0012 written as
// $0.00). A worthless position (price and value 0) is no such row.
bool zero_price_beside_value(double quantity, double price, double value);

}  // namespace portfolio_core::csv_import
