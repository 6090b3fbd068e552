// Where the desktop program keeps its files, found from the environment and
// the executable's own location:
//   data      $XDG_DATA_HOME/<identifier>   (default ~/.local/share/<identifier>)
//   cache     $XDG_CACHE_HOME/<identifier>  (default ~/.cache/<identifier>)
//   resources the executable's folder when it holds resources/demo.db, else
//             <exe dir>/../share/wendle-finance when that holds it (an
//             installed program), else the executable's folder.
// An XDG variable that is empty or not an absolute path is ignored.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "lib/bridge/app_handle.h"
#include "util/result.h"

namespace wendle_finance_lib::app_dirs {

// Reads one environment variable; none when unset.
using Env = std::function<std::optional<std::string>(const char* name)>;

// The process environment.
Env process_env();

// The error texts name what is missing, e.g. "no home directory (HOME is not set)".
portfolio_core::Result<std::filesystem::path, std::string> data_dir(const Env& env,
                                                                    std::string_view identifier);
portfolio_core::Result<std::filesystem::path, std::string> cache_dir(const Env& env,
                                                                     std::string_view identifier);
std::filesystem::path resource_dir(const std::filesystem::path& executable);

// The running program's path (from /proc/self/exe).
portfolio_core::Result<std::filesystem::path, std::string> executable_path();

}  // namespace wendle_finance_lib::app_dirs
