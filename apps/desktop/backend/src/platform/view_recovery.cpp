// The view's web process: when it ends on its own (a crash in the graphics
// driver, the memory limit), the window would otherwise keep its last frame
// and ignore every click. The shell closes the ended page's dialogs without
// an answer, says why on standard error and loads the start page again; when
// that keeps happening it asks the user instead.
#include <cstdio>

#include "platform/gtk_parts.h"

namespace wendle_finance_lib::platform {
namespace {

constexpr const char* kStoppedText = "The view stopped unexpectedly. Your data is safe.";
enum Choice { kReload = 1, kQuit = 2 };

const char* reason_text(WebKitWebProcessTerminationReason reason) {
  switch (reason) {
    case WEBKIT_WEB_PROCESS_CRASHED:
      return "crashed";
    case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT:
      return "exceeded its memory limit";
    case WEBKIT_WEB_PROCESS_TERMINATED_BY_API:
      return "ended by the program";
  }
  return "unknown reason";
}

// Closing the dialog without a choice reloads too: an empty window helps nobody.
void on_choice(GtkDialog* dialog, int response, gpointer) {
  ShellState& s = shell_state();
  gtk_widget_destroy(GTK_WIDGET(dialog));
  s.stopped_dialog = nullptr;
  if (response == kQuit) {
    g_application_quit(G_APPLICATION(s.app));
    return;
  }
  s.restarts.restart_count();
  load_start_page(s);
}

void ask_user(ShellState& s) {
  if (s.stopped_dialog != nullptr) return;
  GtkWidget* dialog = gtk_message_dialog_new(
      s.window, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
      GTK_MESSAGE_WARNING, GTK_BUTTONS_NONE, "%s", kStoppedText);
  gtk_window_set_title(GTK_WINDOW(dialog), s.config->product_name.c_str());
  gtk_dialog_add_buttons(GTK_DIALOG(dialog), "_Reload", kReload, "_Quit", kQuit, nullptr);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), kReload);
  g_signal_connect(dialog, "response", G_CALLBACK(on_choice), nullptr);
  s.stopped_dialog = dialog;
  gtk_widget_show_all(dialog);
  gtk_window_present(GTK_WINDOW(dialog));
}

void on_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer) {
  ShellState& s = shell_state();
  // The ended page's questions go with it; the reloaded page asks its own.
  close_page_dialogs();
  const ViewRestarts::Next next = s.restarts.on_termination(ViewRestarts::Clock::now());
  std::fprintf(stderr, "%s\n", view_termination_line(reason_text(reason), next).c_str());
  std::fflush(stderr);
  if (next == ViewRestarts::Next::ask)
    ask_user(s);
  else
    load_start_page(s);
}

}  // namespace

void watch_web_process(WebKitWebView* view) {
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_terminated), nullptr);
}

}  // namespace wendle_finance_lib::platform
