// The page's alert and confirm boxes, titled with the product's name rather
// than WebKit's "JavaScript - <address>". They are answered asynchronously:
// the page waits for its answer, the main loop does not. A box whose page
// ends closes unanswered (a confirm then reads as Cancel to nobody).
#include <string>

#include "platform/gtk_parts.h"

namespace wendle_finance_lib::platform {
namespace {

struct OpenBox {
  WebKitScriptDialog* dialog;
  GtkWidget* box;
  unsigned tracked;
};

// The box is answered (or its page ended): WebKit hears the answer, the box goes.
void finish(OpenBox* open) {
  untrack_page_dialog(open->tracked);
  g_signal_handlers_disconnect_by_data(open->box, open);
  webkit_script_dialog_close(open->dialog);
  webkit_script_dialog_unref(open->dialog);
  gtk_widget_destroy(open->box);
  delete open;
}

void on_answer(GtkDialog*, int response, gpointer data) {
  auto* open = static_cast<OpenBox*>(data);
  if (webkit_script_dialog_get_dialog_type(open->dialog) == WEBKIT_SCRIPT_DIALOG_CONFIRM) {
    webkit_script_dialog_confirm_set_confirmed(open->dialog, response == GTK_RESPONSE_OK);
  }
  finish(open);
}

// Destroyed with its window (the program is ending): only forgotten.
void on_destroyed(GtkWidget*, gpointer data) {
  auto* open = static_cast<OpenBox*>(data);
  untrack_page_dialog(open->tracked);
  webkit_script_dialog_unref(open->dialog);
  delete open;
}

gboolean on_script_dialog(WebKitWebView* view, WebKitScriptDialog* dialog, gpointer title) {
  const WebKitScriptDialogType type = webkit_script_dialog_get_dialog_type(dialog);
  // Prompts and leave-page questions: WebKit's own dialog (the page asks neither).
  if (type != WEBKIT_SCRIPT_DIALOG_ALERT && type != WEBKIT_SCRIPT_DIALOG_CONFIRM) return FALSE;
  const bool confirm = type == WEBKIT_SCRIPT_DIALOG_CONFIRM;
  GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(view));
  GtkWidget* box = gtk_message_dialog_new(
      gtk_widget_is_toplevel(top) ? GTK_WINDOW(top) : nullptr,
      static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
      confirm ? GTK_MESSAGE_QUESTION : GTK_MESSAGE_INFO, confirm ? GTK_BUTTONS_OK_CANCEL : GTK_BUTTONS_OK,
      "%s", webkit_script_dialog_get_message(dialog));
  gtk_window_set_title(GTK_WINDOW(box), static_cast<const std::string*>(title)->c_str());
  gtk_dialog_set_default_response(GTK_DIALOG(box), GTK_RESPONSE_OK);
  auto* open = new OpenBox{webkit_script_dialog_ref(dialog), box, 0};
  open->tracked = track_page_dialog([open] { finish(open); });
  g_signal_connect(box, "response", G_CALLBACK(on_answer), open);
  g_signal_connect(box, "destroy", G_CALLBACK(on_destroyed), open);
  gtk_widget_show_all(box);
  gtk_window_present(GTK_WINDOW(box));
  return TRUE;
}

}  // namespace

void title_script_dialogs(WebKitWebView* view, const std::string& title) {
  g_signal_connect(view, "script-dialog", G_CALLBACK(on_script_dialog), const_cast<std::string*>(&title));
}

}  // namespace wendle_finance_lib::platform
