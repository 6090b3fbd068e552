// CsvReader: the one CSV tokenizer of the core library, with header-based
// access to the columns.
//
// Format, common to every profile: fields separated by ","; a record ends at
// "\n", "\r\n" or a lone "\r". A field is quoted only when its first character
// is '"'; inside it "" stands for one quote, and separators and line breaks
// are data. Quoting is lenient: characters after a closing quote are appended
// as they stand, a quote inside an unquoted field is literal, and the end of
// the input inside quotes ends the field. A UTF-8 byte-order mark at the very
// start of the input is skipped. Completely empty lines produce no record.
// The first record is the header row. Each record is checked for UTF-8 on
// its own; a NUL byte makes a record (or the header row) bad exactly as
// invalid UTF-8 does, since it is no character of any export and must never
// reach a stored symbol or name.
//
// Profiles (how a reader of one export wants the records):
//   Positions  headers and fields trimmed, and a byte-order mark at the
//              start of a cell removed (a download joined to another, or
//              re-saved, carries one in the middle of the file); records of
//              any length are returned; a header row that is not UTF-8 is an
//              error, and an invalid UTF-8 record is an error of that record
//              alone.
//   History    headers and fields trimmed; records of any length are
//              returned (the history readers judge a record whose length
//              differs from the header row's); records that are not UTF-8
//              are passed over silently and never returned. The header row
//              is looked for with find_header_row(), which judges the
//              record it settles on; a byte-order mark at the start of a
//              record above the first is ignored there, as at the start of
//              the file.
//   Lookup     nothing trimmed; a record whose length differs from the
//              header row, or that is not UTF-8, is an error (the caller
//              fails the whole file).
// A file that begins with a UTF-16 byte-order mark is refused in every
// profile before any record is read: "<path>: the file is UTF-16 text; save
// the file as UTF-8 or download it again" (CoreError::Csv).
// Limits, in every profile: a record of more than kMaxCells cells, or with a
// cell longer than kMaxCellBytes, is an error naming the file and line
// ("<path>: line <n> has more than 1,000 cells", "<path>: line <n> has a
// cell longer than 64 KiB"), the header row and the lines above a history
// header row included. The tokenizer stops at the limit while it splits, so a
// hostile line costs no more memory than the limits allow; nothing after such
// a record is read.
//
// With UnreadableText::FailsTheFile (the positions and history readers), a
// record that is not UTF-8 text, from the header row on, is in every profile
// an error naming the file and line (unreadable_text()): an import must fail
// rather than lose the rows of such a record.
// Trimming removes Unicode White_Space (util::trim).
//
// A reader owns its input and is used by one thread at a time.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "error/core_error.h"
#include "util/result.h"

namespace portfolio_core::csv_import {

enum class CsvProfile { Positions, History, Lookup };

// No export has more cells in a record, or longer cells.
inline constexpr std::size_t kMaxCells = 1000;
inline constexpr std::size_t kMaxCellBytes = std::size_t{64} * 1024;

// What a record that is not UTF-8 text, or holds a NUL byte, is: as its
// profile says, or the failure of the file (see above).
enum class UnreadableText { ProfileRule, FailsTheFile };

// One data record: its fields in file order.
struct CsvRecord {
  std::vector<std::string> fields;
  std::size_t line = 0;    // line of the input where the record starts (1-based)
  std::size_t number = 0;  // data record number (1-based; the header row is record 0)
};

// Where a named column stands in the header row.
struct Column {
  enum class State { Missing, Unique, Duplicate };
  State state = State::Missing;
  std::size_t index = 0;  // meaningful only when state is Unique

  bool found() const { return state == State::Unique; }
};

class CsvReader {
 public:
  // Opens and reads `path` (file_text.h: never blocks, refuses what is not a
  // regular file, reads no more than its size at opening). An open failure or
  // refusal is CoreError::Io; a read failure is CoreError::Io for the History
  // profile and CoreError::Csv for the others; a header row that is not valid
  // UTF-8 or holds a NUL byte is CoreError::Csv (History: see
  // find_header_row()). An empty input has an empty header row and no
  // records. The path names the file in the reader's errors.
  static error::CoreResult<CsvReader> open(const std::filesystem::path& path, CsvProfile profile,
                                           UnreadableText rule = UnreadableText::ProfileRule);
  // The same over text already in memory; `name` stands for the path.
  static error::CoreResult<CsvReader> from_text(std::string text, CsvProfile profile,
                                                UnreadableText rule = UnreadableText::ProfileRule,
                                                std::string name = {});

