// The dialogs the page has open: its alert and confirm boxes and its open
// dialogs. Each is registered with the way it closes without an answer, so
// that when the page ends (its web process ended) none of them stays over
// the reloaded page waiting for an answer nobody can receive.
#include <map>
#include <utility>

#include "platform/gtk_parts.h"

namespace wendle_finance_lib::platform {

unsigned track_page_dialog(std::function<void()> close_unanswered) {
  ShellState& s = shell_state();
  const unsigned id = ++s.last_page_dialog;
  s.page_dialogs.emplace(id, std::move(close_unanswered));
  return id;
}

void untrack_page_dialog(unsigned tracked) { shell_state().page_dialogs.erase(tracked); }

void close_page_dialogs() {
  // Taken out first: closing one never touches the list being walked.
  std::map<unsigned, std::function<void()>> open;
  open.swap(shell_state().page_dialogs);
  for (auto& [id, close] : open) close();
}

}  // namespace wendle_finance_lib::platform
