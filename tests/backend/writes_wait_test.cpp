// Every command that writes waits for another program's write to the file
// and then succeeds: while a second connection holds the write lock, once for
// 200 ms and again and again in short transactions for a few seconds, each
// writer of the command table (as support/command_writes.h records them) is
// sent and answers success. A wait that runs out, for the other program's
// write or for its read held through our commit, answers that another
// program is using the file, and nothing was changed.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "db/connection.h"
#include "error/error.h"
#include "lib/bridge/command.h"
#include "support/command_writes.h"

namespace {

using portfolio_core::db::Connection;
using wendle_test::SampleApp;

// What the other program holds: the write lock, or a read lock (a read
// transaction that a commit of ours must wait for).
enum class Holds { kWriteLock, kReadLock };

// Another program using the file on a thread of its own: transactions of
// BEGIN IMMEDIATE, one write and COMMIT (or, holding a read lock, BEGIN, one
// read and COMMIT), each holding its lock for `hold` (a hold of 0: until
// released), or, when `repeat`, for 1 to `hold` ms at random with 1 to 20 ms
// between two, until stopped. Stopping waits for the last to commit.
class OtherProgram {
 public:
  OtherProgram(const std::filesystem::path& file, std::chrono::milliseconds hold, bool repeat,
               Holds holds = Holds::kWriteLock)
      : holds_(holds), thread_([this, file, hold, repeat] { run(file, hold, repeat); }) {}
  ~OtherProgram() { stop(); }

  // Waits (under a deadline) until the first transaction holds the lock.
  bool holding() {
    std::unique_lock<std::mutex> held(lock_);
    return changed_.wait_for(held, std::chrono::seconds(20), [&] { return held_ || failed_; }) && !failed_;
  }
  // Ends the writes; gives how many committed, or -1 if one failed.
  int stop() {
    release_.store(true);
    stopping_.store(true);
    if (thread_.joinable()) thread_.join();
    return failed_ ? -1 : committed_;
  }
  // Lets a transaction that holds the lock until released commit now.
  void release() { release_.store(true); }

 private:
  void run(const std::filesystem::path& file, std::chrono::milliseconds hold, bool repeat) {
    auto conn = portfolio_core::db::open_connection(file.string());
    std::mt19937 random(53);
    bool ok = bool(conn);
    for (int n = 0; ok && (n == 0 || (repeat && !stopping_.load())); ++n) {
      ok = holds_ == Holds::kReadLock
               ? bool(conn->execute_batch("BEGIN; SELECT count(*) FROM symbols;"))
               : bool(conn->execute_batch("BEGIN IMMEDIATE")) &&
                     bool(conn->execute(
                         "INSERT OR REPLACE INTO app_state (key, value) VALUES ('other.program', ?1)",
                         static_cast<int64_t>(n)));
      if (!ok) break;
      {
        std::lock_guard<std::mutex> held(lock_);
        held_ = true;
      }
      changed_.notify_all();
      const auto until = std::chrono::steady_clock::now() +
                         (repeat ? std::chrono::milliseconds(1 + random() % hold.count()) : hold);
      // Held for its time; a hold of zero lasts until released.
      while ((hold.count() == 0 ? !release_.load() : std::chrono::steady_clock::now() < until))
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      ok = bool(conn->execute_batch("COMMIT"));
      if (ok) ++committed_;
      // Between two writes, as between two runs of a command-line tool.
      if (repeat) std::this_thread::sleep_for(std::chrono::milliseconds(1 + random() % 20));
    }
    std::lock_guard<std::mutex> held(lock_);
    failed_ = !ok;
    changed_.notify_all();
  }

