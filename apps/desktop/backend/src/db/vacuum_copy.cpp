#include "db/vacuum_copy.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "error/core_error.h"

namespace wendle_finance_lib::db {
namespace {

namespace fs = std::filesystem;
using portfolio_core::fail;
using portfolio_core::db::DbError;
using portfolio_core::db::DbResult;

DbError system_error(int err) {
  return DbError::layer(portfolio_core::error::FsError::from_errno(err).text());
}

// The engine's refusal of an existing target, word for word.
DbError target_taken() { return DbError::layer("output file already exists"); }

bool name_taken(const fs::path& path) {
  struct stat info;
  return ::lstat(path.c_str(), &info) == 0;
}

DbResult<void> flush(const fs::path& path, int flags) {
  int fd = ::open(path.c_str(), flags | O_CLOEXEC);
  if (fd < 0) return fail(system_error(errno));
  int rc = ::fsync(fd);
  int err = errno;
  ::close(fd);
  if (rc != 0) return fail(system_error(err));
  return {};
}

// Gives `from` the name `to` unless `to` is taken.
DbResult<void> move_no_replace(const fs::path& from, const fs::path& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return {};
  if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
    return fail(errno == EEXIST ? target_taken() : system_error(errno));
  if (::link(from.c_str(), to.c_str()) != 0)
    return fail(errno == EEXIST ? target_taken() : system_error(errno));
  ::unlink(from.c_str());
  return {};
}

DbResult<void> write_partial(portfolio_core::db::Connection& conn, const fs::path& partial,
                             const fs::path& target) {
  WENDLE_TRY_ASSIGN(auto stmt, conn.prepare("VACUUM INTO ?1"));
  WENDLE_TRY(stmt.bind(1, partial.native()));
  WENDLE_TRY(stmt.run());
  WENDLE_TRY(flush(partial, O_RDONLY));
  WENDLE_TRY(move_no_replace(partial, target));
  // The new name is durable once the folder is; a folder that cannot be
  // flushed still holds the complete copy.
  (void)flush(target.parent_path().empty() ? fs::path(".") : target.parent_path(), O_RDONLY | O_DIRECTORY);
  return {};
}

}  // namespace

DbResult<void> vacuum_copy(portfolio_core::db::Connection& conn, const fs::path& target) {
  if (name_taken(target)) return fail(target_taken());
  fs::path partial = target;
  partial += ".partial";
  // Made here, empty, so that the file removed on failure is always ours.
  int fd = ::open(partial.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return fail(system_error(errno));
  ::close(fd);
  auto written = write_partial(conn, partial, target);
  if (!written) ::unlink(partial.c_str());
  return written;
}

}  // namespace wendle_finance_lib::db
