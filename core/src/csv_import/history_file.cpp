#include "csv_import/history_file.h"

#include <array>
#include <charconv>
#include <cstdint>
#include <filesystem>
#include <system_error>
#include <vector>

#include "csv_import/csv_reader.h"
#include "csv_import/long_records.h"
#include "csv_import/refusals.h"
#include "csv_import/short_records.h"
#include "util/civil_date.h"
#include "util/text.h"

namespace portfolio_core::csv_import::transaction_parser {
namespace {

using error::CoreError;
using error::FsError;

CoreError io_text(std::string text) {
  return CoreError::io(
      FsError::with_text(std::move(text), std::make_error_code(std::errc::invalid_argument)));
}

bool is_ascii_alnum(char c) {
  return util::is_ascii_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// An unsigned 32-bit decimal: an optional "+", then one or more digits.
std::optional<uint32_t> parse_u32(std::string_view s) {
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  for (char c : s) {
    if (!util::is_ascii_digit(c)) return std::nullopt;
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

constexpr const char* kRunDateHeader = "Run Date";

// Binding order follows TransactionRow's fields.
constexpr std::array<std::pair<const char*, std::string_view TransactionRow::*>, 14> kBindings{{
    {kRunDateHeader, &TransactionRow::run_date},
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
    {"Account Number", &TransactionRow::account_number},
}};
constexpr std::size_t kRunDate = 0;
constexpr std::size_t kAction = 1;
constexpr std::size_t kSymbol = 2;
constexpr std::size_t kDescription = 3;
constexpr std::size_t kType = 4;
constexpr std::size_t kPrice = 5;
constexpr std::size_t kQuantity = 6;
constexpr std::size_t kCommission = 7;
constexpr std::size_t kFees = 8;
constexpr std::size_t kAmount = 10;
constexpr std::size_t kCashBalance = 11;
constexpr std::size_t kSettlementDate = 12;
constexpr std::size_t kAccountNumber = 13;

bool is_account_id(std::string_view text) {
  bool ok = !text.empty();
  for (char c : text) ok = ok && is_ascii_alnum(c);
  return ok;
}

// The account id in an older multi-account layout's "Account" cell, which
// holds the account's name and number ("MY TACTICAL (taxable) X00000000"):
// its last word, when that is letters and digits with at least one digit.
// A name alone ("ROTH IRA", "Individual - TOD") gives none.
std::optional<std::string_view> account_in_cell(std::string_view cell) {
  const std::size_t space = cell.rfind(' ');
  const std::string_view word = util::trim(space == std::string_view::npos ? cell : cell.substr(space + 1));
  bool digit = false;
  for (char c : word) digit = digit || util::is_ascii_digit(c);
  if (!digit || !is_account_id(word)) return std::nullopt;
  return word;
}

// Where a file's rows find their account.
enum class AccountsBy {
  FileName,      // a file of one account: its name gives the id
  NumberColumn,  // the multi-account download: the "Account Number" cell
  AccountCell,   // the older multi-account layouts: the "Account" cell's last word
};

// The binding of each cell that can fail the import.
std::size_t binding_of(HistoryCell cell) {
  switch (cell) {
    case HistoryCell::RunDate:
      return kRunDate;
    case HistoryCell::SettlementDate:
      return kSettlementDate;
    case HistoryCell::Price:
      return kPrice;
    case HistoryCell::Quantity:
      return kQuantity;
    case HistoryCell::Amount:
      return kAmount;
    case HistoryCell::Commission:
      return kCommission;
    case HistoryCell::Fees:
      return kFees;
  }
  return 0;
}

bool is_date(HistoryCell cell) { return cell == HistoryCell::RunDate || cell == HistoryCell::SettlementDate; }

// The error of `fault` in `row`, the columns named as the file's header row
// names them.
CoreError row_fault_error(const std::string& path, const CsvRecord& record,
                          const std::array<Column, kBindings.size()>& columns, const CsvReader& reader,
                          const RowFault& fault, const TransactionRow& row) {
  const auto named = [&](std::size_t binding) {
    return NamedCell{row.*(kBindings[binding].second), reader.headers()[columns[binding].index]};
  };
  if (fault.kind == RowFault::Kind::Disagreement)
    return cells_disagree(path, record.line, named(kQuantity), named(kPrice), named(kAmount), fault.apart_by);
  return cell_does_not_read(path, record.line, named(binding_of(fault.cell)),
                            is_date(fault.cell) ? "a date" : "a number");
}

// The columns without which no row can be read, in the order a refusal
// names them ("Run Date" finds the header row).
constexpr std::array<std::size_t, 6> kRequired{kAction, kSymbol, kQuantity, kPrice, kAmount, kSettlementDate};

// The refusal of a file none of whose records holds a "Run Date" header: one
// saved with ";" or tabs between its cells says so; any other is no account
// history (a positions export, an empty file). `reader` stands at its first
// record.
CoreError not_a_history(const std::string& path, CsvReader& reader) {
  char separator = other_separator(reader.headers(), kRunDateHeader);
  CsvRecord record;
  while (separator == 0) {
    auto next = reader.next(record);
    if (!next || !*next) break;
    separator = other_separator(record.fields, kRunDateHeader);
  }
  if (separator != 0) return separated_otherwise(path, kRunDateHeader, separator);
  return not_the_export(path, kRunDateHeader, "an account-history export");
}

// True when `s` is exactly `count` ASCII digits.
bool is_digits(std::string_view s, std::size_t count) {
  if (s.size() != count) return false;
  for (char c : s) {
    if (!util::is_ascii_digit(c)) return false;
  }
  return true;
}

// Splits `s` at every `separator` into exactly three parts; false otherwise.
bool split_three(std::string_view s, char separator, std::array<std::string_view, 3>& parts) {
  std::size_t count = 0;
  std::size_t start = 0;
  for (;;) {
    const std::size_t at = s.find(separator, start);
    if (count == parts.size()) return false;
    parts[count++] = s.substr(start, at == std::string_view::npos ? s.npos : at - start);
    if (at == std::string_view::npos) break;
    start = at + 1;
  }
  return count == parts.size();
}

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
      for (char c : digits) all_digits = all_digits && util::is_ascii_digit(c);
      if (all_digits) base = inner.substr(0, open);
    }
  }

  const std::size_t underscore = base.rfind('_');
  const std::string_view candidate =
      util::trim(underscore == std::string_view::npos ? base : base.substr(underscore + 1));
  if (!is_account_id(candidate)) {
    return fail(
        io_text("Filename '" + stem + "' does not match expected pattern 'History_for_Account_<id>.csv'"));
  }
  return std::string(candidate);
}

error::CoreResult<std::string> parse_fidelity_date(std::string_view text) {
  const std::string_view s = util::trim(text);
  std::array<std::string_view, 3> parts;
  std::string year;
  if (s.find('/') == std::string_view::npos && s.find('-') != std::string_view::npos) {
    if (split_three(s, '-', parts) && is_digits(parts[0], 4) && is_digits(parts[1], 2) &&
        is_digits(parts[2], 2)) {
      // year-month-day, as a spreadsheet writes it.
      year = parts[0];
      std::swap(parts[0], parts[1]);  // month, day, year
      std::swap(parts[1], parts[2]);
    } else if (!split_three(s, '-', parts) || !is_digits(parts[2], 4)) {
      // month-day-year, read as with slashes once the year is four digits.
      return fail(io_text("Invalid date format"));
    }
  } else if (!split_three(s, '/', parts)) {
    return fail(io_text("Invalid date format"));
  }
  const auto month = parse_u32(parts[0]);
  if (!month) return fail(io_text("Invalid month"));
  const auto day = parse_u32(parts[1]);
  if (!day) return fail(io_text("Invalid day"));
  if (year.empty()) {
    if (is_digits(parts[2], 4)) {
      year = parts[2];
    } else if (is_digits(parts[2], 2) && s.find('/') != std::string_view::npos) {
      year = "20" + std::string(parts[2]);  // a spreadsheet's month/day/yy
    } else {
      return fail(io_text("Invalid date format"));
    }
  }
  if (*month < 1 || *month > 12) return fail(io_text("Invalid month"));
  std::string out = std::move(year);
  out.push_back('-');
  append_two_digits(out, *month);
  out.push_back('-');
  append_two_digits(out, *day);
  if (!util::parse_ymd_days(out)) return fail(io_text("Invalid day"));  // no such day in that month
  return out;
}

DateCell read_date_cell(std::string_view cell) {
  if (cell.empty()) return {};
  if (cell == "--") return {CellState::NoValue, {}};
  auto date = parse_fidelity_date(cell);
  if (!date) return {CellState::Unreadable, {}};
  return {CellState::Value, std::move(*date)};
}

error::CoreResult<std::optional<std::string>> for_each_history_row(const std::string& path,
                                                                   const HistoryRowVisit& visit) {
  const auto no_sizing = [](std::size_t) {};
  return for_each_history_row(path, no_sizing, visit);
}

error::CoreResult<std::optional<std::string>> for_each_history_row(
    const std::string& path, const std::function<void(std::size_t)>& expect, const HistoryRowVisit& visit) {
  // The name's verdict counts only for a file whose rows do not name their
  // accounts, which is all a file that cannot be read can be taken for.
  auto named = extract_account_id(path);
  const auto by_name = [&named]() -> error::CoreResult<std::optional<std::string>> {
    if (!named) return fail(std::move(named).error());
    return std::optional<std::string>(*named);
  };

  auto opened = CsvReader::open(path, CsvProfile::History, UnreadableText::FailsTheFile);
  if (!opened) {
    if (!named) return fail(std::move(named).error());
    return fail(std::move(opened).error());
  }
  CsvReader reader = std::move(opened).value();
  // The header row is the first record naming "Run Date". A file where none
  // does is no account history (a positions export, say): it is refused
  // rather than read as a history of nothing.
  auto found = reader.find_header_row(kRunDateHeader);
  if (!found || !*found) {
    if (!named) return fail(std::move(named).error());
    if (!found) return fail(std::move(found).error());
    return fail(not_a_history(path, reader));
  }

  std::array<Column, kBindings.size()> columns;
  for (std::size_t i = 0; i < kBindings.size(); ++i) columns[i] = reader.matching_column(kBindings[i].first);
  AccountsBy accounts = AccountsBy::FileName;
  Column account_cell;
  if (columns[kAccountNumber].state != Column::State::Missing) {
    accounts = AccountsBy::NumberColumn;
  } else if ((account_cell = reader.matching_column("Account")).state != Column::State::Missing) {
    accounts = AccountsBy::AccountCell;
  }
  // The older multi-account layouts and the 2023 per-account file name the
  // security's columns so.
  if (columns[kDescription].state == Column::State::Missing)
    columns[kDescription] = reader.matching_column("Security Description");
  if (columns[kType].state == Column::State::Missing)
    columns[kType] = reader.matching_column("Security Type");
  std::optional<std::string> account;
  if (accounts == AccountsBy::FileName) {
    WENDLE_TRY_ASSIGN(account, by_name());
  }
  std::vector<std::string_view> missing;
  for (const std::size_t i : kRequired) {
    if (columns[i].state == Column::State::Missing) missing.push_back(kBindings[i].first);
  }
  if (!missing.empty()) return fail(missing_columns(path, missing, "account-history export"));
  // A known header twice: no row of this file can be bound.
  if (account_cell.state == Column::State::Duplicate) return account;
  for (const Column& column : columns) {
    if (column.state == Column::State::Duplicate) return account;
  }

  ShortRecords short_records(ExportKind::History, reader.headers(), path);
  LongRecords long_records(ExportKind::History, reader.headers(), path);
  expect(reader.records_left_bound());
  CsvRecord record;
  TransactionRow row;
  // Without a balance column (the multi-account download) a flow's status
  // cannot be read from the row.
  row.balance_column = columns[kCashBalance].state != Column::State::Missing;
  std::string row_account;
  for (;;) {
    auto next = reader.next(record);
    if (!next) return fail(CoreError(std::move(next).error()));
    if (!*next) break;
    for (std::size_t i = 0; i < kBindings.size(); ++i) row.*(kBindings[i].second) = cell(record, columns[i]);
    // Of another length than the header row, only a record dated as a row
    // of the history is one: a longer or shorter one is read, refused or
    // passed over as long_records.h and short_records.h say.
    const bool dated = read_date_cell(row.run_date).state == CellState::Value;
    WENDLE_TRY(long_records.judge(record, dated));
    WENDLE_TRY(short_records.judge(record, dated));
    const bool at_length = !long_records.is_long(record) && !short_records.is_short(record);
    if (!dated && !at_length) continue;
    const std::string* row_is_of = account ? &*account : &row_account;
    switch (accounts) {
      case AccountsBy::FileName:
        break;
      case AccountsBy::NumberColumn:
        if (!is_account_id(row.account_number)) continue;
        row_account.assign(row.account_number);
        break;
      case AccountsBy::AccountCell: {
        const auto id = account_in_cell(cell(record, account_cell));
        if (!id) continue;
        row_account.assign(*id);
        break;
      }
    }
    // Checked here, for both readers, so that the trade reader, which reads
    // every file before a row is stored, answers it first.
    if (const auto fault = row_fault(row))
      return fail(row_fault_error(path, record, columns, reader, *fault, row));
    // A record of the header row's length without a date that holds figures
    // is a row whose Run Date moved (swapped with its Action, say).
    if (!dated) WENDLE_TRY(long_records.refuse_figures(record));
    visit(row, *row_is_of);
  }
  return account;
}

}  // namespace portfolio_core::csv_import::transaction_parser