  std::mutex lock_;
  std::condition_variable changed_;
  bool held_ = false, failed_ = false;  // guarded by lock_
  int committed_ = 0;                   // the thread's until it is joined
  std::atomic<bool> stopping_{false}, release_{false};
  const Holds holds_;
  std::thread thread_;
};

// The writers of the table, as recorded, after a check of the recording on
// commands whose kind is known.
std::vector<std::string> recorded_writers() {
  const std::map<std::string, bool>& writes = wendle_test::record_command_writes();
  EXPECT_EQ(writes.size(), wendle_finance_lib::bridge::command_table().size());
  const std::pair<const char*, bool> known[] = {
      {"update_symbol_category", true}, {"rename_category", true},        {"create_snapshot", true},
      {"import_fidelity_csvs", true},   {"restore_database", true},       {"add_symbol_to_sleeve", true},
      {"get_sleeves", false},           {"list_categories", false},       {"get_sleeve_value_history", false},
      {"health_check", false},          {"export_portfolio_json", false},
  };
  for (const auto& [name, expected] : known) EXPECT_EQ(writes.at(name), expected) << name;
  std::vector<std::string> out;
  for (const auto& [name, w] : writes)
    if (w) out.push_back(name);
  return out;
}

// Each writer is sent while the other program holds the write lock for
// 200 ms; then again, in turn, while it writes in short transactions (1 to
// 40 ms each) for a few seconds.
TEST(WritesWait, EveryWriterWaitsForAnotherProgramsWrites) {
  const std::vector<std::string> names = recorded_writers();
  for (const std::string& name : names) {
    SCOPED_TRACE(name + ", a write held 200 ms");
    SampleApp sample;
    std::unique_ptr<OtherProgram> other;
    wendle_test::Answer answer = sample.send(name, [&] {
      other = std::make_unique<OtherProgram>(sample.app().portfolio_path(), std::chrono::milliseconds(200),
                                             false);
      ASSERT_TRUE(other->holding());
    });
    EXPECT_TRUE(answer) << answer.error();
    EXPECT_EQ(other->stop(), 1);
  }
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  size_t sent = 0;
  while (sent < names.size() || std::chrono::steady_clock::now() < until) {
    const std::string& name = names[sent++ % names.size()];
    SCOPED_TRACE(name + ", short writes in a loop");
    SampleApp sample;
    OtherProgram other(sample.app().portfolio_path(), std::chrono::milliseconds(40), true);
    wendle_test::Answer answer = sample.send(name, [&] { ASSERT_TRUE(other.holding()); });
    EXPECT_TRUE(answer) << answer.error();
    EXPECT_GE(other.stop(), 1);
  }
}

// A lock held past the 5 s wait, the other program's write lock or its read
// lock through our commit: a reclassifying write and a restore answer the
// sentence, and the file holds what it held (the restore's backup holds the
// category as it was before the change below), with no safety copy left.
TEST(WritesWait, AWaitThatRunsOutChangesNothingAndSaysSo) {
  struct Case {
    const char* command;
    Holds holds;
  };
  const Case cases[] = {
      {"update_symbol_category", Holds::kWriteLock},
      {"update_symbol_category", Holds::kReadLock},
      {"restore_database", Holds::kWriteLock},
      {"restore_database", Holds::kReadLock},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.command) +
                 (c.holds == Holds::kReadLock ? ", a read lock" : ", the write lock"));
    SampleApp sample;
    auto state = [&] {
      auto r = sample.app().portfolio([](Connection& c) {
        return c.query_row(
            "SELECT (SELECT group_concat(symbol || IFNULL(category, '-')) FROM symbols) || '|' || "
            "(SELECT group_concat(snapshot_id || ':' || ballast_value) FROM portfolio_snapshots)",
            [](const portfolio_core::db::Row& row) { return row.get<std::string>(0); });
      });
      return r ? *r : r.error().text();
    };
    auto safety_copies = [&] {
      int n = 0;
      for (const auto& entry :
           std::filesystem::directory_iterator(sample.app().portfolio_path().parent_path()))
        n += entry.path().filename().string().rfind("wendle_pre_restore_", 0) == 0;
      return n;
    };
    std::string before;
    std::unique_ptr<OtherProgram> other;
    wendle_test::Answer answer = sample.send(c.command, [&] {
      // After the restore's backup was made: a category the backup does not hold.
      sample.app().reply("update_symbol_category", {{"symbol", "AAA"}, {"newCategory", "Moved Aside"}});
      before = state();
      other = std::make_unique<OtherProgram>(sample.app().portfolio_path(), std::chrono::milliseconds(0),
                                             false, c.holds);
      ASSERT_TRUE(other->holding());
    });
    other->release();
    EXPECT_EQ(other->stop(), 1);
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error(), "Another program is using the portfolio file; nothing was changed. Try again.");
    EXPECT_NE(before.find("AAAMoved Aside"), std::string::npos) << before;
    EXPECT_EQ(state(), before);
    EXPECT_EQ(safety_copies(), 0);
  }
}

}  // namespace
