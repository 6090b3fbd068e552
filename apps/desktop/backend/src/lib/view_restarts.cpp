/*
 * Keeps the times of recent web-process ends, oldest first, and forms the logged line for each
 * end.
 */
#include "lib/view_restarts.h"

namespace wendle_finance_lib {

ViewRestarts::Next ViewRestarts::on_termination(Clock::time_point now) {
  while (!recent_.empty() && now - recent_.front() >= kSpan) recent_.pop_front();
  recent_.push_back(now);
  return static_cast<int>(recent_.size()) >= kLimit ? Next::ask : Next::reload;
}

std::string view_termination_line(std::string_view reason, ViewRestarts::Next next) {
  std::string line = "The view's web process ended (";
  line += reason;
  if (next == ViewRestarts::Next::reload) {
    line += "); loading the start page again.";
  } else {
    line += "), " + std::to_string(ViewRestarts::kLimit) + " times within " +
            std::to_string(ViewRestarts::kSpan.count()) + " s; asking whether to reload.";
  }
  return line;
}

}  // namespace wendle_finance_lib
