// The whole text of a file the user picked as a CSV export, read so that no
// name can freeze or flood the program: the file is opened without blocking
// (a FIFO with no writer would otherwise hold open() forever), anything that
// is not a regular file (a FIFO, a device such as /dev/zero behind a link, a
// directory, a socket) is refused before a byte is read, and so is a file
// larger than any export (kMaxExportBytes); no more is read than the size the
// file had when it was opened, however it grows meanwhile.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

#include "error/core_error.h"
#include "util/result.h"

namespace portfolio_core::csv_import {

// A brokerage export is a few MB at most; a larger file is refused unread.
inline constexpr std::size_t kMaxExportBytes = std::size_t{64} << 20;

// Why the text could not be had: the file was refused or could not be opened
// (nothing read), or reading it failed once it was open.
struct FileTextError {
  enum class Stage { Open, Read };
  Stage stage = Stage::Open;
  error::FsError error;
};

// The file's bytes. A path that names no regular file is refused at the Open
// stage with the text "Not a regular file: <path>", a file larger than
// kMaxExportBytes with "File is too large to be an export: <path>"; other
// open failures carry the system's text.
Result<std::string, FileTextError> read_regular_file(const std::filesystem::path& path);

}  // namespace portfolio_core::csv_import
