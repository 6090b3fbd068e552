// wendle-dialog-probe: for the desktop tests, a window holding the desktop
// program's own web view (create_web_view) whose page asks one
// window.confirm(). It prints "answer: true" or "answer: false" on standard
// output once the question is answered, and quits.
//
//   wendle-dialog-probe <question>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <string>

#include "lib/app_config.h"
#include "platform/gtk_parts.h"

namespace {

namespace platform = wendle_finance_lib::platform;
namespace app_config = wendle_finance_lib::app_config;

void on_answer(GObject* object, GAsyncResult* result, gpointer) {
  GError* error = nullptr;
  JSCValue* value =
      webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(object), result, &error);
  if (value == nullptr) {
    std::printf("answer: error %s\n", error != nullptr ? error->message : "unknown");
    if (error != nullptr) g_error_free(error);
  } else {
    std::printf("answer: %s\n", jsc_value_to_boolean(value) ? "true" : "false");
    g_object_unref(value);
  }
  std::fflush(stdout);
  gtk_main_quit();
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer question) {
  if (event != WEBKIT_LOAD_FINISHED) return;
  GVariantDict arguments;
  g_variant_dict_init(&arguments, nullptr);
  g_variant_dict_insert(&arguments, "question", "s", static_cast<const char*>(question));
  webkit_web_view_call_async_javascript_function(view, "return window.confirm(question);", -1,
                                                 g_variant_dict_end(&arguments), nullptr, nullptr, nullptr,
                                                 on_answer, nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: wendle-dialog-probe <question>\n");
    return 2;
  }
  if (!gtk_init_check(nullptr, nullptr)) {
    std::fprintf(stderr, "wendle-dialog-probe: cannot open display\n");
    return 1;
  }
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "dialog probe");
  gtk_window_set_default_size(GTK_WINDOW(window), 640, 480);
  static platform::ShellConfig config;
  config.product_name = app_config::kProductName;
  config.identifier = app_config::kIdentifier;
  platform::ShellState& s = platform::shell_state();
  s.config = &config;
  s.window = GTK_WINDOW(window);
  WebKitWebView* view = platform::create_web_view(s);
  s.view = view;
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), argv[1]);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  gtk_widget_show_all(window);
  webkit_web_view_load_html(view, "<!doctype html><title>probe</title><p>probe</p>", "about:blank");
  gtk_main();
  return 0;
}
