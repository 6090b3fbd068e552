#include "csv_import/csv_reader.h"

#include <algorithm>

#include "csv_import/file_text.h"
#include "util/text.h"

namespace portfolio_core::csv_import {
namespace {

using error::CoreError;
using error::CsvError;

constexpr const char* kBom = "\xEF\xBB\xBF";

bool trims(CsvProfile profile) { return profile != CsvProfile::Lookup; }

void trim_in_place(std::string& s) {
  const std::string_view trimmed = util::trim(s);
  if (trimmed.size() == s.size()) return;
  const std::size_t start = static_cast<std::size_t>(trimmed.data() - s.data());
  s.erase(start + trimmed.size());
  s.erase(0, start);
}

// A cell as the positions profile keeps it: trimmed, and without the
// byte-order marks a spreadsheet or a joined download leaves at its start.
void clean_positions_cell(std::string& s) {
  trim_in_place(s);
  while (s.compare(0, 3, kBom) == 0) {
    s.erase(0, 3);
    trim_in_place(s);
  }
}

void clean_cells(CsvProfile profile, std::vector<std::string>& cells) {
  if (!trims(profile)) return;
  for (auto& cell : cells) {
    if (profile == CsvProfile::Positions) {
      clean_positions_cell(cell);
    } else {
      trim_in_place(cell);
    }
  }
}

// A byte-order mark of UTF-16, either byte order (UTF-32 little-endian
// begins the same way).
bool starts_as_utf16(const std::string& text) {
  return text.compare(0, 2, "\xFF\xFE") == 0 || text.compare(0, 2, "\xFE\xFF") == 0;
}

// What makes a record's text unusable: bytes that are not UTF-8, or a NUL
// byte, which is valid UTF-8 but no character of any export.
// What makes a record unusable as a whole: more cells than any export has,
// or a cell longer than any export writes.
enum TextProblem { kTextOk = 0, kNotUtf8, kNulByte, kTooManyCells, kCellTooLong };

bool over_limit(int problem) { return problem == kTooManyCells || problem == kCellTooLong; }

CoreError limit_error(const std::string& path, std::size_t line, int problem) {
  return CoreError::csv(
      path + ": line " + std::to_string(line) +
      (problem == kTooManyCells ? " has more than 1,000 cells" : " has a cell longer than 64 KiB"));
}

TextProblem text_problem(const std::vector<std::string>& fields) {
  for (const auto& f : fields) {
    if (!util::is_valid_utf8(f)) return kNotUtf8;
    if (f.find('\0') != std::string::npos) return kNulByte;
  }
  return kTextOk;
}

// The profile's own words for the problems, where they are not the file's
// failure (UnreadableText::ProfileRule).
const char* plain_words(int problem) { return problem == kNulByte ? "a NUL byte" : "invalid UTF-8"; }

// The column of the one header that `matches`: Missing when none does,
// Duplicate when two or more do.
template <typename Matches>
Column find_column(const std::vector<std::string>& headers, Matches matches) {
  Column result;
  for (std::size_t i = 0; i < headers.size(); ++i) {
    if (!matches(headers[i])) continue;
    if (result.state == Column::State::Unique) {
      result.state = Column::State::Duplicate;
      return result;
    }
    result.state = Column::State::Unique;
    result.index = i;
  }
  return result;
}

std::string describe(const CsvRecord& record) {
  return "record " + std::to_string(record.number) + " (line " + std::to_string(record.line) + ")";
}

}  // namespace

error::CoreResult<CsvReader> CsvReader::open(const std::filesystem::path& path, CsvProfile profile,
                                             UnreadableText rule) {
  auto text = read_regular_file(path);
  if (!text) {
    FileTextError problem = std::move(text).error();
    // The history readers end the call on a failed read as on a failed open.
    if (problem.stage == FileTextError::Stage::Open || profile == CsvProfile::History) {
      return fail(CoreError::io(std::move(problem.error)));
    }
    return fail(CoreError::csv("failed to read the file: " + problem.error.text()));
  }
  return from_text(std::move(text).value(), profile, rule, path.string());
}

error::CoreResult<CsvReader> CsvReader::from_text(std::string text, CsvProfile profile, UnreadableText rule,
                                                  std::string name) {
  if (starts_as_utf16(text)) {
    return fail(
        CoreError::csv(name + ": the file is UTF-16 text; save the file as UTF-8 or download it again"));
  }
  CsvReader reader(std::move(text), profile, rule == UnreadableText::FailsTheFile, std::move(name));
  if (reader.text_.compare(0, 3, kBom) == 0) reader.pos_ = 3;
  if (reader.take_header_row() && reader.header_problem_ &&
      (profile != CsvProfile::History || over_limit(reader.header_problem_))) {
    return fail(reader.header_error());
  }
  return reader;
}

CoreError CsvReader::header_error() const {
  if (over_limit(header_problem_)) return limit_error(name_, header_line_, header_problem_);
  if (text_fails_) return unreadable_text(name_, header_line_, header_problem_ == kNulByte);
  return CoreError::csv(std::string(plain_words(header_problem_)) + " in the header row (line " +
                        std::to_string(header_line_) + ")");
}

bool CsvReader::take_header_row(bool skip_bom) {
  header_problem_ = kTextOk;
  const Split split = split_record(headers_, header_line_, skip_bom);
  if (split == Split::End) {
    headers_.clear();
    return false;
  }
  if (split != Split::Record) {
    // The record was not split to its end: nothing after it can be read.
    headers_.clear();
    header_problem_ = split == Split::TooManyCells ? kTooManyCells : kCellTooLong;
    return true;
  }
  header_problem_ = text_problem(headers_);
  clean_cells(profile_, headers_);
  return true;
}

error::CoreResult<bool> CsvReader::find_header_row(std::string_view field) {
  const std::string wanted = fold_header(field);
  const std::size_t first_pos = pos_, first_line = line_, first_read = records_read_;
  std::vector<std::string> first_headers = headers_;
  const int first_problem = header_problem_;
  const std::size_t first_header_line = header_line_;
  for (;;) {
    if (over_limit(header_problem_)) return fail(header_error());
    for (const auto& h : headers_) {
      if (fold_header(h) != wanted) continue;
      if (header_problem_) return fail(header_error());
      return true;
    }
    // Text above the table (an account's type, a title line) may have been
    // saved with a byte-order mark of its own before the header row.
    if (!take_header_row(true)) break;
  }
  // No record names the field: the first record stays the header row.
  pos_ = first_pos;
  line_ = first_line;
  records_read_ = first_read;
  headers_ = std::move(first_headers);
  header_problem_ = first_problem;
  header_line_ = first_header_line;
  // A reader whose file fails on bad text is refused by its caller for want
  // of the field; nothing of its first record is read to be judged.
  if (header_problem_ && !text_fails_) return fail(header_error());
  return false;
}

std::size_t CsvReader::records_left_bound() const {
  // Every record left ends at a line break or at the end of the input.
  const std::string_view rest = std::string_view(text_).substr(pos_);
  auto breaks = static_cast<std::size_t>(std::count(rest.begin(), rest.end(), '\n'));
  // A lone "\r" ends a record too; a "\r\n" was counted once above.
  for (std::size_t r = rest.find('\r'); r != std::string_view::npos; r = rest.find('\r', r + 1)) {
    if (r + 1 == rest.size() || rest[r + 1] != '\n') ++breaks;
  }
  return breaks + 1;
}

Column CsvReader::column(std::string_view header) const {
  return find_column(headers_, [header](const std::string& h) { return h == header; });
}

Column CsvReader::matching_column(std::string_view field) const {
  const Column exact = column(field);
  if (exact.state != Column::State::Missing) return exact;
  const std::string wanted = fold_header(field);
  return find_column(headers_, [&wanted](const std::string& h) { return fold_header(h) == wanted; });
}

CsvReader::Split CsvReader::split_record(std::vector<std::string>& fields, std::size_t& line, bool skip_bom) {
  const std::string& s = text_;
  const std::size_t end = s.size();
  // Empty lines produce no record.
  while (pos_ < end && (s[pos_] == '\n' || s[pos_] == '\r')) {
    if (s[pos_] == '\r' && pos_ + 1 < end && s[pos_ + 1] == '\n') ++pos_;
    ++pos_;
    ++line_;
  }
  if (pos_ >= end) return Split::End;
  line = line_;
  if (skip_bom && s.compare(pos_, 3, kBom) == 0) pos_ += 3;

  // The limits are checked before a cell is started or grown, so that no
  // record costs more than the limits allow, however long its line.
  std::size_t count = 0;
  for (;;) {
    if (count == kMaxCells) return Split::TooManyCells;
    if (count == fields.size()) fields.emplace_back();
    std::string& field = fields[count++];
    field.clear();
    if (pos_ < end && s[pos_] == '"') {
      ++pos_;
      for (;;) {
        const std::size_t quote = s.find('"', pos_);
        const std::size_t stop = quote == std::string::npos ? end : quote;
        if (field.size() + (stop - pos_) > kMaxCellBytes) return Split::CellTooLong;
        for (std::size_t i = pos_; i < stop; ++i) {
          // A "\r\n" inside quotes counts as one line break.
          if (s[i] == '\n' || (s[i] == '\r' && (i + 1 >= end || s[i + 1] != '\n'))) ++line_;
        }
        field.append(s, pos_, stop - pos_);
        if (quote == std::string::npos) {
          pos_ = end;
          break;
        }
        pos_ = quote + 1;
        if (pos_ < end && s[pos_] == '"') {
          if (field.size() + 1 > kMaxCellBytes) return Split::CellTooLong;
          field.push_back('"');
          ++pos_;
          continue;
        }
        break;
      }
    }
    // Unquoted text, or what follows a closing quote, up to the next separator.
    const std::size_t stop = s.find_first_of(",\r\n", pos_);
    const std::size_t field_end = stop == std::string::npos ? end : stop;
    if (field.size() + (field_end - pos_) > kMaxCellBytes) return Split::CellTooLong;
    field.append(s, pos_, field_end - pos_);
    pos_ = field_end;
    if (pos_ < end && s[pos_] == ',') {
      ++pos_;
      continue;
    }
    if (pos_ < end) {
      if (s[pos_] == '\r' && pos_ + 1 < end && s[pos_ + 1] == '\n') ++pos_;
      ++pos_;
      ++line_;
    }
    break;
  }
  fields.resize(count);
  return Split::Record;
}

Result<bool, CsvError> CsvReader::next(CsvRecord& record) {
  for (;;) {
    const Split split = split_record(record.fields, record.line);
    if (split == Split::End) return false;
    record.number = ++records_read_;
    if (split != Split::Record) {
      return fail(limit_error(name_, record.line, split == Split::TooManyCells ? kTooManyCells : kCellTooLong)
                      .csv_error());
    }
    if (const TextProblem problem = text_problem(record.fields)) {
      if (text_fails_) return fail(unreadable_text(name_, record.line, problem == kNulByte).csv_error());
      if (profile_ == CsvProfile::History) continue;
      return fail(CsvError{plain_words(problem) + (" in " + describe(record))});
    }
    if (record.fields.size() != headers_.size() && profile_ == CsvProfile::Lookup) {
      return fail(CsvError{describe(record) + " has " + std::to_string(record.fields.size()) +
                           " fields, but the header row has " + std::to_string(headers_.size())});
    }
    clean_cells(profile_, record.fields);
    return true;
  }
}

CoreError unreadable_text(const std::string& path, std::size_t line, bool nul_byte) {
  std::string text = path + ": line " + std::to_string(line);
  text += nul_byte ? " holds a NUL byte" : " is not UTF-8 text; save the file as UTF-8 or download it again";
  return CoreError::csv(std::move(text));
}

bool has_cells_beyond(const CsvRecord& record, std::size_t count) {
  for (std::size_t i = count; i < record.fields.size(); ++i) {
    if (!record.fields[i].empty()) return true;
  }
  return false;
}

std::string fold_header(std::string_view header) {
  constexpr std::string_view kDollars = " ($)";
  std::string_view h = util::trim(header);
  if (h.size() >= kDollars.size() && h.substr(h.size() - kDollars.size()) == kDollars) {
    h = util::trim_end(h.substr(0, h.size() - kDollars.size()));
  }
  std::string folded(h);
  for (char& c : folded) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return folded;
}

std::string_view cell(const CsvRecord& record, const Column& column) {
  if (!column.found() || column.index >= record.fields.size()) return {};
  return record.fields[column.index];
}

}  // namespace portfolio_core::csv_import
