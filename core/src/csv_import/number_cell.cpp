/*
 * Reads a cell by removing, in order, enclosing parentheses or a leading sign, then one "$" (with
 * a sign after it only when none came before), and passing the rest to util::parse_decimal, with
 * thousands separators removed first when a comma appears. The sign is applied only to the parsed
 * magnitude. read_charge_cell builds on this reading, adding the dash-only zero forms.
 */
#include "csv_import/number_cell.h"

#include <cmath>
#include <optional>
#include <string>

#include "util/decimal.h"
#include "util/text.h"

namespace portfolio_core::csv_import {
namespace {

bool is_sign(char c) { return c == '+' || c == '-'; }

// "2,000.00" as "2000.00": the digits before the point in groups of three
// separated by ",", the first group of one to three; none when the
// separators stand anywhere else ("1,2", "1,,000", "1,000e3").
std::optional<std::string> without_thousands_separators(std::string_view s) {
  const std::size_t point = s.find('.');
  const std::string_view whole = s.substr(0, point);
  const std::string_view fraction = point == std::string_view::npos ? std::string_view() : s.substr(point);
  // "1.000,00" fails here: the fraction ".000,00" holds a comma; an accepted fraction is copied
  // unchanged, point included.
  if (fraction.find(',') != std::string_view::npos) return std::nullopt;
  std::string out;
  std::size_t group_start = 0;
  for (;;) {
    const std::size_t comma = whole.find(',', group_start);
    const std::string_view group =
        whole.substr(group_start, comma == std::string_view::npos ? whole.npos : comma - group_start);
    const bool first = group_start == 0;
    // "12,345.6" gives the groups "12" (first, one to three digits) and "345" (exactly three),
    // hence "12345.6"; "1,2" fails on its second group of one digit, ",000" on its empty first
    // group.
    bool digits = !group.empty() && (first ? group.size() <= 3 : group.size() == 3);
    for (char c : group) digits = digits && util::is_ascii_digit(c);
    if (!digits) return std::nullopt;
    out.append(group);
    if (comma == std::string_view::npos) break;
    group_start = comma + 1;
  }
  out.append(fraction);
  return out;
}

}  // namespace

NumberCell read_number_cell(std::string_view cell) {
  if (cell.empty()) return {};
  if (cell == "--") return {CellState::NoValue};
  std::string_view s = cell;
  bool negative = false;
  bool signed_or_bracketed = true;
  // Parentheses are checked before a leading sign, so "(-5)" strips to "-5" and is then refused by
  // the one-sign check below.
  if (s.size() >= 2 && s.front() == '(' && s.back() == ')') {
    negative = true;  // an accountant's negative amount
    s = s.substr(1, s.size() - 2);
  } else if (is_sign(s.front())) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  } else {
    signed_or_bracketed = false;
  }
  if (!s.empty() && s.front() == '$') {
    s.remove_prefix(1);
    // "$-200.00": the sign after the "$", when none stands before it.
    if (!signed_or_bracketed && !s.empty() && is_sign(s.front())) {
      negative = s.front() == '-';
      s.remove_prefix(1);
    }
  }
  // One sign at most, and none inside parentheses.
  if (s.empty() || is_sign(s.front())) return {CellState::Unreadable};
  std::optional<double> value;
  // With a comma present the cell parses only when the separators are well placed; otherwise value
  // stays empty and the cell reads as unreadable.
  if (s.find(',') == std::string_view::npos) {
    value = util::parse_decimal(s);
  } else if (const auto plain = without_thousands_separators(s)) {
    value = util::parse_decimal(*plain);
  }
  if (!value) return {CellState::Unreadable};
  // A parse that yields a non-finite number counts as NoValue, so a Value carries a finite number.
  if (!std::isfinite(*value)) return {CellState::NoValue};
  return {CellState::Value, negative ? -*value : *value};
}

NumberCell read_charge_cell(std::string_view cell) {
  std::string dashes;
  for (char c : util::collapse_white_space(cell)) {
    if (c != ' ') dashes.push_back(c);
  }
  // With the spaces removed, "$ -" compares alike in any spacing; an empty cell and these dash
  // forms read as zero.
  if (dashes.empty() || dashes == "-" || dashes == "--" || dashes == "$-") return {CellState::Value, 0.0};
  NumberCell read = read_number_cell(cell);
  // NoValue, as for "nan", becomes Unreadable: a charge has no other no-value form besides the
  // dashes above.
  if (read.state != CellState::Value) read.state = CellState::Unreadable;
  return read;
}

}  // namespace portfolio_core::csv_import
