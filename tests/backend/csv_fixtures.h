// Small synthetic brokerage exports for the import tests, and a way to set a
// file's modification time.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>

#include <ctime>
#include <filesystem>
#include <string>

namespace wendle_test {

// Positions export: AAA worth 2500.00 and the money-market line MMKT** worth
// 1000.00, both in account Z12345678.
inline constexpr const char* kPositionsCsv =
    "Account Name,Symbol,Description,Quantity,Last Price,Current Value,Cost Basis Total,"
    "Total Gain/Loss Dollar,Total Gain/Loss Percent\n"
    "Z12345678,AAA,Alpha Total Market,10,250.00,\"$2,500.00\",\"$2,000.00\",+$500.00,+25.00%\n"
    "Z12345678,MMKT**,Money Market,,,\"$1,000.00\",,,\n";

inline constexpr const char* kHistoryHeader =
    "Run Date,Action,Symbol,Description,Type,Quantity,Price ($),Commission ($),Fees ($),"
    "Accrued Interest ($),Amount ($),Cash Balance ($),Settlement Date\n";

// Account history: a buy and a sell of AAA, a posted deposit and a
// withdrawal still processing.
inline const std::string kHistoryCsv =
    std::string(kHistoryHeader) +
    "03/01/2024,YOU BOUGHT,AAA,ALPHA,Cash,10,250,,,,-2500,1000,03/04/2024\n"
    "03/05/2024,YOU SOLD,AAA,ALPHA,Cash,-4,260,,,,1040,2040,03/07/2024\n"
    "03/02/2024,ELECTRONIC FUNDS TRANSFER RECEIVED,,EFT,Cash,,,,,,5000,6000,"
    "03/02/2024\n"
    "03/06/2024,DIRECT DEBIT UTILITY,,DEBIT,Cash,,,,,,-100,Processing,\n";

// Sets the modification time (seconds since the epoch, UTC) of `path`.
inline void set_mtime(const std::filesystem::path& path, std::time_t seconds, long nanos = 0) {
  struct timespec times[2];
  times[0].tv_sec = seconds;
  times[0].tv_nsec = nanos;
  times[1] = times[0];
  ::utimensat(AT_FDCWD, path.c_str(), times, 0);
}

// 2024-03-01 12:00:00 UTC
inline constexpr std::time_t kMarch1Noon = 1709294400;

}  // namespace wendle_test
