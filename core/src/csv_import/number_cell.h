// How a number cell of the brokerage's exports reads: the one rule of the
// positions reader and of the account-history readers, so that a cell reads
// alike in every file the brokerage writes and every re-save of one.
//
// Read are the plain decimal grammar (util/decimal.h) and the forms the
// brokerage and a spreadsheet write: one "$" after an optional sign
// ("-$12.00", "+$5") or before one ("$-200.00", the brokerage's pending
// activity), thousands separators "," in groups of three before the point
// ("2,000.00"), and parentheses for a negative amount ("(40.00)",
// "($40.00)"). Everything else is unreadable: a second sign, a sign inside
// parentheses, "," anywhere else ("1.000,00", "-500,00", "1,0"), a space
// inside the cell, a currency code, "%", a minus sign that is not "-".
//
// Stateless functions.
#pragma once

#include <string_view>

namespace portfolio_core::csv_import {

// How a cell reads, where the difference matters: an empty cell; a cell that
// holds no value by the brokerage's own habit ("--") or no usable one (nan,
// inf, a magnitude beyond a double); a value; and text that should be a
// value and is not.
enum class CellState { Empty, NoValue, Value, Unreadable };

struct NumberCell {
  CellState state = CellState::Empty;
  double value = 0.0;  // meaningful for CellState::Value; always finite
};

// `cell` is read as it stands; the readers trim their cells.
NumberCell read_number_cell(std::string_view cell);

// A commission or a fee. An empty cell, and a dash alone as the brokerage or
// a spreadsheet writes nothing charged ("-", "--", and "$ -" in any spacing:
// an accounting format's zero), is the value 0; any other cell reads as
// read_number_cell() reads it, and is unreadable where that gives no value.
NumberCell read_charge_cell(std::string_view cell);

}  // namespace portfolio_core::csv_import
