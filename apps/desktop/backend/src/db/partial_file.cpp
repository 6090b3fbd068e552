#include "db/partial_file.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <regex>
#include <utility>
#include <vector>

#include "error/core_error.h"

namespace wendle_finance_lib::db {
namespace {

namespace fs = std::filesystem;
using portfolio_core::fail;
using portfolio_core::db::DbError;
using portfolio_core::db::DbResult;

DbError system_error(int err) {
  return DbError::layer(portfolio_core::error::FsError::from_errno(err).text());
}

// What SQLite may leave beside a database file it was writing.
const char* const kCompanions[] = {"-journal", "-wal", "-shm"};

bool same_file(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// True while `fd` is the file that `path` names.
bool still_named(int fd, const fs::path& path) {
  struct stat open_file, named;
  return ::fstat(fd, &open_file) == 0 && open_file.st_nlink > 0 && ::lstat(path.c_str(), &named) == 0 &&
         same_file(open_file, named);
}

void remove_companions(const fs::path& path) {
  for (const char* suffix : kCompanions) {
    fs::path companion = path;
    companion += suffix;
    ::unlink(companion.c_str());
  }
}

// The partial names, with their companions' suffixes in group 2.
const std::regex& partial_name() {
  static const std::regex pattern(
      R"(((?:wendle_backup_\d{8}_\d{6})|(?:wendle_(?:pre_restore|restore)_\d{8}_\d{6}(?:_\d+)?))\.db\.partial)"
      R"((-journal|-wal|-shm)?)");
  return pattern;
}

// Removes `path` when no writer holds it, with its companions; leaves it
// and them otherwise. A name that is missing leaves its companions
// abandoned, and they go.
void remove_if_abandoned(const fs::path& path) {
  struct stat named;
  if (::lstat(path.c_str(), &named) != 0) {
    if (errno == ENOENT) remove_companions(path);
    return;
  }
  if (!S_ISREG(named.st_mode)) return;
  int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return;
  if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && still_named(fd, path)) {
    ::unlink(path.c_str());
    remove_companions(path);
  }
  ::close(fd);  // releases the lock
}

}  // namespace

DbResult<PartialFile> PartialFile::create(const fs::path& path) {
  int err = 0;
  int fd = open_locked(path, err);
  if (fd < 0) return fail(system_error(err));
  return PartialFile(path, fd);
}

DbResult<PartialFile> PartialFile::create_free(const fs::path& base) {
  const std::string stem = base.stem().string();  // without ".db"
  for (int n = 0;; ++n) {
    fs::path candidate = base.parent_path() / (n == 0 ? stem : stem + "_" + std::to_string(n));
    candidate += ".db.partial";
    int err = 0;
    int fd = open_locked(candidate, err);
    if (fd >= 0) return PartialFile(candidate, fd);
    if (err != EEXIST) return fail(system_error(err));
  }
}

int PartialFile::open_locked(const fs::path& path, int& err) {
  // A cleaner may lock and remove the new file before this writer locks it;
  // the writer then finds the name gone and makes the file again.
  for (int attempt = 0; attempt < 3; ++attempt) {
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
      err = errno;
      return -1;
    }
    if (::flock(fd, LOCK_EX) != 0) {
      err = errno;
      ::close(fd);
      ::unlink(path.c_str());
      return -1;
    }
    if (still_named(fd, path)) return fd;
    ::close(fd);
  }
  err = EAGAIN;
  return -1;
}

PartialFile::PartialFile(PartialFile&& other) noexcept
    : path_(std::move(other.path_)), fd_(std::exchange(other.fd_, -1)), kept_(other.kept_) {}

PartialFile::~PartialFile() {
  if (fd_ < 0) return;
  if (!kept_) {
    ::unlink(path_.c_str());
    remove_companions(path_);
  }
  ::close(fd_);
}

DbResult<void> PartialFile::rename_to(const fs::path& target) {
  auto taken = [] { return DbError::layer("output file already exists"); };
  if (::renameat2(AT_FDCWD, path_.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) != 0) {
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
      return fail(errno == EEXIST ? taken() : system_error(errno));
    if (::link(path_.c_str(), target.c_str()) != 0)
      return fail(errno == EEXIST ? taken() : system_error(errno));
    ::unlink(path_.c_str());
  }
  kept_ = true;
  remove_companions(path_);
  return {};
}

void remove_abandoned_partials(const fs::path& folder) {
  std::error_code ec;
  fs::directory_iterator entries(folder, ec);
  if (ec) return;
  std::vector<fs::path> partials;  // each partial name once, companions folded in
  for (const auto& entry : entries) {
    std::smatch match;
    const std::string name = entry.path().filename().string();
    if (!std::regex_match(name, match, partial_name())) continue;
    fs::path partial = folder / (match[1].str() + ".db.partial");
    if (std::find(partials.begin(), partials.end(), partial) == partials.end()) partials.push_back(partial);
  }
  for (const fs::path& partial : partials) remove_if_abandoned(partial);
}

std::string local_stamp() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y%m%d_%H%M%S", &local);
  return text;
}

}  // namespace wendle_finance_lib::db
