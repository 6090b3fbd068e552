// The positions import: the brokerage's positions CSV files become the symbol
// list, the current holdings per account, the current market data per symbol,
// the snapshot of the import date and the date of the newest import.
//
// An import is dated by the first file's modification time (UTC date); the
// prices it writes, by the exchange's day of that time (see PriceDayRule). The
// snapshot of that date is always rebuilt from the files, so an older export
// adds or corrects history; holdings, market data and the stored import date
// describe the present and are replaced only when the import is not older than
// the last one.
//
// A chosen file whose accepted rows equal, in any order, those of a file
// chosen before it (compared on account, symbol, quantity and current value:
// the same download saved twice) is passed over with a warning on stderr
// naming both files. Two other files that both hold rows of one account (by
// "Account Number" when both files have that column, otherwise by "Account
// Name") fail the import with CoreError::Csv ""<file>" and "<file>" both hold
// the account "<name>"; choose one download per account".
// Every file is read before anything is written: a file that cannot be read
// fails the import and leaves the database as it was.
//
// Everything is written in one deferred transaction, committed at the end or
// rolled back on any failure. The caller lends the connection for exclusive
// use for the whole call, the reading of the files included.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "csv_import/aggregated_holding.h"
#include "db/sqlite.h"
#include "error/core_error.h"

namespace portfolio_core::csv_import::importer {

// What the files held, whether or not the present was replaced.
struct ImportSummary {
  int64_t symbols = 0;       // distinct symbols
  int64_t holdings = 0;      // distinct (symbol, account) pairs
  double total_value = 0.0;  // sum of the holdings' current values (0 when none has one)
};

// The key of import_metadata that holds the date of the newest import.
inline constexpr const char* kLastImportDateKey = "last_holdings_import_date";

// The day the prices of a download are of, from the first file's
// modification time (Unix seconds), as "%Y-%m-%d": the exchange's day, which
// needs its time zone, so the caller gives the rule. Without one, the import
// date.
using PriceDayRule = std::function<std::string(std::time_t modified)>;

// The prices written to market_data are dated (price_date) by `price_day`;
// the snapshot and the stored import date by the import date.
error::CoreResult<ImportSummary> import_from_files(const std::vector<std::string>& paths,
                                                   db::Connection& conn, const PriceDayRule& price_day = {});

// The (symbol, account) sums of the rows, in first-seen order; rows without a
// trimmed symbol or account are left out. Fills `descriptions` with each
// symbol's first trimmed description, in first-seen order.
Aggregate aggregate_rows(const std::vector<fidelity_csv::FidelityRow>& rows,
                         std::vector<std::pair<std::string, std::string>>& descriptions);

}  // namespace portfolio_core::csv_import::importer
