// Every CSV reader of the core library against files picked to harm it:
// names that are not regular files (a FIFO, a link to /dev/zero, a
// directory, a socket), a file whose reading fails once it is open, and NUL
// bytes in cells and headers.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "csv_import/activity_parser.h"
#include "csv_import/positions_reader.h"
#include "csv_import/transaction_parser.h"
#include "enrichment/lookup.h"
#include "enrichment/yields.h"
#include "support/hostile_files.h"
#include "support/temp_dir.h"

namespace {

using portfolio_core::error::CoreError;
using wendle_test::Hostile;

// What a reader made of one path: the symbols it read, space-separated, or
// the display text of its error.
using Outcome = std::string;

template <typename Result, typename Symbols>
Outcome outcome_of(const Result& result, Symbols symbols) {
  if (!result) return "error: " + result.error().display();
  std::string out;
  symbols(*result, [&out](const std::string& s) { out += (out.empty() ? "" : " ") + s; });
  return out;
}

struct Reader {
  const char* name;
  std::function<Outcome(const std::string&)> read;
};

const Reader kReaders[] = {
    {"positions",
     [](const std::string& path) {
       return outcome_of(portfolio_core::csv_import::fidelity_csv::read_csv_files({path}),
                         [](const auto& rows, auto add) {
                           for (const auto& r : rows) add(r.symbol);
                         });
     }},
    {"history trades",
     [](const std::string& path) {
       return outcome_of(portfolio_core::csv_import::transaction_parser::read_transaction_csv_files({path}),
                         [](const auto& pairs, auto add) {
                           for (const auto& [account, trades] : pairs)
                             for (const auto& t : trades) add(account + ":" + t.symbol);
                         });
     }},
    {"history cash flows",
     [](const std::string& path) {
       return outcome_of(portfolio_core::csv_import::activity_parser::parse_activity_csv_files({path}),
                         [](const auto& flows, auto add) {
                           for (const auto& f : flows) add(f.account_id + ":" + f.action);
                         });
     }},
    {"lookup",
     [](const std::string& path) {
       return outcome_of(portfolio_core::enrichment::lookup::load_lookup_csv(path),
                         [](const auto& records, auto add) {
                           for (const auto& r : records) add(r.symbol);
                         });
     }},
    {"yields",
     [](const std::string& path) {
       return outcome_of(portfolio_core::enrichment::yields::load_yields_csv(path),
                         [](const auto& records, auto add) {
                           for (const auto& r : records) add(r.symbol);
                         });
     }},
};

const Reader& reader(const std::string& name) {
  for (const auto& r : kReaders)
    if (name == r.name) return r;
  throw std::invalid_argument(name);
}

// Every reader refuses at once, before reading, what is not a regular file.
TEST(HostileCsvFiles, NamesThatAreNotRegularFilesAreRefusedAtOnce) {
  const Hostile kinds[] = {Hostile::Fifo, Hostile::LinkToDevZero, Hostile::Directory, Hostile::Socket};
  for (const auto kind : kinds) {
    for (const auto& r : kReaders) {
      SCOPED_TRACE(std::string(r.name) + " on " + wendle_test::describe(kind));
      wendle_test::TempDir dir;
      // Named as a history export, so that the history readers get as far as opening it.
      const auto path = dir / "History_for_Account_H1.csv";
      wendle_test::make_hostile(kind, path);
      const Outcome got = wendle_test::finish_within([&] { return r.read(path.string()); }, path);
      EXPECT_EQ(got, "error: i/o error: Not a regular file: " + path.string());
    }
  }
}

// A file whose reading fails after it was opened: the history readers end
// the call as for a file that cannot be opened; the others report the read
// as the CSV failure they report for an unreadable header row.
TEST(HostileCsvFiles, ReadFailureAfterOpening) {
  if (!wendle_test::failing_read_available()) {
    GTEST_SKIP() << wendle_test::kFailingRead << " does not fail its read here";
  }
  wendle_test::TempDir dir;
  const auto path = dir / "History_for_Account_R1.csv";
  std::filesystem::create_symlink(wendle_test::kFailingRead, path);
  const std::string system = "Invalid argument (os error 22)";
  struct Case {
    const char* reader;
    std::string outcome;
  };
  const Case cases[] = {
      {"positions", "error: csv parse error: failed to read the file: " + system},
      {"history trades", "error: i/o error: " + system},
      {"history cash flows", "error: i/o error: " + system},
      {"lookup", "error: csv parse error: failed to read the file: " + system},
      {"yields", "error: csv parse error: failed to read the file: " + system},
  };
  for (const auto& c : cases) EXPECT_EQ(reader(c.reader).read(path.string()), c.outcome) << c.reader;
}

// The header row each reader reads its rows under.
std::string header_of(const std::string& reader) {
  if (reader == "positions") return "Account Name,Symbol,Description,Quantity,Current Value";
  if (reader == "lookup")
    return "Symbol,Description,Category,number_of_shares,PE(TTM),Yield (TTM),current_price";
  if (reader == "yields") return "Symbol,Description,30-day SEC yield,12-month yield";
  return "Run Date,Action,Symbol,Description,Type,Price ($),Quantity,Commission ($),Fees ($),"
         "Accrued Interest ($),Amount ($),Cash Balance ($),Settlement Date";
}

// No export is larger than 64 MiB, has a record of more than 1,000 cells or a
// cell longer than 64 KiB. Every reader refuses such a file (a sparse file
// claiming 100 GB is refused before it is read) and such a record wherever it
// stands, the header row included, without taking memory for it.
TEST(HostileCsvFiles, FilesAndRecordsLargerThanAnyExportAreRefused) {
  const std::string cells_1001 = std::string(1000, ',');
  const std::string cells_1000 = std::string(999, ',');
  const std::string long_cell = std::string(64 * 1024 + 1, 'A');
  const std::string full_cell = std::string(64 * 1024, 'A');
  struct Case {
    const char* name;
    std::function<std::string(const std::string& header)> content;
    std::string outcome;  // {path}: the file's path
  };
  const std::string many = "error: csv parse error: {path}: line %d has more than 1,000 cells";
  const std::string longer = "error: csv parse error: {path}: line %d has a cell longer than 64 KiB";
  const auto at = [](std::string text, int line) {
    return text.replace(text.find("%d"), 2, std::to_string(line));
  };
  const Case cases[] = {
      {"a record of 1,001 cells", [&](const std::string& h) { return h + "\n" + cells_1001 + "\n"; },
       at(many, 2)},
      {"a header row of 1,001 cells", [&](const std::string& h) { return h + cells_1001 + "\n"; },
       at(many, 1)},
      {"a cell of 64 KiB and a byte", [&](const std::string& h) { return h + "\n\n" + long_cell + "\n"; },
       at(longer, 3)},
      {"a quoted cell of 64 KiB and a byte, over two lines",
       [&](const std::string& h) { return h + "\n\"" + long_cell.substr(1) + "\n\"\n"; }, at(longer, 2)},
      {"a long cell in the header row", [&](const std::string& h) { return h + "," + long_cell + "\n"; },
       at(longer, 1)},
      {"a comma line of 16 MiB",
       [&](const std::string& h) { return h + "\n" + std::string(16 << 20, ',') + "\n"; }, at(many, 2)},
  };
  for (const auto& r : kReaders) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(r.name) + ": " + c.name);
      wendle_test::TempDir dir;
      const auto path = dir.write("History_for_Account_H1.csv", c.content(header_of(r.name)));
      std::string expected = c.outcome;
      expected.replace(expected.find("{path}"), 6, path.string());
      // A cap of 256 MiB above the present size: a reader that kept a cell
      // per comma of the long line would need gigabytes.
      wendle_test::MemoryCap cap(std::size_t{256} << 20);
      EXPECT_EQ(r.read(path.string()), expected);
    }
    SCOPED_TRACE(r.name);
    wendle_test::TempDir dir;
    const auto path = dir / "History_for_Account_H1.csv";
    std::ofstream(path).put('x');
    ASSERT_EQ(::truncate(path.c_str(), off_t{100} << 30), 0);
    EXPECT_EQ(wendle_test::finish_within([&] { return r.read(path.string()); }, path),
              "error: i/o error: File is too large to be an export: " + path.string());
  }
  // A history file's lines above its header row are no exception.
  for (const char* history : {"history trades", "history cash flows"}) {
    wendle_test::TempDir dir;
    const auto path = dir.write("History_for_Account_H1.csv", cells_1001 + "\n" + header_of(history) + "\n");
    EXPECT_EQ(reader(history).read(path.string()),
              "error: csv parse error: " + path.string() + ": line 1 has more than 1,000 cells");
  }

  // Up to the limits, a file is read: 64 MiB, 1,000 cells, a cell of 64 KiB.
  wendle_test::TempDir dir;
  const auto limit = dir / "limit.csv";
  const std::string rows = header_of("positions") + "\nZ1,AAA" + cells_1000.substr(2) + "\nZ1,BBB,\"" +
                           full_cell + "\",1\nZ1,CCC," + full_cell + ",1\n";
  std::ofstream(limit) << rows << std::string((64 << 20) - rows.size(), '\n');
  ASSERT_EQ(std::filesystem::file_size(limit), std::uintmax_t{64} << 20);
  EXPECT_EQ(reader("positions").read(limit.string()), "AAA BBB CCC");
}

