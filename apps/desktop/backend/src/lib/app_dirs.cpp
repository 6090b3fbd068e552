/*
 * Resolves the program's data, cache and resource folders from an injected environment reader and
 * the executable's path, so a test can pass its own Env. data_dir and cache_dir share base_dir,
 * which prefers the XDG variable and otherwise falls back under HOME; resource_dir probes
 * candidate folders for the demo database.
 */
#include "lib/app_dirs.h"

#include <cstdlib>
#include <cstring>

namespace wendle_finance_lib::app_dirs {
namespace {

namespace fs = std::filesystem;
using portfolio_core::fail;
using PathResult = portfolio_core::Result<fs::path, std::string>;

// $<xdg_var>, or $HOME/<fallback> when it is unset, empty or relative.
PathResult base_dir(const Env& env, const char* xdg_var, const char* fallback) {
  // A relative value is ignored: XDG_DATA_HOME=data falls back to $HOME/.local/share.
  if (auto xdg = env(xdg_var); xdg && !xdg->empty() && fs::path(*xdg).is_absolute()) return fs::path(*xdg);
  auto home = env("HOME");
  // Without HOME there is no fallback left, so the failure names both variables.
  if (!home || home->empty()) {
    return fail("no home directory (HOME is not set and " + std::string(xdg_var) +
                " is not an absolute path)");
  }
  return fs::path(*home) / fallback;
}

bool holds_demo(const fs::path& dir) {
  // The non-throwing exists returns false on an error, so a folder that cannot be checked counts
  // as lacking the demo.
  std::error_code ec;
  return fs::exists(dir / "resources" / "demo.db", ec);
}

}  // namespace

Env process_env() {
  return [](const char* name) -> std::optional<std::string> {
    const char* v = std::getenv(name);
    // A set but empty variable comes back as an empty string, which base_dir treats like an unset
    // one.
    if (v == nullptr) return std::nullopt;
    return std::string(v);
  };
}

PathResult data_dir(const Env& env, std::string_view identifier) {
  WENDLE_TRY_ASSIGN(fs::path base, base_dir(env, "XDG_DATA_HOME", ".local/share"));
  return base / identifier;
}

PathResult cache_dir(const Env& env, std::string_view identifier) {
  WENDLE_TRY_ASSIGN(fs::path base, base_dir(env, "XDG_CACHE_HOME", ".cache"));
  return base / identifier;
}

fs::path resource_dir(const fs::path& executable) {
  const fs::path exe_dir = executable.parent_path();
  if (holds_demo(exe_dir)) return exe_dir;
  // lexically_normal folds the '..' without touching the disk, e.g.
  // /usr/bin/../share/wendle-finance becomes /usr/share/wendle-finance.
  const fs::path installed = (exe_dir / ".." / "share" / "wendle-finance").lexically_normal();
  if (holds_demo(installed)) return installed;
  // Neither candidate holds the demo database: the executable's folder is returned anyway, with no
  // error.
  return exe_dir;
}

PathResult executable_path() {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return fail("cannot find the program's own path: " + ec.message());
  return exe;
}

}  // namespace wendle_finance_lib::app_dirs
