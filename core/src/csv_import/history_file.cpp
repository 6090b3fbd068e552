#include "csv_import/history_file.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <system_error>
#include <vector>

#include "csv_import/csv_reader.h"
#include "util/decimal.h"
#include "util/text.h"

namespace portfolio_core::csv_import::transaction_parser {
namespace {

using error::CoreError;
using error::FsError;

CoreError io_text(std::string text) {
  return CoreError::io(
      FsError::with_text(std::move(text), std::make_error_code(std::errc::invalid_argument)));
}

bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }
bool is_ascii_alnum(char c) { return is_ascii_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// An unsigned 32-bit decimal: an optional "+", then one or more digits.
std::optional<uint32_t> parse_u32(std::string_view s) {
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  for (char c : s) {
    if (!is_ascii_digit(c)) return std::nullopt;
  }
  uint32_t value = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return value;
}

void append_two_digits(std::string& out, uint32_t value) {
  char buffer[16];
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  (void)ec;
  if (end - buffer < 2) out.push_back('0');
  out.append(buffer, end);
}

// Binding order follows TransactionRow's fields.
constexpr std::array<std::pair<const char*, std::string_view TransactionRow::*>, 13> kBindings{{
    {"Run Date", &TransactionRow::run_date},
    {"Action", &TransactionRow::action},
    {"Symbol", &TransactionRow::symbol},
    {"Description", &TransactionRow::description},
    {"Type", &TransactionRow::type},
    {"Price ($)", &TransactionRow::price},
    {"Quantity", &TransactionRow::quantity},
    {"Commission ($)", &TransactionRow::commission},
    {"Fees ($)", &TransactionRow::fees},
    {"Accrued Interest ($)", &TransactionRow::accrued_interest},
    {"Amount ($)", &TransactionRow::amount},
    {"Cash Balance ($)", &TransactionRow::cash_balance},
    {"Settlement Date", &TransactionRow::settlement_date},
}};

}  // namespace

error::CoreResult<std::string> extract_account_id(const std::string& path) {
  const std::filesystem::path p(path);
  const std::filesystem::path name = p.filename();
  if (name.empty() || name == "." || name == "..") return fail(io_text("Invalid filename format"));
  const std::string stem = p.stem().string();
  if (stem.empty() || !util::is_valid_utf8(stem)) return fail(io_text("Invalid filename format"));

  // At most one copy suffix " (N)" is removed.
  std::string_view base = stem;
  const std::string_view right = util::trim_end(stem);
  if (!right.empty() && right.back() == ')') {
    const std::string_view inner = right.substr(0, right.size() - 1);
    const std::size_t open = inner.rfind(" (");
    if (open != std::string_view::npos) {
      const std::string_view digits = inner.substr(open + 2);
      bool all_digits = !digits.empty();
      for (char c : digits) all_digits = all_digits && is_ascii_digit(c);
      if (all_digits) base = inner.substr(0, open);
    }
  }

  const std::size_t underscore = base.rfind('_');
  const std::string_view candidate =
      util::trim(underscore == std::string_view::npos ? base : base.substr(underscore + 1));
  bool ok = !candidate.empty();
  for (char c : candidate) ok = ok && is_ascii_alnum(c);
  if (!ok) {
    return fail(
        io_text("Filename '" + stem + "' does not match expected pattern 'History_for_Account_<id>.csv'"));
  }
  return std::string(candidate);
}

error::CoreResult<std::string> parse_fidelity_date(std::string_view text) {
  const std::string_view s = util::trim(text);
  std::array<std::string_view, 3> parts;
  std::size_t count = 0;
  std::size_t start = 0;
  for (;;) {
    const std::size_t slash = s.find('/', start);
    const std::string_view part = s.substr(start, slash == std::string_view::npos ? s.npos : slash - start);
    if (count == parts.size()) return fail(io_text("Invalid date format"));
    parts[count++] = part;
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  if (count != 3) return fail(io_text("Invalid date format"));
  const auto month = parse_u32(parts[0]);
  if (!month) return fail(io_text("Invalid month"));
  const auto day = parse_u32(parts[1]);
  if (!day) return fail(io_text("Invalid day"));
  std::string out(parts[2]);
  out.push_back('-');
  append_two_digits(out, *month);
  out.push_back('-');
  append_two_digits(out, *day);
  return out;
}

std::optional<double> read_history_number(std::string_view cell) {
  const auto value = util::parse_decimal(cell);
  if (!value || !std::isfinite(*value)) return std::nullopt;
  return value;
}

error::CoreResult<void> for_each_history_row(const std::string& path,
                                             const std::function<void(const TransactionRow&)>& visit) {
  const auto no_sizing = [](std::size_t) {};
  return for_each_history_row(path, no_sizing, visit);
}

error::CoreResult<void> for_each_history_row(const std::string& path,
                                             const std::function<void(std::size_t)>& expect,
                                             const std::function<void(const TransactionRow&)>& visit) {
  auto opened = CsvReader::open(path, CsvProfile::History);
  if (!opened) {
    // Only a file that cannot be opened or read fails the call; a header row
    // that cannot be read leaves a file without readable rows.
    if (opened.error().kind() == error::CoreError::Kind::Csv) return {};
    return fail(std::move(opened).error());
  }
  CsvReader reader = std::move(opened).value();

  std::array<Column, kBindings.size()> columns;
  for (std::size_t i = 0; i < kBindings.size(); ++i) {
    columns[i] = reader.column(kBindings[i].first);
    // A known header twice: no row of this file can be bound.
    if (columns[i].state == Column::State::Duplicate) return {};
  }

  expect(reader.records_left_bound());
  CsvRecord record;
  TransactionRow row;
  for (;;) {
    auto next = reader.next(record);
    if (!next) continue;  // the History profile passes bad records over; nothing reaches here
    if (!*next) break;
    for (std::size_t i = 0; i < kBindings.size(); ++i) row.*(kBindings[i].second) = cell(record, columns[i]);
    visit(row);
  }
  return {};
}

}  // namespace portfolio_core::csv_import::transaction_parser
