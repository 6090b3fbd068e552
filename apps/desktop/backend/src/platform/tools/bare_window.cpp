// wendle-bare-window: the start-up benchmark's yardstick. A plain GTK window
// with one WebKitGTK web view showing the built page from a folder, nothing
// else: no databases, no bridge, no menu, no embedded files. Once the page's
// root element has content it prints one line "ready: <json>" on standard
// output and quits, so that the benchmark can set the desktop program's first
// painted page against what WebKit itself needs.
//
//   wendle-bare-window <web folder>
#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <string>

#include "lib/web/asset_lookup.h"

namespace {

using wendle_finance_lib::web::FileProvider;

// The scheme and host that every page address starts with. serve strips exactly this many
// characters to get the path it looks up.
constexpr const char* kOrigin = "wendle://localhost";

// The same wait as the desktop program's smoke line: until #root has content.
constexpr const char* kReadyScript = R"JS(
  const rendered = () => document.getElementById('root')?.childElementCount ?? 0;
  if (rendered() === 0) {
    await new Promise((resolve) => {
      const observer = new MutationObserver(() => {
        if (rendered() > 0) {
          observer.disconnect();
          resolve();
        }
      });
      observer.observe(document, { childList: true, subtree: true });
    });
  }
  return JSON.stringify({ title: document.title, rendered: rendered() });
)JS";

// main sets this from a function-local static before the first load, so it lives for the whole
// loop. serve dereferences it without a check, so no request may come before main assigns it.
FileProvider* g_files = nullptr;

void serve(WebKitURISchemeRequest* request, gpointer) {
  const std::string uri = webkit_uri_scheme_request_get_uri(request);
  const std::string target = uri.size() > std::char_traits<char>::length(kOrigin)
                                 ? uri.substr(std::char_traits<char>::length(kOrigin))
                                 : "/";
  auto asset = wendle_finance_lib::web::lookup_asset(target, *g_files);
  // A missing file ends the request with a not-found error instead of an empty body.
  if (!asset) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  // The body moves to the heap so the GBytes can point at its characters without a copy. The free
  // function deletes the string when the last reference to the bytes goes, which can be after
  // serve returns, because the memory stream holds its own reference.
  auto* body = new std::string(std::move(asset->body));
  GBytes* bytes = g_bytes_new_with_free_func(
      body->data(), body->size(), [](gpointer p) { delete static_cast<std::string*>(p); }, body);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, g_bytes_get_size(bytes));
  webkit_uri_scheme_response_set_content_type(response, asset->content_type.c_str());
  // The header set is attached only when the asset carries a policy; otherwise the response has
  // just its content type.
  if (asset->content_security_policy) {
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Security-Policy", asset->content_security_policy->c_str());
    webkit_uri_scheme_response_set_http_headers(response, headers);
  }
  webkit_uri_scheme_request_finish_with_response(request, response);
  // These unrefs drop only this function's references, after the request has been finished with
  // the response.
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

// Prints exactly one "ready:" line whether the script returned a value or failed, then quits the
// main loop, so main returns 0.
void on_ready(GObject* object, GAsyncResult* result, gpointer) {
  GError* error = nullptr;
  JSCValue* value =
      webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(object), result, &error);
  if (value == nullptr) {
    std::printf("ready: {\"error\":\"%s\"}\n", error != nullptr ? error->message : "unknown");
    if (error != nullptr) g_error_free(error);
  } else {
    char* text = jsc_value_to_string(value);
    std::printf("ready: %s\n", text);
    g_free(text);
    g_object_unref(value);
  }
  std::fflush(stdout);
  gtk_main_quit();
}

// Only a finished load starts the wait. The first answer quits, so later loads never print.
void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
  if (event != WEBKIT_LOAD_FINISHED) return;
  webkit_web_view_call_async_javascript_function(view, kReadyScript, -1, nullptr, nullptr, nullptr, nullptr,
                                                 on_ready, nullptr);
}

}  // namespace

// Exit statuses: 2 for a wrong argument count, 1 when no display opens, 0 once the main loop
// quits.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: wendle-bare-window <web folder>\n");
    return 2;
  }
  if (!gtk_init_check(nullptr, nullptr)) {
    std::fprintf(stderr, "wendle-bare-window: cannot open display\n");
    return 1;
  }
  // static so that the provider outlives every request the loop serves and g_files stays valid.
  static FileProvider files = wendle_finance_lib::web::folder_provider(argv[1]);
  g_files = &files;

  // An ephemeral data manager keeps no page storage or cache on disk, so every run starts cold.
  WebKitWebsiteDataManager* data = webkit_website_data_manager_new_ephemeral();
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(data);
  g_object_unref(data);
  // The scheme is registered as secure, as the desktop program's own view registers it.
  webkit_web_context_register_uri_scheme(context, "wendle", serve, nullptr, nullptr);
  webkit_security_manager_register_uri_scheme_as_secure(webkit_web_context_get_security_manager(context),
                                                        "wendle");

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1280, 1024);
  auto* view = WEBKIT_WEB_VIEW(webkit_web_view_new_with_context(context));
  // The view keeps its own reference to the context, so this one can be dropped.
  g_object_unref(context);
  // Drawn as the desktop program draws: without GL.
  webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(view),
                                                   WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), nullptr);
  // Closing the window also quits the loop, and main then returns 0 without a ready line.
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  gtk_widget_show_all(window);
  // This first request reaches serve with the target "/index.html".
  webkit_web_view_load_uri(view, (std::string(kOrigin) + "/index.html").c_str());
  gtk_main();
  return 0;
}
