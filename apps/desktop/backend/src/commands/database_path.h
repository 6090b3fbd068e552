// The path of the portfolio database: the application data directory joined
// with "portfolio.db". Creates nothing and does not look at the file.
#pragma once

#include <filesystem>

#include "lib/bridge/app_handle.h"

namespace wendle_finance_lib::commands {

inline std::filesystem::path database_path(const AppHandle& app) { return app.data_dir / "portfolio.db"; }

}  // namespace wendle_finance_lib::commands
