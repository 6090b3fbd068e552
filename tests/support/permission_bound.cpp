/*
 * Runs work on a fresh thread that first clears the two permission-override capabilities from its
 * own effective set, and offers open-based probes of what the current thread may do.
 */
#include "support/permission_bound.h"

#include <fcntl.h>
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

namespace wendle_test {
namespace {

// Drops the two capabilities from the calling thread's effective set (the
// raw system calls act on the calling thread alone).
std::string drop_permission_override() {
  // Pid 0 in the header means the calling thread.
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
  if (syscall(SYS_capget, &header, data) != 0) return std::string("capget: ") + std::strerror(errno);
  for (int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH})
    data[CAP_TO_INDEX(cap)].effective &= ~CAP_TO_MASK(cap);
  if (syscall(SYS_capset, &header, data) != 0) return std::string("capset: ") + std::strerror(errno);
  return "";
}

}  // namespace

std::string run_bound_by_permissions(const std::function<void()>& work) {
  std::string reason;
  std::thread worker([&] {
    reason = drop_permission_override();
    if (reason.empty()) work();
  });
  // Joining before returning makes the worker's write to reason visible here.
  worker.join();
  return reason;
}

bool can_create_in(const std::filesystem::path& folder) {
  const std::filesystem::path probe = folder / ".probe";
  // O_EXCL makes this fail when .probe already exists, which reports false.
  int fd = ::open(probe.c_str(), O_CREAT | O_EXCL | O_WRONLY, 0600);
  if (fd < 0) return false;
  ::close(fd);
  ::unlink(probe.c_str());
  return true;
}

bool can_read(const std::filesystem::path& file) {
  int fd = ::open(file.c_str(), O_RDONLY);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

}  // namespace wendle_test
