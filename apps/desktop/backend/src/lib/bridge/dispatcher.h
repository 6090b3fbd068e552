// Dispatcher: the one entry of every command request, shared by the desktop
// shell and the test harness. It knows nothing of windows or sockets.
//
// dispatch(name, args, respond) looks the name up in the command table
// (exact, case-sensitive match) and guarantees that `respond` is called
// exactly once with the request's Answer:
//   - unknown name: "Command <name> not found", before dispatch returns;
//   - Sync command: decoded and run on the calling thread, answered before
//     dispatch returns;
//   - Async command: the whole request moves into a task on the TaskPool,
//     where it is decoded, run and answered; dispatch returns at once.
// A body that throws is answered with an error text instead of no answer.
//
// Thread contract: dispatch() may be called from any thread. Callers that
// need sync commands not to overlap (the desktop's main thread) call it from
// one thread. `respond` of an async command runs on a worker thread; a caller
// that must answer on its own loop marshals there itself.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "lib/bridge/command.h"
#include "lib/bridge/json.h"
#include "lib/bridge/task_pool.h"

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
  // Waits for the running tasks, then stops the workers.
  ~Dispatcher();
  Dispatcher(const Dispatcher&) = delete;
  Dispatcher& operator=(const Dispatcher&) = delete;

  // True when `name` is a command (the request is then answered by it);
  // false when it is not, after answering with command_not_found(name).
  bool dispatch(std::string name, Json args, Responder respond, bool bytes_payload = false);

  // Blocks until every async task started so far has answered.
  void wait_idle() { pool_.wait_idle(); }

 private:
  Context ctx_;
  CommandLookup lookup_;
  TaskPool pool_;
};

// Runs one command's wiring and catches whatever escapes it.
Answer run_guarded(const Command& command, Context& ctx, const Args& args);

}  // namespace wendle_finance_lib::bridge
