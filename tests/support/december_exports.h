// One account's December download, as the brokerage writes it (synthetic
// account and symbols), and the edits the tests make to it: each line's
// trailing empty cells dropped or a comma added to each line, a text
// replaced, a cell deleted inside a line, copied next to itself or swapped
// with another.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace wendle_test {

// The account on 12/12/2026: the money market 775.00, QFND 12.345 x 80.00 =
// 987.60, QAAA 20 x 150.00 = 3,000.00, QBBB 10 x 100.00 = 1,000.00 and
// pending activity of -200.00. By hand: 775.00 + 987.60 + 3,000.00 +
// 1,000.00 - 200.00 = 5,562.60.
inline const std::string kDecemberPositions =
    "Account Number,Account Name,Symbol,Description,Quantity,Last Price,Last Price Change,Current Value,"
    "Today's Gain/Loss Dollar,Today's Gain/Loss Percent,Total Gain/Loss Dollar,Total Gain/Loss Percent,"
    "Percent Of Account,Cost Basis Total,Average Cost Basis,Type\n"
    "Z70000001,Individual - TOD,SPAXX**,HELD IN MONEY MARKET,,,,$775.00,,,,,13.93%,,,\n"
    "Z70000001,Individual - TOD,QFND,Q INCOME FUND,12.345,$80.00,+$0.10,$987.60,+$1.23,+0.13%,+$37.60,+3.96%,"
    "17.75%,$950.00,$76.95,Cash\n"
    "Z70000001,Individual - TOD,QAAA,Q ALPHA,20,$150.00,+$1.00,\"$3,000.00\",+$20.00,+0.67%,+$200.00,+7.14%,"
    "53.93%,\"$2,800.00\",$140.00,Cash\n"
    "Z70000001,Individual - TOD,QBBB,Q BETA,10,$100.00,-$0.50,\"$1,000.00\",-$5.00,-0.50%,-$100.00,-9.09%,"
    "17.98%,\"$1,100.00\",$110.00,Cash\n"
    "Z70000001,Individual - TOD,Pending Activity,,,,,-$200.00,,,,,,,,\n"
    "\n"
    "\"The data and information in this spreadsheet is provided to you solely for your use and is not for "
    "distribution.\"\n"
    "\n"
    "\"Brokerage services are provided by Q Brokerage LLC, Member NYSE, SIPC.\"\n"
    "\n"
    "\"Date downloaded Dec-12-2026 12:01 p.m ET\"\n";

inline constexpr const char* kDecemberHistoryHeader =
    "Run Date,Action,Symbol,Description,Type,Quantity,Price ($),Commission ($),Fees ($),"
    "Accrued Interest ($),Amount ($),Cash Balance ($),Settlement Date\n";

// Its history since 11/12/2026: four deposits, 1,000.00 + 2,000.00 +
// 1,500.00 + 334.56 = 4,834.56, each line ending in an empty Settlement
// Date, and three buys.
inline const std::string kDecemberHistory =
    std::string(kDecemberHistoryHeader) +
    "12/04/2026,YOU BOUGHT Q INCOME FUND (QFND) (Cash),QFND,Q INCOME "
    "FUND,Cash,12.345,80.00,,,,-987.60,546.96,"
    "12/07/2026\n"
    "12/02/2026,ELECTRONIC FUNDS TRANSFER RECEIVED (Cash),,EFT RECEIVED,Cash,,,,,,334.56,1534.56,\n"
    "11/30/2026,YOU BOUGHT Q BETA (QBBB) (Cash),QBBB,Q BETA,Cash,10,100.00,,,,-1000.00,1200.00,12/01/2026\n"
    "11/27/2026,DIRECT DEPOSIT PAYROLL (Cash),,PAYROLL,Cash,,,,,,1500.00,2200.00,\n"
    "11/21/2026,YOU BOUGHT Q ALPHA (QAAA) (Cash),QAAA,Q ALPHA,Cash,20,150.00,,,,-3000.00,700.00,11/23/2026\n"
    "11/20/2026,ELECTRONIC FUNDS TRANSFER RECEIVED (Cash),,EFT RECEIVED,Cash,,,,,,2000.00,3700.00,\n"
    "11/14/2026,ELECTRONIC FUNDS TRANSFER RECEIVED (Cash),,EFT RECEIVED,Cash,,,,,,1000.00,1700.00,\n"
    "\n"
    "\"The data and information in this spreadsheet is provided to you solely for your use.\"\n"
    "\"Date downloaded 12/12/2026 12:01 pm\"\n";

