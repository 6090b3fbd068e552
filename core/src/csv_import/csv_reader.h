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
// its own, so one bad record can be reported or passed over by itself; a NUL
// byte makes a record (or the header row) bad exactly as invalid UTF-8 does.
//
// Profiles (how a reader of one export wants the records):
//   Positions  headers and fields trimmed; records of any length are
//              returned; an invalid UTF-8 record is an error of that record
//              alone (the caller warns and reads on).
//   History    headers and fields trimmed; records that are not UTF-8 or
//              whose length differs from the header row are passed over
//              silently and never returned. A first record that is not UTF-8
//              or holds a NUL byte is no failure of open(): the reader looks
//              for its header row with find_header_row(), which judges the
//              record it finds.
//   Lookup     nothing trimmed; a record whose length differs from the
//              header row, or that is not UTF-8, is an error (the caller
//              fails the whole file).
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
  // UTF-8 or holds a NUL byte is CoreError::Csv. An empty input has an empty
  // header row and no records.
  static error::CoreResult<CsvReader> open(const std::filesystem::path& path, CsvProfile profile);
  // The same over text already in memory.
  static error::CoreResult<CsvReader> from_text(std::string text, CsvProfile profile);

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
  // holds a NUL byte.
  error::CoreResult<bool> find_header_row(std::string_view field);

  // Reads the next data record into `record`: true when one was read, false
  // at the end of the input. A record the profile refuses gives a CsvError
  // naming it; reading can go on with the next call.
  Result<bool, error::CsvError> next(CsvRecord& record);

  CsvProfile profile() const { return profile_; }

  // At least as many as the data records still to be read (those next()
  // may return); for sizing what the caller collects.
  std::size_t records_left_bound() const;

 private:
  CsvReader(std::string text, CsvProfile profile) : text_(std::move(text)), profile_(profile) {}

  // Reads the next record as the header row; false at end of input.
  bool take_header_row();

  // Splits the next non-empty record into `fields`; false at end of input.
  // `line` receives the line where the record starts.
  bool split_record(std::vector<std::string>& fields, std::size_t& line);

  std::string text_;
  std::size_t pos_ = 0;   // next byte of text_ to read
  std::size_t line_ = 1;  // line number at pos_
  std::size_t records_read_ = 0;
  CsvProfile profile_;
  std::vector<std::string> headers_;
  const char* header_problem_ = nullptr;  // why headers_ is unusable, if it is
  std::size_t header_line_ = 0;           // line where headers_ starts
};

// A header as the exports' layouts compare it: trimmed, a trailing " ($)"
// removed, ASCII letters in lower case. "Price ($)", " price" and "PRICE"
// all fold to "price".
std::string fold_header(std::string_view header);

// The cell of `column` in `record`: empty when the column is not Unique or
// the record is too short to hold it.
std::string_view cell(const CsvRecord& record, const Column& column);

}  // namespace portfolio_core::csv_import