// A NUL byte is handled as invalid UTF-8 is in each reader: the positions
// and history readers fail the file naming its line, the lookup and yields
// readers fail the file naming the record; the same in a header row.
TEST(HostileCsvFiles, NulBytesNeverReachARecord) {
  const std::string nul(1, '\0');
  const std::string positions = "Account Name,Symbol,Description,Quantity,Current Value\nZ1,AAA,A,1\nZ1,B" +
                                nul + "B,B,1\nZ1,CCC,C,1\n";
  const std::string history_header =
      "Run Date,Action,Symbol,Description,Type,Price ($),Quantity,Commission ($),Fees ($),"
      "Accrued Interest ($),Amount ($),Cash Balance ($),Settlement Date\n";
  const std::string history = history_header +
                              "01/02/2024,YOU BOUGHT,AAA,A,Cash,1,1,,,,-1,,01/04/2024\n"
                              "01/02/2024,YOU BOUGHT,B" +
                              nul +
                              "B,B,Cash,1,1,,,,-1,,01/04/2024\n"
                              "01/02/2024,DIRECT DEPOSIT" +
                              nul +
                              ",,D,,,,,,,5,1,01/02/2024\n"
                              "01/03/2024,DIRECT DEPOSIT,,D,,,,,,,5,1,01/03/2024\n";
  const std::string lookup_header =
      "Symbol,Description,Category,number_of_shares,PE(TTM),Yield (TTM),current_price\n";
  const std::string lookup = lookup_header + "AAA,A,Equity,1,1,1%,$1\nB" + nul + "B,B,Equity,1,1,1%,$1\n";
  const std::string yields_header = "Symbol,Description,30-day SEC yield,12-month yield\n";
  const std::string yields = yields_header + "AAA,A,1%,1%\nB" + nul + "B,B,1%,1%\n";

  struct Case {
    const char* reader;
    std::string content;
    Outcome outcome;  // {path} stands for the file's path
  };
  const Case cases[] = {
      {"positions", positions, "error: csv parse error: {path}: line 3 holds a NUL byte"},
      {"history trades", history, "error: csv parse error: {path}: line 3 holds a NUL byte"},
      {"history cash flows", history, "error: csv parse error: {path}: line 3 holds a NUL byte"},
      {"lookup", lookup, "error: csv parse error: a NUL byte in record 2 (line 3)"},
      {"yields", yields, "error: csv parse error: a NUL byte in record 2 (line 3)"},
      // The same NUL in the header row.
      {"positions", "Account Name,Sym" + nul + "bol\nZ1,AAA\n",
       "error: csv parse error: {path}: line 1 holds a NUL byte"},
      {"history trades", "Run Date," + nul + history.substr(9),
       "error: csv parse error: {path}: line 1 holds a NUL byte"},
      {"history cash flows", "Run Date," + nul + history.substr(9),
       "error: csv parse error: {path}: line 1 holds a NUL byte"},
      {"lookup", nul + lookup, "error: csv parse error: a NUL byte in the header row (line 1)"},
      {"yields", nul + yields, "error: csv parse error: a NUL byte in the header row (line 1)"},
  };
  for (const auto& c : cases) {
    wendle_test::TempDir dir;
    const auto path = dir.write("History_for_Account_H1.csv", c.content);
    Outcome expected = c.outcome;
    if (const std::size_t at = expected.find("{path}"); at != std::string::npos)
      expected.replace(at, 6, path.string());
    testing::internal::CaptureStderr();
    EXPECT_EQ(reader(c.reader).read(path.string()), expected) << c.reader;
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << c.reader;
  }
}

}  // namespace
