#include "db/vacuum_copy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "db/partial_file.h"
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

}  // namespace

DbResult<void> vacuum_copy(portfolio_core::db::Connection& conn, const fs::path& target) {
  // The engine's refusal of an existing target, word for word.
  if (name_taken(target)) return fail(DbError::layer("output file already exists"));
  fs::path partial_path = target;
  partial_path += ".partial";
  // Made here, empty and locked, so that the file removed on failure is
  // always ours and no clean-up takes it while it is written.
  WENDLE_TRY_ASSIGN(PartialFile partial, PartialFile::create(partial_path));
  WENDLE_TRY_ASSIGN(auto stmt, conn.prepare("VACUUM INTO ?1"));
  WENDLE_TRY(stmt.bind(1, partial.path().native()));
  WENDLE_TRY(stmt.run());
  WENDLE_TRY(flush(partial.path(), O_RDONLY));
  WENDLE_TRY(partial.rename_to(target));
  // The new name is durable once the folder is; a folder that cannot be
  // flushed still holds the complete copy.
  (void)flush(target.parent_path().empty() ? fs::path(".") : target.parent_path(), O_RDONLY | O_DIRECTORY);
  return {};
}

}  // namespace wendle_finance_lib::db
