/*
 * Makes non-regular files for the CSV reader tests, caps the address space for a scope, and probes
 * or unblocks special files. make_hostile throws rather than leave a test with an ordinary file in
 * that place, and MemoryCap restores the saved limit only when it set one.
 */
#include "support/hostile_files.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <stdexcept>

namespace wendle_test {

const char* describe(Hostile kind) {
  switch (kind) {
    case Hostile::Fifo:
      return "a FIFO";
    case Hostile::LinkToDevZero:
      return "a link to /dev/zero";
    case Hostile::Directory:
      return "a directory";
    case Hostile::Socket:
      return "a socket";
  }
  // Reached only for a value outside the four enumerators.
  return "?";
}

void make_hostile(Hostile kind, const std::filesystem::path& path) {
  std::filesystem::create_directories(path.parent_path());
  bool made = false;
  switch (kind) {
    case Hostile::Fifo:
      made = ::mkfifo(path.c_str(), 0600) == 0;
      break;
    case Hostile::LinkToDevZero:
      made = ::symlink("/dev/zero", path.c_str()) == 0;
      break;
    case Hostile::Directory:
      // Returns false when the path already exists, which then throws below.
      made = std::filesystem::create_directory(path);
      break;
    case Hostile::Socket: {
      sockaddr_un addr{};
      addr.sun_family = AF_UNIX;
      // sun_path needs room for the terminating NUL, so a path as long as the field leaves made
      // false and throws.
      if (path.native().size() >= sizeof addr.sun_path) break;
      std::strcpy(addr.sun_path, path.c_str());
      const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
      // The socket file stays after the descriptor is closed.
      made = fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
      if (fd >= 0) ::close(fd);
      break;
    }
  }
  if (!made) throw std::runtime_error(std::string("cannot make ") + describe(kind) + " at " + path.string());
}

MemoryCap::MemoryCap(std::size_t extra) {
  std::size_t pages = 0;
  std::ifstream("/proc/self/statm") >> pages;
  // The first statm field is the whole program size in pages; if it cannot be read, or the current
  // limit cannot be fetched, no cap is set.
  if (pages == 0 || ::getrlimit(RLIMIT_AS, &saved_) != 0) return;
  rlimit cap = saved_;
  // E.g. 50000 pages of 4096 bytes plus the default 2 GiB gives a cap of 204800000 + 2147483648
  // bytes.
  cap.rlim_cur = static_cast<rlim_t>(pages * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE)) + extra);
  // Never raises a finite soft limit.
  if (saved_.rlim_cur != RLIM_INFINITY && cap.rlim_cur > saved_.rlim_cur) return;
  set_ = ::setrlimit(RLIMIT_AS, &cap) == 0;
}

MemoryCap::~MemoryCap() {
  if (set_) ::setrlimit(RLIMIT_AS, &saved_);
}

bool failing_read_available() {
  const int fd = ::open(kFailingRead, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char byte;
  const bool fails = ::read(fd, &byte, 1) < 0;
  ::close(fd);
  return fails;
}

void release_fifo(const std::filesystem::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISFIFO(st.st_mode)) return;
  // A non-blocking open for writing fails at once when no reader holds the FIFO, so this call
  // never blocks.
  const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd >= 0) ::close(fd);
}

}  // namespace wendle_test