  const std::vector<std::string>& headers() const { return headers_; }

  // The column whose header equals `header` exactly (letter case and spaces
  // count). A header that occurs twice is Duplicate.
  Column column(std::string_view header) const;

  // The column of `field` as the brokerage's exports name it in their
  // several layouts: an exact match (column()) wins, also when it is a
  // Duplicate; otherwise the headers equal to `field` once both are folded
  // (fold_header), where two or more are a Duplicate.
  Column matching_column(std::string_view field) const;

  // Makes the header row the first record, from the present header row on,
  // that holds a header matching `field` once both are folded; the records
  // above it are passed over. False when no record does: the reader is then
  // left as it was, the present header row still the header row.
  // CoreError::Csv when the header row it settles on is not valid UTF-8 or
  // holds a NUL byte (with UnreadableText::ProfileRule, also when it settles
  // on none and the present header row is such).
  error::CoreResult<bool> find_header_row(std::string_view field);

  // Reads the next data record into `record`: true when one was read, false
  // at the end of the input. A record the profile refuses gives a CsvError
  // naming it (with UnreadableText::FailsTheFile, the unreadable_text() of
  // its line); reading can go on with the next call.
  Result<bool, error::CsvError> next(CsvRecord& record);

  CsvProfile profile() const { return profile_; }

  // At least as many as the data records still to be read (those next()
  // may return); for sizing what the caller collects.
  std::size_t records_left_bound() const;

 private:
  CsvReader(std::string text, CsvProfile profile, bool text_fails, std::string name)
      : text_(std::move(text)), name_(std::move(name)), profile_(profile), text_fails_(text_fails) {}

  // How splitting one record ended.
  enum class Split { Record, End, TooManyCells, CellTooLong };

  // Reads the next record as the header row; false at end of input.
  // `skip_bom`: a byte-order mark at the start of the record is no part of it.
  bool take_header_row(bool skip_bom = false);

  // The error of the header row's text problem.
  error::CoreError header_error() const;

  // Splits the next non-empty record into `fields`; End at end of input, and
  // a limit's name when the record breaks it (splitting stops there).
  // `line` receives the line where the record starts.
  Split split_record(std::vector<std::string>& fields, std::size_t& line, bool skip_bom = false);

  std::string text_;
  std::string name_;      // the path, as the errors name the file
  std::size_t pos_ = 0;   // next byte of text_ to read
  std::size_t line_ = 1;  // line number at pos_
  std::size_t records_read_ = 0;
  CsvProfile profile_;
  bool text_fails_;  // UnreadableText::FailsTheFile
  std::vector<std::string> headers_;
  int header_problem_ = 0;       // why headers_ is unusable (a TextProblem), if it is
  std::size_t header_line_ = 0;  // line where headers_ starts
};

// The error of a record of `path` that is not UTF-8 text, as the positions
// and history readers give it: "<path>: line <n> is not UTF-8 text; save the
// file as UTF-8 or download it again", or "<path>: line <n> holds a NUL byte".
error::CoreError unreadable_text(const std::string& path, std::size_t line, bool nul_byte);

// True when `record` holds a cell that is not empty beyond its first
// `count` (a trailing comma holds none).
bool has_cells_beyond(const CsvRecord& record, std::size_t count);

// A header as the exports' layouts compare it: trimmed, a trailing " ($)"
// removed, ASCII letters in lower case. "Price ($)", " price" and "PRICE"
// all fold to "price".
std::string fold_header(std::string_view header);

// The cell of `column` in `record`: empty when the column is not Unique or
// the record is too short to hold it.
std::string_view cell(const CsvRecord& record, const Column& column);

}  // namespace portfolio_core::csv_import
