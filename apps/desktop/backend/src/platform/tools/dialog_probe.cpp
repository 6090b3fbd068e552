// wendle-dialog-probe: for the desktop tests, a window holding the desktop
// program's own web view (create_web_view) with its scheme, its bridge to the
// real command dispatcher over the real databases (prepared as at start-up,
// in the folders HOME and XDG_* name) and its recovery when the web process
// ends. Its page asks one question at every load:
//
//   wendle-dialog-probe confirm <question>   window.confirm(<question>)
//   wendle-dialog-probe open <title>         the open dialog (several CSV files)
//
// A yes (OK, or files chosen) is acted on through the bridge, as the page acts
// on its answers: `create_category` "Answered" writes to portfolio.db. Once the
// page has the answer the probe prints "answer: true" / "answer: false" (for
// confirm) or "answer: <JSON of the paths, or null>" (for open) on standard
// output and quits. A question whose page ends (its web process killed) gives
// "ended: <reason>" instead, and the reloaded page asks again.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "lib/app_config.h"
#include "lib/app_dirs.h"
#include "lib/bridge/dispatcher.h"
#include "lib/startup.h"
#include "platform/gtk_parts.h"

namespace {

namespace lib = wendle_finance_lib;
namespace platform = wendle_finance_lib::platform;
namespace app_config = wendle_finance_lib::app_config;

constexpr const char* kPage = "<!doctype html><title>probe</title><p>probe</p>";

constexpr const char* kConfirmScript = R"JS(
  const yes = window.confirm(question);
  if (yes) await window.__WENDLE_BRIDGE__.invoke('create_category', { name: 'Answered' });
  return String(yes);
)JS";

constexpr const char* kOpenScript = R"JS(
  const chosen = await window.__WENDLE_BRIDGE__.openDialog({
    title: question, multiple: true, filters: [{ name: 'CSV Files', extensions: ['csv'] }],
  });
  if (chosen !== null) await window.__WENDLE_BRIDGE__.invoke('create_category', { name: 'Answered' });
  return JSON.stringify(chosen);
)JS";

const char* g_script = nullptr;
lib::bridge::Dispatcher* g_dispatcher = nullptr;

void on_answer(GObject* object, GAsyncResult* result, gpointer) {
  GError* error = nullptr;
  JSCValue* value =
      webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(object), result, &error);
  if (value == nullptr) {
    // The page ended before it had its answer; the reloaded page asks again.
    std::printf("ended: %s\n", error != nullptr ? error->message : "unknown");
    if (error != nullptr) g_error_free(error);
    std::fflush(stdout);
    return;
  }
  char* text = jsc_value_to_string(value);
  std::printf("answer: %s\n", text);
  g_free(text);
  g_object_unref(value);
  std::fflush(stdout);
  gtk_main_quit();
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer question) {
  if (event != WEBKIT_LOAD_FINISHED) return;
  GVariantDict arguments;
  g_variant_dict_init(&arguments, nullptr);
  g_variant_dict_insert(&arguments, "question", "s", static_cast<const char*>(question));
  webkit_web_view_call_async_javascript_function(view, g_script, -1, g_variant_dict_end(&arguments), nullptr,
                                                 nullptr, nullptr, on_answer, nullptr);
}

// The databases and the dispatcher, as the program's setup hook makes them.
bool prepare_commands() {
  auto env = lib::app_dirs::process_env();
  auto data = lib::app_dirs::data_dir(env, app_config::kIdentifier);
  auto cache = lib::app_dirs::cache_dir(env, app_config::kIdentifier);
  auto exe = lib::app_dirs::executable_path();
  if (!data || !cache || !exe) {
    std::fprintf(stderr, "wendle-dialog-probe: no data, cache or program folder\n");
    return false;
  }
  auto* app = new lib::AppHandle{*data, *cache, lib::app_dirs::resource_dir(*exe), "http://127.0.0.1:9"};
  auto prepared = lib::prepare_data(*app);
  if (!prepared) {
    std::fprintf(stderr, "%s\n", lib::setup_failure_message(prepared.error()).c_str());
    return false;
  }
  g_dispatcher = new lib::bridge::Dispatcher(*prepared->release(), *app);
  return true;
}

bool invoke(std::string name, lib::Json args, std::function<void(lib::bridge::Answer)> respond) {
  if (lib::bridge::find_command(name) == nullptr) return false;
  g_dispatcher->dispatch(std::move(name), std::move(args), std::move(respond));
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const bool confirm = argc == 3 && std::strcmp(argv[1], "confirm") == 0;
  const bool open = argc == 3 && std::strcmp(argv[1], "open") == 0;
  if (!confirm && !open) {
    std::fprintf(stderr, "usage: wendle-dialog-probe confirm <question> | open <title>\n");
    return 2;
  }
  g_script = confirm ? kConfirmScript : kOpenScript;
  if (!gtk_init_check(nullptr, nullptr)) {
    std::fprintf(stderr, "wendle-dialog-probe: cannot open display\n");
    return 1;
  }
  if (!prepare_commands()) return 1;
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "dialog probe");
  gtk_window_set_default_size(GTK_WINDOW(window), 640, 480);
  static platform::ShellConfig config;
  config.product_name = app_config::kProductName;
  config.identifier = app_config::kIdentifier;
  config.window.start_page = "index.html";
  platform::ShellState& s = platform::shell_state();
  s.config = &config;
  s.window = GTK_WINDOW(window);
  s.invoke = invoke;
  s.dialog = true;
  s.files = [](const std::string& path) -> std::optional<std::string> {
    if (path == "/index.html") return std::string(kPage);
    return std::nullopt;
  };
  WebKitWebView* view = platform::create_web_view(s);
  s.view = view;
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), argv[2]);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  gtk_widget_show_all(window);
  platform::load_start_page(s);
  gtk_main();
  return 0;
}
