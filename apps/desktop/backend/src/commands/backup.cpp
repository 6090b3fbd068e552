#include "commands/backup.h"

#include <ctime>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "commands/database_path.h"
#include "db/backup_data.h"
#include "db/connection.h"
#include "db/partial_file.h"
#include "db/vacuum_copy.h"
#include "error/core_error.h"

namespace wendle_finance_lib::commands::backup {
namespace {

namespace fs = std::filesystem;
using error::AppResult;
using error::Error;
using portfolio_core::fail;
using portfolio_core::db::Connection;
using portfolio_core::error::FsError;

// The bytes of `raw` as UTF-8 text, every ill-formed sequence replaced by
// U+FFFD, so a path can always be shown in a reply.
std::string utf8_lossy(std::string_view raw) {
  static constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
  std::string out;
  out.reserve(raw.size());
  size_t i = 0;
  while (i < raw.size()) {
    auto byte = [&](size_t k) { return static_cast<unsigned char>(raw[k]); };
    unsigned char lead = byte(i);
    size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;  // bounds of the second byte
    if (lead < 0x80)
      length = 1;
    else if (lead >= 0xC2 && lead <= 0xDF)
      length = 2;
    else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      if (lead == 0xE0) low = 0xA0;
      if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      if (lead == 0xF0) low = 0x90;
      if (lead == 0xF4) high = 0x8F;
    }
    if (length == 0) {
      out += kReplacement;
      ++i;
      continue;
    }
    size_t good = 1;  // bytes of the sequence that are well-formed so far
    while (good < length && i + good < raw.size()) {
      unsigned char b = byte(i + good);
      unsigned char lo = good == 1 ? low : 0x80, hi = good == 1 ? high : 0xBF;
      if (b < lo || b > hi) break;
      ++good;
    }
    if (good == length)
      out.append(raw.substr(i, length));
    else
      out += kReplacement;
    i += good;
  }
  return out;
}

std::string path_text(const fs::path& path) { return utf8_lossy(path.native()); }

AppResult<fs::path> data_dir(const AppHandle& app) {
  if (app.data_dir.empty()) return fail(Error::app_dir("the application data directory is unknown"));
  return app.data_dir;
}

// Replaces the live database's whole content with the file's.
portfolio_core::db::DbResult<void> copy_into(Connection& live, const fs::path& file) {
  WENDLE_TRY_ASSIGN(auto source, Connection::open(file.native(), portfolio_core::db::kReadOnlyOpenFlags));
  return live.copy_from(source);
}

std::function<void()>& restore_opened_hook() {
  static std::function<void()> hook;
  return hook;
}

// "wendle_pre_restore_<stamp>.db" in `folder`; a name that is taken gets a
// numeric suffix, so an earlier safety copy is never overwritten.
fs::path free_safety_path(const fs::path& folder, const std::string& stamp) {
  fs::path candidate = folder / ("wendle_pre_restore_" + stamp + ".db");
  std::error_code ec;
  for (int n = 1; fs::exists(fs::symlink_status(candidate, ec)); ++n) {
    candidate = folder / ("wendle_pre_restore_" + stamp + "_" + std::to_string(n) + ".db");
  }
  return candidate;
}

}  // namespace

AppResult<std::string> backup_database(const AppHandle& app, db::ConnectionManager& conn,
                                       const std::optional<std::string>& backup_path) {
  fs::path folder;
  if (backup_path) {
    std::error_code ec;
    if (!fs::is_directory(fs::path(*backup_path), ec)) {
      return fail(Error::io("Directory does not exist: " + *backup_path));
    }
    folder = *backup_path;
  } else {
    WENDLE_TRY_ASSIGN(folder, data_dir(app));
  }

  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return fail(Error::io("Failed to create backup directory: " + FsError::from_code(ec).text()));
  db::remove_abandoned_partials(folder);

  const fs::path target = folder / ("wendle_backup_" + db::local_stamp() + ".db");
  WENDLE_TRY(
      conn.with_conn(portfolio_core::db::DataSource::Portfolio, false, [&](Connection& c) -> AppResult<void> {
        auto done = db::vacuum_copy(c, target);
        if (!done) return fail(Error::io("VACUUM INTO failed: " + done.error().text()));
        return {};
      }));
  return "Database backed up to: " + path_text(target);
}

AppResult<std::string> restore_database(const AppHandle& app, db::ConnectionManager& conn,
                                        const std::string& backup_file_path) {
  WENDLE_TRY(data_dir(app));
  const fs::path db_path = database_path(app);
  const fs::path chosen(backup_file_path);

  std::error_code ec;
  fs::file_status status = fs::status(chosen, ec);
  if (ec || !fs::exists(status)) return fail(Error::io("Backup file does not exist: " + backup_file_path));
  if (!fs::is_regular_file(status)) return fail(Error::io("Backup path is not a file: " + backup_file_path));
  if (fs::equivalent(chosen, db_path, ec)) {
    return fail(Error::io("Backup file is the current portfolio database: " + backup_file_path));
  }

  // Everything up to the swap works on private files, without the lock:
  // a refusal or a failure leaves the live database as it was.
  auto built = db::build_from_backup(chosen, db_path.parent_path(), restore_opened_hook());
  if (!built) {
    if (built.error().invalid)
      return fail(Error::io("Backup file is not a valid database: " + backup_file_path));
    return fail(Error::io("Failed to restore database: " + built.error().text));
  }

  // The live connection is kept; the built content is copied into it page
  // by page under its lock, so no other access sees a half-restored file and
  // the connection's cache cannot hold pages of the replaced content (the
  // copy also counts as a change of every table, so kept replies are read
  // again).
  return conn.with_write_conn(
      portfolio_core::db::DataSource::Portfolio, [&](Connection& live) -> AppResult<std::string> {
        const fs::path safety = free_safety_path(db_path.parent_path(), db::local_stamp());
        std::error_code exists_ec;
        const bool has_previous = fs::exists(db_path, exists_ec);
        if (has_previous) {
          auto copied = db::vacuum_copy(live, safety);
          if (!copied && error::lock_wait_ran_out(copied.error())) return fail(Error(copied.error()));
          if (!copied) return fail(Error::io("Failed to create safety backup: " + copied.error().text()));
        }
        // A database that an earlier restore left in WAL mode takes pages of
        // another size only once it is back in rollback mode, which also
        // removes its -wal and -shm files. The built database is in rollback
        // mode, and so is the live one after the copy.
        auto restored = live.execute_batch("PRAGMA journal_mode = DELETE;");
        if (restored) restored = live.copy_from(built->connection());
        if (!restored && error::lock_wait_ran_out(restored.error())) {
          // Another program kept the file locked (its write, or its read
          // through the copy's commit): the copy is rolled back whole, the
          // file holds what it held, and the safety copy of it goes.
          std::error_code removed;
          if (has_previous) fs::remove(safety, removed);
          return fail(Error(restored.error()));
        }
        if (!restored) {
          if (has_previous) (void)copy_into(live, safety);
          return fail(Error::io("Failed to restore database: " + restored.error().text()));
        }
        return "Database restored successfully. Previous database backed up to: " + path_text(safety);
      });
}

void set_restore_opened_hook(std::function<void()> hook) { restore_opened_hook() = std::move(hook); }

}  // namespace wendle_finance_lib::commands::backup
