// wendle-harness: the command bridge without a window, for tests. It runs the
// same start-up data steps and the same Dispatcher as the desktop program and
// swaps only the transport. Test support only; never installed.
//
//   wendle-harness --data-dir D --cache-dir C --resource-dir R
//                  [--chart-base-url URL] (--stdio | --http [--port P] [--web-dir DIR])
//
// R/resources/demo.db is the shipped demo database. --stdio reads one JSON
// request per line and writes one answer line per request (see
// harness/stdio_loop.h); it exits 0 at the end of input once every task has
// answered. --http serves the web folder and the commands over loopback HTTP
// (see harness/http_server.h) until the process is ended; its first output
// line is "http://127.0.0.1:<port>/ token=<token>".
//
// A start-up failure prints the desktop program's message on stderr and
// exits 101; a wrong command line exits 2.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>

#include "bin/harness/http_server.h"
#include "bin/harness/stdio_loop.h"
#include "lib/bridge/dispatcher.h"
#include "lib/startup.h"

namespace {

namespace fs = std::filesystem;

struct Options {
  std::string data_dir, cache_dir, resource_dir;
  std::string chart_base_url = WENDLE_CHART_BASE_URL;
  std::string web_dir;
  int port = 0;
  bool stdio = false;
  bool http = false;
};

int usage(const char* problem) {
  std::fprintf(stderr,
               "wendle-harness: %s\n"
               "usage: wendle-harness --data-dir D --cache-dir C --resource-dir R [--chart-base-url URL]\n"
               "                      (--stdio | --http [--port P] [--web-dir DIR])\n",
               problem);
  return 2;
}

// The web user interface's build output: apps/desktop/dist of the source tree
// the executable was built from, looked for above the executable first.
std::string default_web_dir() {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (!ec) {
    for (fs::path dir = exe.parent_path(); !dir.empty() && dir != dir.root_path(); dir = dir.parent_path()) {
      fs::path candidate = dir / "apps" / "desktop" / "dist";
      if (fs::is_directory(candidate, ec)) return candidate.string();
    }
  }
#ifdef WENDLE_SOURCE_DIR
  return std::string(WENDLE_SOURCE_DIR) + "/apps/desktop/dist";
#else
  return "apps/desktop/dist";
#endif
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    auto value = [&](std::string& into) {
      if (i + 1 >= argc) return false;
      into = argv[++i];
      return true;
    };
    std::string port;
    bool ok = true;
    if (arg == "--data-dir")
      ok = value(o.data_dir);
    else if (arg == "--cache-dir")
      ok = value(o.cache_dir);
    else if (arg == "--resource-dir")
      ok = value(o.resource_dir);
    else if (arg == "--chart-base-url")
      ok = value(o.chart_base_url);
    else if (arg == "--web-dir")
      ok = value(o.web_dir);
    else if (arg == "--port") {
      ok = value(port);
      if (ok) {
        char* end = nullptr;
        long p = std::strtol(port.c_str(), &end, 10);
        if (port.empty() || *end != '\0' || p < 0 || p > 65535) return usage("--port needs a number 0-65535");
        o.port = static_cast<int>(p);
      }
    } else if (arg == "--stdio")
      o.stdio = true;
    else if (arg == "--http")
      o.http = true;
    else
      return usage(("unknown option " + arg).c_str());
    if (!ok) return usage(("missing value for " + arg).c_str());
  }
  if (o.data_dir.empty() || o.cache_dir.empty() || o.resource_dir.empty()) {
    return usage("--data-dir, --cache-dir and --resource-dir are required");
  }
  if (o.stdio == o.http) return usage("choose one of --stdio and --http");

  wendle_finance_lib::AppHandle app;
  app.data_dir = o.data_dir;
  app.cache_dir = o.cache_dir;
  app.resource_dir = o.resource_dir;
  app.chart_base_url = o.chart_base_url;
  while (!app.chart_base_url.empty() && app.chart_base_url.back() == '/') app.chart_base_url.pop_back();

  auto prepared = wendle_finance_lib::prepare_data(app);
  if (!prepared) {
    std::fprintf(stderr, "%s\n", wendle_finance_lib::setup_failure_message(prepared.error()).c_str());
    return wendle_finance_lib::kStartupFailureExitCode;
  }
  auto conn = std::move(*prepared);
  wendle_finance_lib::bridge::Dispatcher dispatcher(*conn, app);

  if (o.stdio) {
    std::ios::sync_with_stdio(false);
    wendle_harness::run_stdio(dispatcher, std::cin, std::cout);
    return 0;
  }
  wendle_harness::HttpOptions http;
  http.port = o.port;
  http.web_dir = o.web_dir.empty() ? default_web_dir() : o.web_dir;
  http.token = wendle_harness::random_token();
  int rc = wendle_harness::run_http(dispatcher, http);
  std::fflush(stdout);
  _exit(rc);
}
