// The desktop shell: one window with a web view showing the embedded web user
// interface, the standard menu, the request bridge between the page and the
// command dispatcher, the open dialog and the link opener. Built on GTK 3 and
// WebKitGTK; this header is the only way into it and shows neither.
//
// When the view's web process ends on its own, the page's open dialogs (its
// alert and confirm boxes, its open dialogs) close without an answer, and the
// shell writes one line on standard error and loads the start page again; at
// the third end within a minute it asks instead, in a dialog with "Reload"
// and "Quit".
//
// Use: fill a Shell, then run() it. run() never returns: the process ends
// with status 0 when the window closes or Quit is chosen (in the menu or in
// that dialog), once the close hook has returned, and with 101 after a start-up failure (no display, a failed
// setup hook), with a message on standard error.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include "lib/bridge/command.h"
#include "lib/web/embedded_assets.h"

namespace wendle_finance_lib::platform {

struct WindowSpec {
  std::string label;
  std::string title;
  std::string start_page;  // within the application's scheme, e.g. "index.html"
  int width = 0, height = 0;
  int min_width = 0, min_height = 0;
};

struct ShellConfig {
  std::string product_name;
  std::string version;
  std::string identifier;   // names the per-user data and cache folders
  std::string description;  // for the About dialog
  WindowSpec window;
  const web::EmbeddedFile* files = nullptr;
  std::size_t file_count = 0;
};

// Answers one command request. True when `name` is a command (it then calls
// `respond` exactly once, from any thread); false when it is not (the shell
// then answers "Command <name> not found").
using InvokeHandler =
    std::function<bool(std::string name, Json args, std::function<void(bridge::Answer)> respond)>;

// Runs once on the main thread after the window exists and before the page's
// first request is served. An error text ends start-up (printed as it is,
// status 101).
using SetupHook = std::function<std::optional<std::string>()>;

class Shell {
 public:
  // Installed before anything else; the only handler of command requests.
  void set_invoke_handler(InvokeHandler handler) { invoke_ = std::move(handler); }
  // The open dialog for the page (files with name filters, or a folder).
  void enable_dialog_plugin() { dialog_ = true; }
  // "_blank" links with an allowed address open in the desktop's default handler.
  void enable_shell_open_plugin() { shell_open_ = true; }
  void set_setup_hook(SetupHook hook) { setup_ = std::move(hook); }
  // Runs once on the main thread after the window has closed, before the
  // process ends: what the application must end or finish first.
  void set_close_hook(std::function<void()> hook) { close_ = std::move(hook); }

  [[noreturn]] void run(const ShellConfig& config);

 private:
  InvokeHandler invoke_;
  SetupHook setup_;
  std::function<void()> close_;
  bool dialog_ = false;
  bool shell_open_ = false;
};

}  // namespace wendle_finance_lib::platform
