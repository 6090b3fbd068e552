// Dispatcher: the one entry of every command request, shared by the desktop
// shell and the test harness. It knows nothing of windows or sockets.
//
// dispatch(name, args, respond) looks the name up in the command table
// (exact, case-sensitive match) and guarantees that `respond` is called
// exactly once with the request's Answer:
//   - unknown name: "Command <name> not found", before dispatch returns;
//   - Sync reading (R): decoded and run on the calling thread, answered
//     before dispatch returns;
//   - Sync writer (W): run on the calling thread too, without waiting for a
//     lock another program holds on the file (db/lock_waits.h). When the
//     file is free it answers before dispatch returns. When it is busy the
//     try has changed nothing, and the writer goes on from the writers' lane:
//     one thread that runs the writers sent so far one at a time, in the
//     order sent, each tried again and again (after 1 ms, then longer, up to
//     100 ms) with the connection given back between tries, until it
//     succeeds or about 5 s have passed since it was sent; then it answers
//     (the last try's "another program" sentence). A writer sent while the
//     lane holds one goes to the lane at once, behind it. Readings are not
//     held: one sent while a writer waits answers in its usual time;
//   - Async command: the whole request moves into a task on the TaskPool,
//     where it is decoded, run and answered; dispatch returns at once.
// A body that throws is answered with an error text instead of no answer.
//
// Thread contract: dispatch() may be called from any thread. Callers that
// need sync commands not to overlap (the desktop's main thread) call it from
// one thread. `respond` of an async command, or of a writer that went on
// from the lane, runs on a worker thread; a caller that must answer on its
// own loop marshals there itself.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "lib/bridge/command.h"
#include "lib/bridge/json.h"
#include "lib/bridge/task_pool.h"
#include "util/mutex.h"

namespace wendle_finance_lib::bridge {

using Responder = std::function<void(Answer)>;
using CommandLookup = std::function<const Command*(std::string_view name)>;

// "Command <name> not found"
std::string command_not_found(std::string_view name);

class Dispatcher {
 public:
  // `conn` and `app` must outlive the dispatcher and every task it starts.
  // `lookup` defaults to the command table.
  Dispatcher(db::ConnectionManager& conn, const AppHandle& app, CommandLookup lookup = {},
             std::size_t workers = TaskPool::default_workers());
  // Waits for the running tasks and writers, then stops the workers.
  ~Dispatcher();
  Dispatcher(const Dispatcher&) = delete;
  Dispatcher& operator=(const Dispatcher&) = delete;

  // True when `name` is a command (the request is then answered by it);
  // false when it is not, after answering with command_not_found(name).
  bool dispatch(std::string name, Json args, Responder respond, bool bytes_payload = false);

  // Blocks until every async task and every writer on the lane started so
  // far has answered.
  void wait_idle();

  // The application closes: requests to the chart service in flight are
  // abandoned (their commands store nothing of them and answer soon), then
  // it waits as wait_idle does; a writer already sent finishes or gives up
  // within its limit. Requests dispatched later are still answered.
  void close();

  // How long a writer goes on trying for the lock, from when it was sent.
  static constexpr std::chrono::milliseconds kLockLimit{5000};

 private:
  using Clock = std::chrono::steady_clock;
  // Runs a writer from the lane until it succeeds or `deadline` passes.
  void retry_on_lane(const Command& command, const Args& request, const Responder& respond,
                     Clock::time_point deadline);
  void post_to_lane(const Command& command, std::shared_ptr<Args> request, std::shared_ptr<Responder> respond,
                    Clock::time_point deadline);

  std::atomic<bool> closing_{false};
  Context ctx_;
  CommandLookup lookup_;
  TaskPool pool_;
  // Held while a writer is tried on the calling thread and while one is
  // handed to the lane, so that writers from several threads keep one order.
  portfolio_core::util::Mutex writers_order_;
  TaskPool lane_{1};
};

// Runs one command's wiring and catches whatever escapes it.
Answer run_guarded(const Command& command, Context& ctx, const Args& args);

}  // namespace wendle_finance_lib::bridge
