// backup_database and restore_database on real files, seen through the live
// portfolio connection.
#include "commands/backup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>

#include "db/connection.h"
#include "support/app_fixture.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using portfolio_core::db::Connection;
using portfolio_core::db::DataSource;
using wendle_finance_lib::AppHandle;
using wendle_finance_lib::db::ConnectionManager;
using wendle_finance_lib::error::AppResult;
namespace backup = wendle_finance_lib::commands::backup;

class Store {
 public:
  Store() {
    app_.data_dir = dir_ / "data";
    wendle_test::write_database(dir_ / "demo.db");
    wendle_test::write_database(app_.data_dir / "portfolio.db");
    auto made =
        ConnectionManager::create((dir_ / "demo.db").string(), (app_.data_dir / "portfolio.db").string());
    EXPECT_TRUE(made);
    manager_ = std::move(*made);
  }

  const AppHandle& app() const { return app_; }
  ConnectionManager& manager() { return *manager_; }
  const wendle_test::TempDir& dir() const { return dir_; }

  void add_sleeve(const std::string& name) {
    auto r = manager_->with_write_conn(std::nullopt, [&](Connection& c) -> AppResult<void> {
      WENDLE_TRY(c.execute("INSERT INTO sleeves (sleeve_id, name) VALUES (?1, ?1)", name));
      return {};
    });
    ASSERT_TRUE(r) << r.error().display();
  }
  // The sleeve names as the live connection sees them.
  std::string sleeves() {
    auto r = manager_->with_read_conn(std::nullopt, [](Connection& c) -> AppResult<std::string> {
      WENDLE_TRY_ASSIGN(auto names,
                        c.query_row("SELECT coalesce(group_concat(name), '') FROM "
                                    "(SELECT name FROM sleeves ORDER BY name)",
                                    [](const portfolio_core::db::Row& r) { return r.get<std::string>(0); }));
      return names;
    });
    return r ? *r : std::string("<").append(r.error().display()).append(">");
  }
  std::vector<std::string> safety_copies() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(app_.data_dir)) {
      std::string name = entry.path().filename().string();
      if (name.rfind("wendle_pre_restore_", 0) == 0) names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
  }

 private:
  wendle_test::TempDir dir_;
  AppHandle app_;
  std::unique_ptr<ConnectionManager> manager_;
};

// The sleeve names stored in a database file.
std::string sleeves_in(const fs::path& file) {
  auto conn = Connection::open(file.string(), portfolio_core::db::kReadOnlyOpenFlags);
  if (!conn) return "<" + conn.error().text() + ">";
  auto r =
      conn->query_row("SELECT coalesce(group_concat(name), '') FROM (SELECT name FROM sleeves ORDER BY name)",
                      [](const portfolio_core::db::Row& row) { return row.get<std::string>(0); });
  return r ? *r : "<" + r.error().text() + ">";
}

// The path named at the end of a reply, after `prefix`.
fs::path named_path(const std::string& reply, const std::string& prefix) {
  EXPECT_EQ(reply.rfind(prefix, 0), 0u) << reply;
  return fs::path(reply.substr(std::min(prefix.size(), reply.size())));
}

TEST(BackupRestore, BackupThenTwoRestoresAreSeenByTheLiveConnection) {
  Store store;
  const std::string backed_up = "Database backed up to: ";
  const std::string restored = "Database restored successfully. Previous database backed up to: ";

  fs::create_directories(store.dir() / "it's");
  store.add_sleeve("A");
  auto first = backup::backup_database(store.app(), store.manager(), (store.dir() / "it's").string());
  ASSERT_TRUE(first) << first.error().display();
  fs::path first_file = named_path(*first, backed_up);
  EXPECT_EQ(first_file.parent_path(), store.dir() / "it's");
  EXPECT_TRUE(
      std::regex_match(first_file.filename().string(), std::regex(R"(wendle_backup_\d{8}_\d{6}\.db)")))
      << first_file;

  store.add_sleeve("B");
  auto second =
      backup::backup_database(store.app(), store.manager(), std::nullopt);  // into the data directory
  ASSERT_TRUE(second) << second.error().display();
  fs::path second_file = named_path(*second, backed_up);
  EXPECT_EQ(second_file.parent_path(), store.app().data_dir);
  EXPECT_EQ(sleeves_in(first_file), "A");
  EXPECT_EQ(sleeves_in(second_file), "A,B");

  store.add_sleeve("C");
  auto back_to_first = backup::restore_database(store.app(), store.manager(), first_file.string());
  ASSERT_TRUE(back_to_first) << back_to_first.error().display();
  fs::path safety = named_path(*back_to_first, restored);
  EXPECT_EQ(store.sleeves(), "A");
  EXPECT_EQ(sleeves_in(safety), "A,B,C");

  auto back_to_second = backup::restore_database(store.app(), store.manager(), second_file.string());
  ASSERT_TRUE(back_to_second) << back_to_second.error().display();
  EXPECT_EQ(store.sleeves(), "A,B");
  EXPECT_EQ(sleeves_in(store.app().data_dir / "portfolio.db"), "A,B");
  EXPECT_EQ(sleeves_in(named_path(*back_to_second, restored)), "A");
  EXPECT_EQ(store.safety_copies().size(), 2u);  // never overwritten, even within one second

  store.add_sleeve("D");  // the live connection still writes to the file
  EXPECT_EQ(sleeves_in(store.app().data_dir / "portfolio.db"), "A,B,D");
}

TEST(BackupRestore, RefusalsTouchNothing) {
  Store store;
  store.add_sleeve("A");
  const fs::path not_a_db =
      store.dir().write("notes.db", "not a database at all, just some padding text here");
  const fs::path empty = store.dir().write("empty.db", "");
  const fs::path live = store.app().data_dir / "portfolio.db";
  const std::string missing = (store.dir() / "missing.db").string();
  const std::string folder = store.dir().path().string();

  struct Case {
    const char* name;
    bool is_backup;
    std::optional<std::string> path;
    std::string error;
  } cases[] = {
      {"backup into a missing folder", true, missing, "io error: Directory does not exist: " + missing},
      {"backup into a file", true, not_a_db.string(),
       "io error: Directory does not exist: " + not_a_db.string()},
      {"restore of nothing", false, missing, "io error: Backup file does not exist: " + missing},
      {"restore of a folder", false, folder, "io error: Backup path is not a file: " + folder},
      {"restore of a non-database", false, not_a_db.string(),
       "io error: Backup file is not a valid database: " + not_a_db.string()},
      {"restore of an empty file", false, empty.string(),
       "io error: Backup file is not a valid database: " + empty.string()},
      {"restore onto itself", false, live.string(),
       "io error: Backup file is the current portfolio database: " + live.string()},
  };
  for (const Case& c : cases) {
    auto r = c.is_backup ? backup::backup_database(store.app(), store.manager(), c.path)
                         : backup::restore_database(store.app(), store.manager(), *c.path);
    ASSERT_FALSE(r) << c.name;
    EXPECT_EQ(r.error().display(), c.error) << c.name;
  }
  EXPECT_FALSE(fs::exists(missing));
  EXPECT_TRUE(store.safety_copies().empty());
  EXPECT_EQ(store.sleeves(), "A");
  EXPECT_EQ(sleeves_in(live), "A");
}

}  // namespace
