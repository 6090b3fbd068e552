// Names that are not regular files, for the tests of the CSV readers, and a
// way to call a reader on them so that a reader that blocks or reads without
// bound fails its test instead of freezing the test program or filling the
// machine's memory.
#pragma once

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <string>
#include <vector>

namespace wendle_test {

enum class Hostile { Fifo, LinkToDevZero, Directory, Socket };

// "a FIFO", "a link to /dev/zero", ...
const char* describe(Hostile kind);

// Makes a thing of that kind at `path` (parent directories included).
void make_hostile(Hostile kind, const std::filesystem::path& path);

// While it lives, the process's address space is capped at its present size
// plus `extra` bytes: memory taken without bound then fails with
// std::bad_alloc instead of filling the machine.
class MemoryCap {
 public:
  explicit MemoryCap(std::size_t extra = std::size_t{2} << 30);
  ~MemoryCap();
  MemoryCap(const MemoryCap&) = delete;
  MemoryCap& operator=(const MemoryCap&) = delete;

 private:
  rlimit saved_{};
  bool set_ = false;
};

// A regular file whose reading fails once it is open: reading the loopback
// interface's link speed fails with EINVAL ("Invalid argument (os error
// 22)") on Linux.
inline constexpr const char* kFailingRead = "/sys/class/net/lo/speed";

// True when reading kFailingRead fails here, as the tests that use it need.
bool failing_read_available();

// Opens the FIFO at `path` for writing and closes it at once, which lets an
// open() for reading that is blocked on it return. Nothing happens for a path
// that is not a FIFO or that no reader holds.
void release_fifo(const std::filesystem::path& path);

// Runs `work` on a thread of its own under a MemoryCap and waits for it up to
// `deadline`. When it is not done by then, the test fails and `path` is
// released (release_fifo) so that the thread can end; the result is returned
// once the thread has ended.
template <typename Work>
auto finish_within(Work work, const std::filesystem::path& path,
                   std::chrono::seconds deadline = std::chrono::seconds(30)) {
  MemoryCap cap;
  auto done = std::async(std::launch::async, std::move(work));
  if (done.wait_for(deadline) != std::future_status::ready) {
    ADD_FAILURE() << "no answer within " << deadline.count() << " s for " << path;
    while (done.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready) release_fifo(path);
  }
  return done.get();
}

}  // namespace wendle_test