// `csv` with each line's trailing empty cells dropped, as a writer that
// trims saves it.
inline std::string trimmed(const std::string& csv) {
  std::string out;
  std::size_t start = 0;
  while (start < csv.size()) {
    const std::size_t end = csv.find('\n', start);
    std::string line = csv.substr(start, end - start);
    while (!line.empty() && line.back() == ',') line.pop_back();
    out += line + "\n";
    start = end == std::string::npos ? csv.size() : end + 1;
  }
  return out;
}

// `csv` with its first `from` replaced by `to`.
inline std::string edited(std::string csv, const std::string& from, const std::string& to) {
  csv.replace(csv.find(from), from.size(), to);
  return csv;
}

// The cells of one CSV line as written, quotes kept.
inline std::vector<std::string> cells_of(const std::string& line) {
  std::vector<std::string> cells(1);
  bool quoted = false;
  for (const char c : line) {
    if (c == '"') quoted = !quoted;
    if (c == ',' && !quoted) {
      cells.emplace_back();
    } else {
      cells.back().push_back(c);
    }
  }
  return cells;
}

// The cells joined into one CSV line.
inline std::string line_of(const std::vector<std::string>& cells) {
  std::string line;
  for (std::size_t i = 0; i < cells.size(); ++i) line += (i == 0 ? "" : ",") + cells[i];
  return line;
}

// `csv` without the column its first line names `header`, deleted from
// every line that reaches it (a user tidying the sheet).
inline std::string without_column(const std::string& csv, const std::string& header) {
  std::vector<std::string> names = cells_of(csv.substr(0, csv.find('\n')));
  std::size_t index = 0;
  while (names[index] != header) ++index;
  std::string out;
  std::size_t start = 0;
  while (start < csv.size()) {
    const std::size_t end = csv.find('\n', start);
    std::vector<std::string> cells = cells_of(csv.substr(start, end - start));
    if (cells.size() > index) cells.erase(cells.begin() + static_cast<std::ptrdiff_t>(index));
    out += line_of(cells) + "\n";
    start = end == std::string::npos ? csv.size() : end + 1;
  }
  return out;
}

// `csv` with cell `index` of the line that starts with `line_start` deleted,
// the cells after it moved one column left.
inline std::string without_cell(const std::string& csv, const std::string& line_start, std::size_t index) {
  const std::size_t start = csv.find(line_start);
  const std::size_t end = csv.find('\n', start);
  std::vector<std::string> cells = cells_of(csv.substr(start, end - start));
  cells.erase(cells.begin() + static_cast<std::ptrdiff_t>(index));
  return csv.substr(0, start) + line_of(cells) + csv.substr(end);
}

// `csv` with a comma added to the end of each non-empty line from line
// `first` on (0 for the first), as a writer that ends its lines so saves it.
inline std::string with_trailing_commas(const std::string& csv, std::size_t first = 0) {
  std::string out;
  std::size_t start = 0;
  for (std::size_t n = 0; start < csv.size(); ++n) {
    const std::size_t end = csv.find('\n', start);
    const std::string line = csv.substr(start, end - start);
    out += line + (n >= first && !line.empty() ? ",\n" : "\n");
    start = end == std::string::npos ? csv.size() : end + 1;
  }
  return out;
}

// `csv` with the line that starts with `line_start` changed by `edit`,
// which is given its cells.
template <typename Edit>
std::string with_line_edited(const std::string& csv, const std::string& line_start, Edit edit) {
  const std::size_t start = csv.find(line_start);
  const std::size_t end = csv.find('\n', start);
  std::vector<std::string> cells = cells_of(csv.substr(start, end - start));
  edit(cells);
  return csv.substr(0, start) + line_of(cells) + csv.substr(end);
}

// `csv` with cell `index` of the line that starts with `line_start` copied
// next to itself, the cells after it moved one column right.
inline std::string with_cell_doubled(const std::string& csv, const std::string& line_start,
                                     std::size_t index) {
  return with_line_edited(csv, line_start, [index](std::vector<std::string>& cells) {
    cells.insert(cells.begin() + static_cast<std::ptrdiff_t>(index), cells[index]);
  });
}

// `csv` with cells `a` and `b` of the line that starts with `line_start`
// swapped.
inline std::string with_cells_swapped(const std::string& csv, const std::string& line_start, std::size_t a,
                                      std::size_t b) {
  return with_line_edited(csv, line_start,
                          [a, b](std::vector<std::string>& cells) { std::swap(cells[a], cells[b]); });
}

}  // namespace wendle_test
