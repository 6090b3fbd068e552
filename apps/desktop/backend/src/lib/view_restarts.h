// What the desktop shell does when the web view's process ends on its own (a
// crash in the graphics driver, the memory limit): it loads the start page
// again, so the window never keeps a frozen last frame. When the process has
// ended `kLimit` times within `kSpan`, reloading again would most likely only
// repeat the crash, so the user is asked instead (reload, or quit).
//
// Pure bookkeeping, no GTK: the shell feeds it the time of each end. Used on
// the main thread only.
#pragma once

#include <chrono>
#include <deque>
#include <string>
#include <string_view>

namespace wendle_finance_lib {

class ViewRestarts {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr int kLimit = 3;
  static constexpr std::chrono::seconds kSpan{60};

  enum class Next { reload, ask };

  // One end of the web process at `now`: `ask` when it is the kLimit-th
  // within kSpan (counting this one), `reload` otherwise.
  Next on_termination(Clock::time_point now);

  // The user chose to reload: earlier ends no longer count.
  void restart_count() { recent_.clear(); }

 private:
  std::deque<Clock::time_point> recent_;  // ends within the last kSpan, oldest first
};

// The line written on standard error for one end of the web process, e.g.
// "The view's web process ended (crashed); loading the start page again."
std::string view_termination_line(std::string_view reason, ViewRestarts::Next next);

}  // namespace wendle_finance_lib
