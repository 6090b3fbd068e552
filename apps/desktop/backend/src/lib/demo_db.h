// The per-version copy of the shipped demo database. The shipped file
// <resource dir>/resources/demo.db is copied once per product version to
// <cache dir>/demo-<version>.db (through demo-<version>.tmp, renamed into
// place, so a partial copy is never seen) and then reused at every start.
// WENDLE_FORCE_DEMO_EXTRACT set to exactly "1" forces a fresh copy. Copies of
// other versions are left alone. Runs once at start-up, before any
// connection to the copy exists.
#pragma once

#include <filesystem>

#include "error/error.h"
#include "lib/bridge/app_handle.h"

namespace wendle_finance_lib {

inline constexpr const char* kProductVersion = WENDLE_VERSION;

// Returns the path of the copy. Failures: Error::IoError (cache directory,
// copy, rename), Error::AppDir (no resource directory, no shipped file:
// "Bundled demo.db not found at <path>").
error::AppResult<std::filesystem::path> extract_demo_db(const AppHandle& app,
                                                        const std::filesystem::path& cache_dir);

}  // namespace wendle_finance_lib
