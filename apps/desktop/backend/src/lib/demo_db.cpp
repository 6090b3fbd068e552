#include "lib/demo_db.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace wendle_finance_lib {
namespace {

namespace fs = std::filesystem;
using error::AppResult;
using error::Error;

bool forced() {
  const char* value = std::getenv("WENDLE_FORCE_DEMO_EXTRACT");
  return value != nullptr && std::strcmp(value, "1") == 0;
}

// Something is at `path` (symbolic links followed; a dangling link is nothing).
bool exists_following_links(const fs::path& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

// Asks the system to put the copied data on disk; failures do not matter.
void flush_to_disk(const fs::path& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  (void)::fsync(fd);
  ::close(fd);
}

}  // namespace

AppResult<fs::path> extract_demo_db(const AppHandle& app, const fs::path& cache_dir) {
  std::error_code ec;
  fs::create_directories(cache_dir, ec);
  if (ec) return portfolio_core::fail(Error::io(ec));

  const std::string version = kProductVersion;
  const fs::path target = cache_dir / ("demo-" + version + ".db");
  if (!forced() && exists_following_links(target)) return target;

  if (app.resource_dir.empty()) return portfolio_core::fail(Error::app_dir("unknown path"));
  const fs::path shipped = app.resource_dir / "resources" / "demo.db";
  if (!exists_following_links(shipped)) {
    return portfolio_core::fail(Error::app_dir("Bundled demo.db not found at " + shipped.string()));
  }

  // A leftover temporary file may carry read-only permission bits from an
  // earlier copy; remove it instead of writing over it.
  const fs::path tmp = cache_dir / ("demo-" + version + ".tmp");
  fs::remove(tmp, ec);
  ec.clear();
  fs::copy_file(shipped, tmp, fs::copy_options::overwrite_existing, ec);
  if (ec) return portfolio_core::fail(Error::io(ec));
  flush_to_disk(tmp);
  fs::rename(tmp, target, ec);
  if (ec) return portfolio_core::fail(Error::io(ec));
  return target;
}

}  // namespace wendle_finance_lib
