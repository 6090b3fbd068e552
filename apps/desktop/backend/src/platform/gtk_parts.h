// Internal to the desktop shell: the state shared by its GTK parts.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <map>
#include <string>

#include "lib/bridge/json.h"
#include "lib/view_restarts.h"
#include "lib/web/asset_lookup.h"
#include "platform/shell.h"

namespace wendle_finance_lib::platform {

struct ShellState {
  const ShellConfig* config = nullptr;
  InvokeHandler invoke;
  SetupHook setup;
  bool dialog = false;
  bool shell_open = false;

  web::FileProvider files;
  GtkApplication* app = nullptr;
  GtkWindow* window = nullptr;
  WebKitWebView* view = nullptr;
  bool fullscreen = false;

  ViewRestarts restarts;                // ends of the view's web process
  GtkWidget* stopped_dialog = nullptr;  // the "view stopped" question, while shown

  // The page's open dialogs, each with the way it closes unanswered.
  std::map<unsigned, std::function<void()>> page_dialogs;
  unsigned last_page_dialog = 0;
};

// The shell's only instance; it lives as long as the process.
ShellState& shell_state();

// One reply still owed to the page. answer() may be called from any thread;
// the reply is handed to the page on the main loop.
class PageReply {
 public:
  PageReply(WebKitScriptMessageReply* reply, JSCContext* context);
  // {"ok":true,"reply":<value>} / {"ok":false,"error":"<text>"}
  static void ok(PageReply* r, const Json& value);
  static void error(PageReply* r, const std::string& text);

 private:
  static void deliver(PageReply* r, std::string envelope);
  WebKitScriptMessageReply* reply_;
  JSCContext* context_;
};

// web_view.cpp: the web view with its scheme, bridge, policies and downloads.
WebKitWebView* create_web_view(ShellState& s);
void load_start_page(ShellState& s);

// view_recovery.cpp: when the view's web process ends, closes the page's
// dialogs unanswered and reloads the start page, or asks the user when it
// keeps ending.
void watch_web_process(WebKitWebView* view);

// page_dialogs.cpp: the page's open dialogs (its alert and confirm boxes, its
// open dialogs), tracked from their opening to their answer with the way each
// closes without one. When the page ends, close_page_dialogs() closes them
// all so: a question whose page is gone is asked of nobody.
unsigned track_page_dialog(std::function<void()> close_unanswered);
void untrack_page_dialog(unsigned tracked);
void close_page_dialogs();

// script_dialogs.cpp: the page's alert and confirm boxes under `title`
// (which must outlive the view).
void title_script_dialogs(WebKitWebView* view, const std::string& title);

// native_ops.cpp: the page's native operations besides the commands.
void run_dialog_open(ShellState& s, const Json& options, PageReply* reply);
void run_shell_open(const Json& args, PageReply* reply);

// window_icon.cpp: the program's icon at every size it is compiled in at (a
// new list of new pixbufs), and at one of those sizes (none at another).
GList* make_window_icons();
GdkPixbuf* make_window_icon(int size);

}  // namespace wendle_finance_lib::platform
