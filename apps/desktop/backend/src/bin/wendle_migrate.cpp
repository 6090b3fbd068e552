// wendle-migrate <db-path>: brings an existing database file up to the
// current schema with the same opening code and migration steps that the
// desktop application runs at every start. Prints one line and exits with
//   0 on success, 1 on any failure, 2 when no path is given.
// It never creates a database: a path that leads to nothing is reported as
// not found before anything is opened.
#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "db/connection.h"
#include "db/migrations.h"

namespace {

// SQLite reads a name beginning with "file:" as a URI and would then open a
// different file than the one found on disk; a relative path is therefore
// handed over with an explicit "./" so it always names that file.
std::string sqlite_path(const std::string& path) {
  if (path.rfind("file:", 0) == 0) return "./" + path;
  return path;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fputs("usage: wendle-migrate <db-path>\n", stderr);
    return 2;
  }
  const std::string path = argv[1];  // further arguments are ignored

  struct stat info;
  if (::stat(path.c_str(), &info) != 0) {
    std::fprintf(stderr, "wendle-migrate: database not found: %s\n", path.c_str());
    return 1;
  }

  auto conn = portfolio_core::db::open_connection(sqlite_path(path));
  if (!conn) {
    std::fprintf(stderr, "wendle-migrate: failed to open %s: %s\n", path.c_str(),
                 conn.error().display().c_str());
    return 1;
  }

  auto migrated = wendle_finance_lib::db::migrations::run_migrations(*conn);
  conn->close();
  if (!migrated) {
    std::fprintf(stderr, "wendle-migrate: migration failed for %s: %s\n", path.c_str(),
                 migrated.error().display().c_str());
    return 1;
  }
  std::fprintf(stdout, "wendle-migrate: ok (%s)\n", path.c_str());
  return 0;
}
