// Every command that writes waits for another program's write to the file
// and then succeeds: while a second connection holds the write lock, once for
// 200 ms and again and again in short transactions for a few seconds, each
// writer of the command table (as support/command_writes.h records them) is
// sent and answers success. A wait that runs out, for the other program's
// write or for its read held through our commit, answers that another
// program is using the file, and nothing was changed. A writer that waits does
// so on the writers' lane, not on the window's thread: readings sent meanwhile
// answer first, and writers commit in the order sent.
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
#include <string_view>
#include <thread>
#include <vector>

#include "db/connection.h"
#include "db/sqlite.h"
#include "error/error.h"
#include "lib/bridge/command.h"
#include "support/app_fixture.h"
#include "support/command_writes.h"

namespace {

using portfolio_core::db::Connection;
using wendle_finance_lib::Json;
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

// The answers of requests sent through a dispatcher, in the order they came.
class AnswerLog {
 public:
  wendle_finance_lib::bridge::Responder as(std::string name) {
    return [this, name](wendle_test::Answer answer) {
      std::lock_guard<std::mutex> lock(mutex_);
      entries_.emplace_back(name, std::move(answer));
      arrived_.notify_all();
    };
  }
  std::vector<std::string> names() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::string> out;
    for (const auto& [name, answer] : entries_) out.push_back(name);
    return out;
  }
  // Waits (under a deadline) until `count` answers have come.
  bool wait_for(size_t count) {
    std::unique_lock<std::mutex> lock(mutex_);
    return arrived_.wait_for(lock, std::chrono::seconds(30), [&] { return entries_.size() >= count; });
  }
  wendle_test::Answer answer(const std::string& name) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& [n, answer] : entries_)
      if (n == name) return answer;
    return portfolio_core::fail(std::string("no answer"));
  }

 private:
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::vector<std::pair<std::string, wendle_test::Answer>> entries_;
};

// The number of statements prepared that begin with kCountedPrefix, on any
// connection: each try of create_sleeve prepares its INSERT once.
constexpr std::string_view kCountedPrefix = "INSERT INTO sleeves";
std::atomic<int> counted_statements{0};
void count_statement(std::string_view sql, sqlite3_stmt*) {
  if (sql.substr(0, kCountedPrefix.size()) == kCountedPrefix) ++counted_statements;
}

Json sleeve(const std::string& id) { return {{"sleeveId", id}, {"name", "Sleeve " + id}}; }

std::vector<std::string> sleeve_ids(wendle_test::AppFixture& app) {
  auto ids = app.portfolio([](Connection& c) {
    return c.query_all("SELECT sleeve_id FROM sleeves WHERE sleeve_id LIKE 'z61%' ORDER BY rowid",
                       [](const portfolio_core::db::Row& r) { return r.get<std::string>(0); });
  });
  return ids ? *ids : std::vector<std::string>{ids.error().text()};
}

// While another program holds the write lock, a writer sent from the
// window's thread leaves it free at once: the readings sent after it (one on
// that thread, one on the pool) answer while the lock is still held, before
// the writer, and do not see its change. Once the lock is let go, the writer
// succeeds.
TEST(WritesWait, AReadingSentBehindAWaitingWriterAnswersFirst) {
  wendle_test::AppFixture app;
  OtherProgram other(app.portfolio_path(), std::chrono::milliseconds(0), false);
  ASSERT_TRUE(other.holding());
  AnswerLog log;
  app.dispatcher().dispatch("create_sleeve", sleeve("z61"), log.as("writer"));
  EXPECT_EQ(log.names(), std::vector<std::string>{}) << "the writer answered before the lock was free";
  app.dispatcher().dispatch("get_sleeves", Json::object(), log.as("reading"));
  EXPECT_EQ(log.names(), std::vector<std::string>{"reading"});
  // A reading on the worker pool answers meanwhile too.
  app.dispatcher().dispatch("get_onboarding_state", Json::object(), log.as("task"));
  ASSERT_TRUE(log.wait_for(2));
  other.release();
  EXPECT_EQ(other.stop(), 1);
  ASSERT_TRUE(log.wait_for(3));
  EXPECT_EQ(log.names(), (std::vector<std::string>{"reading", "task", "writer"}));
  wendle_test::Answer reading = log.answer("reading"), writer = log.answer("writer");
  ASSERT_TRUE(reading) << reading.error();
  ASSERT_TRUE(writer) << writer.error();
  EXPECT_EQ(reading->dump().find("z61"), std::string::npos) << reading->dump();
  EXPECT_NE(writer->dump().find("z61"), std::string::npos) << writer->dump();
  EXPECT_EQ(sleeve_ids(app), std::vector<std::string>{"z61"});
}

// The first writer is sent while another program holds the lock and has been
// tried a few times; the second is sent only once the file is free, when it
// could be written at once, and still commits after the first.
TEST(WritesWait, WritersCommitInTheOrderSent) {
  wendle_test::AppFixture app;
  OtherProgram other(app.portfolio_path(), std::chrono::milliseconds(0), false);
  ASSERT_TRUE(other.holding());
  AnswerLog log;
  counted_statements = 0;
  portfolio_core::db::set_prepare_observer(count_statement);
  app.dispatcher().dispatch("create_sleeve", sleeve("z61a"), log.as("first"));
  // Eight tries: the pauses between them have grown past the time a try takes.
  const auto tried_by = std::chrono::steady_clock::now() + std::chrono::seconds(4);
  while (counted_statements.load() < 8 && std::chrono::steady_clock::now() < tried_by)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_GE(counted_statements.load(), 8);
  other.release();
  EXPECT_EQ(other.stop(), 1);
  app.dispatcher().dispatch("create_sleeve", sleeve("z61b"), log.as("second"));
  ASSERT_TRUE(log.wait_for(2));
  portfolio_core::db::set_prepare_observer(nullptr);
  EXPECT_EQ(log.names(), (std::vector<std::string>{"first", "second"}));
  EXPECT_TRUE(log.answer("first")) << log.answer("first").error();
  EXPECT_TRUE(log.answer("second")) << log.answer("second").error();
  EXPECT_EQ(sleeve_ids(app), (std::vector<std::string>{"z61a", "z61b"}));
}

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
