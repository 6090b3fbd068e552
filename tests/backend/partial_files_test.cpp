// Partial files that killed backups and restores left behind: removed at
// start in the data folder and before each backup in its folder, unless a
// running writer still holds them; every other file stays.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <functional>

#include "commands/backup.h"
#include "db/connection.h"
#include "db/partial_file.h"
#include "lib/startup.h"
#include "support/app_fixture.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using portfolio_core::db::Connection;
using wendle_finance_lib::AppHandle;
using wendle_test::TempDir;

std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

std::string sleeves_in(const fs::path& file) {
  auto conn = Connection::open(file.string(), portfolio_core::db::kReadOnlyOpenFlags);
  if (!conn) return "<" + conn.error().text() + ">";
  auto r = conn->query_row("SELECT coalesce(group_concat(name), '') FROM sleeves",
                           [](const portfolio_core::db::Row& row) { return row.get<std::string>(0); });
  return r ? *r : "<" + r.error().text() + ">";
}

// A writer that is still running: a child process holds the lock on `path`
// until the pipe it reads from is closed.
class OtherInstance {
 public:
  explicit OtherInstance(const fs::path& path) {
    int ready[2], hold[2];
    EXPECT_EQ(::pipe(ready), 0);
    EXPECT_EQ(::pipe(hold), 0);
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(ready[0]);
      ::close(hold[1]);
      int fd = ::open(path.c_str(), O_RDWR | O_CREAT, 0644);
      char ok = fd >= 0 && ::flock(fd, LOCK_EX) == 0 ? 'y' : 'n';
      (void)!::write(ready[1], &ok, 1);
      char byte;
      (void)!::read(hold[0], &byte, 1);  // returns once the parent closes its end
      ::_exit(0);
    }
    ::close(ready[1]);
    ::close(hold[0]);
    hold_ = hold[1];
    char ok = 'n';
    EXPECT_EQ(::read(ready[0], &ok, 1), 1);  // waits until the lock is held
    EXPECT_EQ(ok, 'y');
    ::close(ready[0]);
  }
  ~OtherInstance() {
    ::close(hold_);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }

 private:
  pid_t pid_ = -1;
  int hold_ = -1;
};

TEST(PartialFiles, AbandonedOnesGoAtStartAndBeforeABackupOthersStay) {
  struct Name {
    const char* name;
    bool removed;
  };
  const Name names[] = {
      {"wendle_backup_20240102_030405.db.partial", true},
      {"wendle_backup_20240102_030405.db.partial-journal", true},
      {"wendle_pre_restore_20240102_030405.db.partial", true},
      {"wendle_pre_restore_20240102_030405_3.db.partial-journal", true},  // alone
      {"wendle_restore_20240102_030405.db.partial", true},
      {"wendle_restore_20240102_030405_1.db.partial", true},
      {"wendle_restore_20240102_030405_1.db.partial-wal", true},
      // not ours, or not partial
      {"wendle_backup_20240102_030405.db", false},
      {"wendle_pre_restore_20240102_030405.db", false},
      {"wendle_backup_20240102_0304.db.partial", false},
      {"wendle_backup_20240102_030405_1.db.partial", false},
      {"my_wendle_backup_20240102_030405.db.partial", false},
      {"wendle_backup_20240102_030405.db.partial-journal.txt", false},
      {"notes.db.partial", false},
      {"notes.db.partial-journal", false},
  };
  // Held by a writer that is still running, with its journal.
  const char* const held = "wendle_backup_20240102_999999.db.partial";
  const char* const held_journal = "wendle_backup_20240102_999999.db.partial-journal";

  struct Place {
    const char* what;
    // Runs the step in `folder`; the data folder is `data`.
    std::function<void(const AppHandle&, const fs::path& folder)> step;
    bool in_data_folder;
  } places[] = {
      {"start",
       [](const AppHandle& app, const fs::path&) {
         auto started = wendle_finance_lib::prepare_data(app);
         ASSERT_TRUE(started) << wendle_finance_lib::setup_failure_message(started.error());
       },
       true},
      {"backup",
       [](const AppHandle& app, const fs::path& folder) {
         auto started = wendle_finance_lib::prepare_data(app);
         ASSERT_TRUE(started) << wendle_finance_lib::setup_failure_message(started.error());
         auto made = wendle_finance_lib::commands::backup::backup_database(app, **started, folder.string());
         ASSERT_TRUE(made) << made.error().display();
       },
       false},
  };
  for (const Place& place : places) {
    SCOPED_TRACE(place.what);
    TempDir dir;
    AppHandle app;
    app.data_dir = dir / "data";
    app.cache_dir = dir / "cache";
    app.resource_dir = dir / "res";
    wendle_test::write_database(dir / "res" / "resources" / "demo.db");
    wendle_test::write_database(app.data_dir / "portfolio.db", [](Connection& c) {
      ASSERT_TRUE(c.execute_batch("INSERT INTO sleeves (sleeve_id, name) VALUES ('s', 'kept')"));
    });
    const fs::path folder = place.in_data_folder ? app.data_dir : dir / "backups";
    for (const Name& n : names) dir.write(fs::relative(folder / n.name, dir.path()).string(), "leftover");
    fs::create_directories(folder / "wendle_backup_20240102_040506.db.partial");  // a folder: not a file
    dir.write(fs::relative(folder / held_journal, dir.path()).string(), "leftover");
    OtherInstance other(folder / held);

    place.step(app, folder);

    std::vector<std::string> left = names_in(folder);
    for (const Name& n : names)
      EXPECT_EQ(std::count(left.begin(), left.end(), n.name), n.removed ? 0 : 1) << n.name;
    for (const char* name : {held, held_journal, "wendle_backup_20240102_040506.db.partial"})
      EXPECT_EQ(std::count(left.begin(), left.end(), name), 1) << name;
    EXPECT_EQ(sleeves_in(app.data_dir / "portfolio.db"), "kept");
  }
}

// The lock is what keeps a partial file: once its writer is gone, the next
// clean-up takes it; a PartialFile removes its own file when it goes.
TEST(PartialFiles, AFileIsKeptExactlyWhileItsWriterRuns) {
  TempDir dir;
  const fs::path path = dir / "wendle_restore_20240102_030405.db.partial";
  {
    auto file = wendle_finance_lib::db::PartialFile::create(path);
    ASSERT_TRUE(file) << file.error().text();
    wendle_finance_lib::db::remove_abandoned_partials(dir.path());
    EXPECT_TRUE(fs::exists(path));
    auto again = wendle_finance_lib::db::PartialFile::create(path);
    EXPECT_FALSE(again);  // never over a name that is taken
  }
  EXPECT_FALSE(fs::exists(path));
  {
    OtherInstance other(path);
    wendle_finance_lib::db::remove_abandoned_partials(dir.path());
    EXPECT_TRUE(fs::exists(path));
  }
  wendle_finance_lib::db::remove_abandoned_partials(dir.path());
  EXPECT_FALSE(fs::exists(path));
}

}  // namespace
