/*
 * Starts the desktop program: builds the compiled-in shell configuration on a thread with an 8 MiB
 * stack, checks the embedded file table, then runs the shell with hooks that connect it to the
 * command dispatcher. The setup hook, which the shell calls once its window exists, resolves the
 * program's directories, prepares the data and creates the dispatcher, keeping all three in
 * process-lifetime globals; invoke_handler forwards the page's commands to that dispatcher and
 * close_hook closes it once the window has gone. A failure before the event loop prints one line
 * and exits with the start-up failure code.
 */
#include "platform/run.h"

#include <pthread.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "lib/app_config.h"
#include "lib/app_dirs.h"
#include "lib/bridge/dispatcher.h"
#include "lib/startup.h"
#include "platform/embedded_files.h"
#include "platform/shell.h"

namespace wendle_finance_lib {
namespace {

// The stack size of build_config's thread; when the thread cannot be created with it, the program
// stops.
constexpr size_t kConfigThreadStack = 8 * 1024 * 1024;

// Set once by the setup hook, before the first request; never destroyed.
AppHandle* g_app = nullptr;
db::ConnectionManager* g_conn = nullptr;
bridge::Dispatcher* g_dispatcher = nullptr;

// _exit skips static destructors and atexit handlers, so stderr is flushed by hand first to keep
// the message.
[[noreturn]] void fatal(const std::string& message) {
  std::fprintf(stderr, "%s\n", message.c_str());
  std::fflush(stderr);
  _exit(kStartupFailureExitCode);
}

struct ConfigJob {
  platform::ShellConfig config;
  std::string problem;
};

// The compiled-in configuration, with a check that every embedded file is intact.
void* build_config(void* data) {
  auto* job = static_cast<ConfigJob*>(data);
  platform::ShellConfig& c = job->config;
  c.product_name = app_config::kProductName;
  c.version = app_config::kVersion;
  c.identifier = app_config::kIdentifier;
  c.description = app_config::kDescription;
  c.window.label = app_config::kWindowLabel;
  c.window.title = app_config::kWindowTitle;
  c.window.start_page = app_config::kStartPage;
  c.window.width = app_config::kWindowWidth;
  c.window.height = app_config::kWindowHeight;
  c.window.min_width = app_config::kWindowMinWidth;
  c.window.min_height = app_config::kWindowMinHeight;
  c.files = web::kEmbeddedFiles;
  c.file_count = web::kEmbeddedFileCount;
  // check_table gives an empty text for an intact table; any other text stops the start in
  // build_config_on_own_thread.
  job->problem = web::check_table(c.files, c.file_count);
  return nullptr;
}

platform::ShellConfig build_config_on_own_thread() {
  ConfigJob job;
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, kConfigThreadStack);
  pthread_t thread;
  if (int rc = pthread_create(&thread, &attr, build_config, &job); rc != 0) {
    fatal("unable to create thread with 8MiB stack: " + std::string(std::strerror(rc)));
  }
  pthread_attr_destroy(&attr);
  // Joined before job is read: job lives on this frame and the thread writes into it.
  pthread_join(thread, nullptr);
  if (!job.problem.empty()) fatal("creation of the compiled-in configuration failed: " + job.problem);
  return job.config;
}

// The directories of the running program; the first missing one is the error.
portfolio_core::Result<AppHandle, std::string> resolve_app_handle() {
  auto env = app_dirs::process_env();
  AppHandle app;
  WENDLE_TRY_ASSIGN(app.data_dir, app_dirs::data_dir(env, app_config::kIdentifier));
  WENDLE_TRY_ASSIGN(app.cache_dir, app_dirs::cache_dir(env, app_config::kIdentifier));
  WENDLE_TRY_ASSIGN(std::filesystem::path exe, app_dirs::executable_path());
  app.resource_dir = app_dirs::resource_dir(exe);
  app.chart_base_url = WENDLE_CHART_BASE_URL;
  while (!app.chart_base_url.empty() && app.chart_base_url.back() == '/') app.chart_base_url.pop_back();
  return app;
}

std::optional<std::string> setup_hook() {
  auto app = resolve_app_handle();
  // When prepare_data fails later, g_app stays set but g_dispatcher stays null, so invoke_handler
  // still refuses every command.
  if (!app) return setup_failure_message(SetupError(error::Error::app_dir(app.error())));
  g_app = new AppHandle(std::move(*app));
  auto prepared = prepare_data(*g_app);
  if (!prepared) return setup_failure_message(prepared.error());
  // Taken out of its owner and kept for the whole process, like g_app and g_dispatcher.
  g_conn = prepared->release();
  g_dispatcher = new bridge::Dispatcher(*g_conn, *g_app);
  return std::nullopt;
}

// The window has closed: chart requests in flight are abandoned and the
// writes already sent finish or give up within their limits.
void close_hook() {
  if (g_dispatcher != nullptr) g_dispatcher->close();
}

bool invoke_handler(std::string name, Json args, std::function<void(bridge::Answer)> respond) {
  // False before setup has created the dispatcher or for a command name it does not know.
  if (g_dispatcher == nullptr || bridge::find_command(name) == nullptr) return false;
  g_dispatcher->dispatch(std::move(name), std::move(args), std::move(respond));
  return true;
}

}  // namespace

void run() {
  platform::Shell shell;
  shell.set_invoke_handler(invoke_handler);
  shell.enable_dialog_plugin();
  shell.enable_shell_open_plugin();
  shell.set_setup_hook(setup_hook);
  shell.set_close_hook(close_hook);
  // Static because the shell keeps a pointer to the configuration in its state for the life of the
  // process.
  static const platform::ShellConfig config = build_config_on_own_thread();
  shell.run(config);
}

}  // namespace wendle_finance_lib
