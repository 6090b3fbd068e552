#include "csv_import/file_text.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

namespace portfolio_core::csv_import {
namespace {

using error::FsError;

// Closes the descriptor when it goes out of scope.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

FileTextError failure(FileTextError::Stage stage, int err) {
  return FileTextError{stage, FsError::from_errno(err)};
}

FileTextError not_regular(const std::filesystem::path& path) {
  return FileTextError{FileTextError::Stage::Open,
                       FsError::with_text("Not a regular file: " + path.string(),
                                          std::make_error_code(std::errc::invalid_argument))};
}

FileTextError too_large(const std::filesystem::path& path) {
  return FileTextError{FileTextError::Stage::Open,
                       FsError::with_text("File is too large to be an export: " + path.string(),
                                          std::make_error_code(std::errc::file_too_large))};
}

// Room made at a time while reading, so that memory follows what the file
// really holds rather than the size it claims.
constexpr std::size_t kChunk = std::size_t{1} << 20;

}  // namespace

Result<std::string, FileTextError> read_regular_file(const std::filesystem::path& path) {
  // Most names that are not regular files are refused before they are even
  // opened (opening a device can have effects of its own); the check on the
  // opened descriptor below is the one that counts.
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return fail(not_regular(path));

  Descriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (fd.get() < 0) {
    const int err = errno;
    // A socket cannot be opened at all; it is refused like the other kinds.
    if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return fail(not_regular(path));
    return fail(failure(FileTextError::Stage::Open, err));
  }
  if (::fstat(fd.get(), &st) != 0) return fail(failure(FileTextError::Stage::Open, errno));
  if (!S_ISREG(st.st_mode)) return fail(not_regular(path));

  // Refused before a byte is read: a sparse or runaway file would otherwise
  // take memory the size it claims.
  if (st.st_size > static_cast<off_t>(kMaxExportBytes)) return fail(too_large(path));
  const auto size = static_cast<std::size_t>(std::max<off_t>(st.st_size, 0));
  std::string text;
  text.reserve(size);
  std::size_t got = 0;
  while (got < size) {
    const std::size_t want = std::min(kChunk, size - got);
    text.resize(got + want);
    const ssize_t n = ::read(fd.get(), text.data() + got, want);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(failure(FileTextError::Stage::Read, errno));
    }
    if (n == 0) break;  // the file shrank since it was opened
    got += static_cast<std::size_t>(n);
  }
  text.resize(got);
  return text;
}

}  // namespace portfolio_core::csv_import
