// The dispatcher: exact-name lookup, sync and async answers, bodies that
// throw, and many requests at once, all answered exactly once.
#include "lib/bridge/dispatcher.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

#include "support/app_fixture.h"

namespace wendle_finance_lib::bridge {
namespace {

using portfolio_core::db::Connection;
using Text = bridge::Text;

// Returns its argument unchanged; the plain string converts to Decoded<std::string>.
Decoded<std::string> echo(std::string v) { return v; }

// Holds the portfolio lock for `ms` milliseconds, like a long import.
Answer hold_portfolio(Context& c, const Args& a) {
  // `call` decodes "ms" as an integer and passes it to the lambda. The lambda sleeps while it
  // holds the write connection, so any other command needing that connection waits meanwhile.
  return call(
      a,
      [&](int64_t ms) -> error::AppResult<int64_t> {
        return c.conn.with_write_conn(std::nullopt, [&](Connection&) -> error::AppResult<int64_t> {
          std::this_thread::sleep_for(std::chrono::milliseconds(ms));
          return ms;
        });
      },
      I64{"ms"});
}

// Commands that exist only in this test, one pair per mode for echoing and for throwing, so each
// behaviour can be compared between sync and async.
const Command kTestCommands[] = {
    {"test_echo_async", Mode::Async, Access::Writes,
     [](Context&, const Args& a) { return call(a, echo, Text{"value"}); }},
    {"test_echo_sync", Mode::Sync, Access::Writes,
     [](Context&, const Args& a) { return call(a, echo, Text{"value"}); }},
    {"test_hold_async", Mode::Async, Access::Writes, hold_portfolio},
    {"test_throw_async", Mode::Async, Access::Writes,
     [](Context&, const Args&) -> Answer { throw std::runtime_error("boom"); }},
    {"test_throw_sync", Mode::Sync, Access::Writes,
     [](Context&, const Args&) -> Answer { throw std::runtime_error("boom"); }},
};

// The test commands first, then the real table.
const Command* lookup(std::string_view name) {
  // The test names are checked first and do not collide with any real command, so every other name
  // falls through to the real table unchanged.
  for (const Command& c : kTestCommands) {
    if (c.name == name) return &c;
  }
  return find_command(name);
}

// Responders for async commands run on worker threads, so pushes are serialized by the mutex. A
// vector per id is kept rather than a single value, so an answer delivered twice shows up as size
// 2.
struct Recorder {
  std::mutex mutex;
  std::map<int, std::vector<Answer>> answers;
  Responder for_id(int id) {
    return [this, id](Answer a) {
      std::lock_guard<std::mutex> lock(mutex);
      answers[id].push_back(std::move(a));
    };
  }
};

class DispatcherTest : public ::testing::Test {
 protected:
  wendle_test::AppFixture app;
  // Members are built in declaration order, so `app` exists before the dispatcher takes its
  // connection and handle, and the dispatcher is destroyed first.
  Dispatcher dispatcher{app.conn(), app.app(), lookup, 4};
};

// The two sets list every command the real table must hold, each with its expected mode.
TEST(CommandTable, HoldsExactlyTheSurfaceWithItsModes) {
  // A writer whose writes are more than one transaction, each of which may
  // wait for another program's write, runs as a task, not on the window's
  // thread; so does the restore, whose build from the backup a try from the
  // start would repeat.
  const std::set<std::string_view> async = {"check_decision_splits",
                                            "complete_onboarding",
                                            "fetch_benchmark_data_cmd",
                                            "fetch_current_price",
                                            "get_onboarding_state",
                                            "import_fidelity_csvs",
                                            "import_transaction_csvs",
                                            "mark_export_done",
                                            "reconcile_onboarding_state",
                                            "refresh_decision_source_prices",
                                            "restore_database"};
  const std::set<std::string_view> sync = {"add_cashlike_inclusion",
                                           "add_manual_cash_flow",
                                           "add_symbol_to_sleeve",
                                           "backup_database",
                                           "confirm_allocation_decision",
                                           "create_category",
                                           "create_sleeve",
                                           "create_snapshot",
                                           "delete_account_alias",
                                           "delete_allocation_decision",
                                           "delete_cash_flow",
                                           "delete_category",
                                           "delete_sleeve",
                                           "dismiss_proposal",
                                           "enrich_portfolio_with_categories",
                                           "export_portfolio_json",
                                           "get_aggregated_transactions_for_symbol",
                                           "get_benchmark_data_cmd",
                                           "get_benchmark_status_cmd",
                                           "get_counterfactual",
                                           "get_modified_dietz",
                                           "get_net_flows_by_symbol",
                                           "get_portfolio_changes",
                                           "get_portfolio_changes_by_id",
                                           "get_portfolio_data",
                                           "get_portfolio_history",
                                           "get_sleeve_performance_history",
                                           "get_sleeve_symbol_history",
                                           "get_sleeve_transactions",
                                           "get_sleeve_value_history",
                                           "get_sleeves",
                                           "get_snapshot_holdings",
                                           "get_snapshots_summary",
                                           "get_symbol_price_history",
                                           "get_transactions_for_symbol",
                                           "health_check",
                                           "import_yields_from_csv",
                                           "init_database",
                                           "list_account_aliases",
                                           "list_account_id_summary",
                                           "list_allocation_decisions",
                                           "list_cash_flows",
                                           "list_cashlike_inclusions",
                                           "list_categories",
                                           "open_downloads_folder",
                                           "propose_allocation_decisions",
                                           "remove_cashlike_inclusion",
                                           "remove_symbol_from_sleeve",
                                           "rename_category",
                                           "reorder_sleeves",
                                           "reset_categories",
                                           "set_account_alias",
                                           "toggle_cash_flow_performance",
                                           "update_allocation_decision",
                                           "update_market_data_fields",
                                           "update_sleeve",
                                           "update_symbol_category"};
  ASSERT_EQ(async.size() + sync.size(), 68u);
  std::set<std::string_view> seen;
  // For every entry: its name is not repeated, it is listed in one of the sets, and its mode
  // matches. find_command must return that very entry, which a second entry under the same name
  // would break.
  for (const Command& c : command_table()) {
    EXPECT_TRUE(seen.insert(c.name).second) << "registered twice: " << c.name;
    EXPECT_TRUE(async.count(c.name) || sync.count(c.name)) << "not a command: " << c.name;
    EXPECT_EQ(c.mode == Mode::Async, async.count(c.name) == 1) << "wrong mode: " << c.name;
    EXPECT_EQ(find_command(c.name), &c);
  }
  EXPECT_EQ(seen.size(), 68u);
  // A prefix of "get_sleeves" is not found, so the lookup matches whole names only.
  EXPECT_EQ(find_command("get_sleeve"), nullptr);
}

TEST_F(DispatcherTest, NamesMatchExactlyAndUnknownOnesAreAnsweredNotFound) {
  struct Case {
    std::string name;
    Json args;
    bool handled;
    std::string answer;  // reply as JSON text, or the error text
  };
  // health_check ignores its arguments, so an array or null payload still gets `true`. Unknown
  // names are answered with an error and make dispatch return false; the name is quoted verbatim,
  // which is why " health_check" gives two spaces.
  const Case cases[] = {
      {"health_check", Json::object(), true, "true"},
      {"health_check", Json::array({1}), true, "true"},
      {"health_check", Json(nullptr), true, "true"},
      {"Health_check", Json::object(), false, "Command Health_check not found"},
      {" health_check", Json::object(), false, "Command  health_check not found"},
      {"health_check ", Json::object(), false, "Command health_check  not found"},
      {"", Json::object(), false, "Command  not found"},
  };
  for (const Case& c : cases) {
    std::optional<Answer> got;
    bool handled = dispatcher.dispatch(c.name, c.args, [&](Answer a) { got = std::move(a); });
    EXPECT_EQ(handled, c.handled) << c.name;
    // Both known sync commands and unknown names must have answered by the time dispatch returns.
    ASSERT_TRUE(got.has_value()) << "sync or unknown requests answer before dispatch returns: " << c.name;
    // A successful Answer is compared as serialized JSON, a failed one by its error text.
    EXPECT_EQ(*got ? write_json(**got) : got->error(), c.answer) << c.name;
  }
}

TEST_F(DispatcherTest, HealthCheckIgnoresBytesPayload) {
  std::optional<Answer> got;
  // With the trailing flag set to true, health_check still answers true.
  dispatcher.dispatch(
      "health_check", Json(nullptr), [&](Answer a) { got = std::move(a); }, true);
  ASSERT_TRUE(got && *got);
  EXPECT_EQ(**got, Json(true));
}

TEST_F(DispatcherTest, SyncRunsOnCallerAsyncOnWorkerAndDecodesThere) {
  struct Case {
    std::string name;
    Json args;
    bool on_caller;
    std::string answer;
  };
  // Argument errors and thrown exceptions become error answers in both modes. For async commands
  // even the decoding error arrives on the worker thread, not on the caller's.
  const Case cases[] = {
      {"test_echo_sync", {{"value", "x"}}, true, "\"x\""},
      {"test_echo_async", {{"value", "y"}}, false, "\"y\""},
      {"test_echo_sync", Json::object(), true,
       "invalid args `value` for command `test_echo_sync`: command test_echo_sync missing required key "
       "value"},
      {"test_echo_async",
       {{"value", 7}},
       false,
       "invalid args `value` for command `test_echo_async`: invalid type: integer `7`, expected a string"},
      {"test_throw_sync", Json::object(), true, "command test_throw_sync failed: boom"},
      {"test_throw_async", Json::object(), false, "command test_throw_async failed: boom"},
  };
  for (const Case& c : cases) {
    std::promise<std::pair<std::thread::id, Answer>> done;
    auto future = done.get_future();
    EXPECT_TRUE(dispatcher.dispatch(c.name, c.args, [&](Answer a) {
      done.set_value({std::this_thread::get_id(), std::move(a)});
    }));
    if (c.on_caller) {
      // A zero wait on the future shows that the sync answer was already set before dispatch
      // returned.
      ASSERT_EQ(future.wait_for(std::chrono::seconds(0)), std::future_status::ready) << c.name;
    }
    auto [thread, answer] = future.get();
    // Comparing thread ids tells which thread the answer was delivered on.
    EXPECT_EQ(thread == std::this_thread::get_id(), c.on_caller) << c.name;
    EXPECT_EQ(answer ? write_json(*answer) : answer.error(), c.answer) << c.name;
  }
}

TEST_F(DispatcherTest, ManySyncRequestsBesideAsyncOnesAreAllAnsweredOnce) {
  Recorder rec;
  // kSync / kAsync is 8 by integer division, so an async hold is sent at i = 0, 8, …, 184, and the
  // id < kAsync check stops it before i = 192. The loop after this one sends any holds still
  // missing if the ratio changes. Sync keys start at 1000, so they never clash with async ids
  // 0..23.
  constexpr int kAsync = 24;
  constexpr int kSync = 200;
  int id = 0;
  for (int i = 0; i < kSync; ++i) {
    if (i % (kSync / kAsync) == 0 && id < kAsync) {
      dispatcher.dispatch("test_hold_async", {{"ms", 2}}, rec.for_id(id++));
    }
    // init_database needs the same lock the async tasks hold; it waits, then answers.
    dispatcher.dispatch(i % 2 ? "init_database" : "test_echo_sync", {{"value", "v"}}, rec.for_id(1000 + i));
  }
  while (id < kAsync) dispatcher.dispatch("test_hold_async", {{"ms", 2}}, rec.for_id(id++));
  // Async responders may still be running, so the map is read without its lock only after every
  // task has finished.
  dispatcher.wait_idle();

  // 224 distinct keys, each with exactly one successful answer: none was lost or repeated, and no
  // init_database call failed while it waited for the held lock.
  ASSERT_EQ(rec.answers.size(), static_cast<size_t>(kAsync + kSync));
  for (const auto& [key, answers] : rec.answers) {
    ASSERT_EQ(answers.size(), 1u) << key;
    EXPECT_TRUE(answers[0]) << key << ": " << answers[0].error();
  }
}

TEST_F(DispatcherTest, WaitIdleCoversTasksStillRunning) {
  std::atomic<int> answered{0};
  // The holds share one write lock, so the eight 20 ms holds run one after another, and some are
  // still queued or running when wait_idle is called; it must wait for those as well.
  for (int i = 0; i < 8; ++i) {
    dispatcher.dispatch("test_hold_async", {{"ms", 20}}, [&](Answer) { ++answered; });
  }
  dispatcher.wait_idle();
  EXPECT_EQ(answered.load(), 8);
}

}  // namespace
}  // namespace wendle_finance_lib::bridge
