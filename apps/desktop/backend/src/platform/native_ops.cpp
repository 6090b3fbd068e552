// The page's native operations besides the commands: the open dialog (which
// closes unanswered when its page ends) and handing a link to the desktop's
// default handler.
#include <string>
#include <vector>

#include "lib/shell_policy.h"
#include "platform/gtk_parts.h"

namespace wendle_finance_lib::platform {
namespace {

// True only when options is an object whose key holds the boolean true; a missing key, the string
// "true" or a non-object options all read as false.
bool flag(const Json& options, const char* key) {
  return options.is_object() && options.contains(key) && options[key].is_boolean() &&
         options[key].get<bool>();
}

// "csv" -> "*.[cC][sS][vV]": the dialog matches extensions in any letter case.
std::string extension_pattern(const std::string& ext) {
  // An empty or "*" extension matches every file name; otherwise each letter gets both cases and
  // the glob characters [ ] * ? are bracketed to match literally, e.g. "a*" gives "*.[aA][*]".
  if (ext == "*" || ext.empty()) return "*";
  std::string pattern = "*.";
  for (char c : ext) {
    const char lower = static_cast<char>(g_ascii_tolower(c));
    const char upper = static_cast<char>(g_ascii_toupper(c));
    if (lower != upper)
      pattern += std::string("[") + lower + upper + "]";
    else if (c == '[' || c == ']' || c == '*' || c == '?')
      pattern += std::string("[") + c + "]";
    else
      pattern += c;
  }
  return pattern;
}

void add_filters(GtkFileChooser* chooser, const Json& options) {
  // Without an object holding a "filters" array no filter is added, so the dialog shows every
  // file.
  if (!options.is_object() || !options.contains("filters") || !options["filters"].is_array()) return;
  for (const Json& f : options["filters"]) {
    // Entries lacking an "extensions" array are skipped; within one, non-string extensions add no
    // pattern.
    if (!f.is_object() || !f.contains("extensions") || !f["extensions"].is_array()) continue;
    GtkFileFilter* filter = gtk_file_filter_new();
    // A missing or non-string name gives the filter an empty label.
    const std::string name = f.contains("name") && f["name"].is_string() ? f["name"].get<std::string>() : "";
    gtk_file_filter_set_name(filter, name.c_str());
    for (const Json& ext : f["extensions"]) {
      if (ext.is_string())
        gtk_file_filter_add_pattern(filter, extension_pattern(ext.get<std::string>()).c_str());
    }
    gtk_file_chooser_add_filter(chooser, filter);  // takes the filter
  }
}

struct DialogRequest {
  GtkFileChooserNative* dialog;
  PageReply* reply;
  bool multiple;
  unsigned tracked;
};

// Both endings of a request, the user's response and close_unanswered, come here: the page gets
// its one answer, the dialog's reference from gtk_file_chooser_native_new is dropped and the
// request is freed, so nothing may touch it afterwards.
void finish(DialogRequest* request, const Json& answer) {
  PageReply::ok(request->reply, answer);
  g_object_unref(request->dialog);
  delete request;
}

void on_dialog_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  auto* request = static_cast<DialogRequest*>(data);
  // Untracked first, so close_page_dialogs can no longer call close_unanswered on a request this
  // handler is about to free.
  untrack_page_dialog(request->tracked);
  Json answer = nullptr;
  // Any response but accept (cancel, dialog closed) answers null.
  if (response == GTK_RESPONSE_ACCEPT) {
    GSList* names = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(dialog));
    std::vector<std::string> paths;
    for (GSList* n = names; n != nullptr; n = n->next) paths.emplace_back(static_cast<char*>(n->data));
    g_slist_free_full(names, g_free);
    // With multiple the answer is the list, possibly empty; otherwise the first path, or null when
    // none came back.
    if (request->multiple)
      answer = paths;
    else if (!paths.empty())
      answer = paths.front();
  }
  finish(request, answer);
}

// The page that asked has ended: the dialog goes, and its request is
// answered as a cancel, so the reply is released (no page reads it).
void close_unanswered(DialogRequest* request) {
  // Disconnected before hiding, so no response signal can later reach the request that finish
  // frees.
  g_signal_handlers_disconnect_by_data(request->dialog, request);
  gtk_native_dialog_hide(GTK_NATIVE_DIALOG(request->dialog));
  finish(request, nullptr);
}

}  // namespace

void run_dialog_open(ShellState& s, const Json& options, PageReply* reply) {
  const bool directory = flag(options, "directory");
  const bool multiple = flag(options, "multiple");
  std::string title = directory ? "Choose a Folder" : "Open";
  if (options.is_object() && options.contains("title") && options["title"].is_string()) {
    title = options["title"].get<std::string>();
  }
  GtkFileChooserNative* dialog = gtk_file_chooser_native_new(
      title.c_str(), s.window,
      directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN, "_Open", "_Cancel");
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_file_chooser_set_select_multiple(chooser, multiple);
  gtk_file_chooser_set_local_only(chooser, TRUE);
  if (!directory) add_filters(chooser, options);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
  // tracked is 0 only until track_page_dialog hands back the id on the next line.
  auto* request = new DialogRequest{dialog, reply, multiple, 0};
  request->tracked = track_page_dialog([request] { close_unanswered(request); });
  g_signal_connect(dialog, "response", G_CALLBACK(on_dialog_response), request);
  // Not blocking: the answer comes from the response handler.
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

void run_shell_open(const Json& args, PageReply* reply) {
  const std::string url = args.is_object() && args.contains("path") && args["path"].is_string()
                              ? args["path"].get<std::string>()
                              : "";
  // A missing or non-string path is checked as the empty string and its refusal reported to the
  // page.
  if (!shell_policy::link_may_open(url)) return PageReply::error(reply, "Not allowed to open " + url);
  GError* error = nullptr;
  // On failure GLib may leave error unset, hence the fallback text.
  if (!g_app_info_launch_default_for_uri(url.c_str(), nullptr, &error)) {
    std::string text = "Failed to open " + url + ": " + (error != nullptr ? error->message : "unknown error");
    if (error != nullptr) g_error_free(error);
    return PageReply::error(reply, text);
  }
  PageReply::ok(reply, nullptr);
}

}  // namespace wendle_finance_lib::platform
