#include "lib/bridge/dispatcher.h"

#include <algorithm>
#include <exception>
#include <iterator>
#include <optional>
#include <thread>

#include "db/lock_waits.h"

namespace wendle_finance_lib::bridge {
namespace {

// Calls the responder once; a responder that throws must not cause a second answer.
void answer_once(const Responder& respond, Answer answer) {
  try {
    respond(std::move(answer));
  } catch (...) {
  }
}

// The pause before a writer's next try for the lock, by the number of tries
// so far: short at first, as SQLite's own busy wait, then 100 ms.
std::chrono::milliseconds pause_after(std::size_t tries) {
  static constexpr int kPausesMs[] = {1, 2, 5, 10, 15, 20, 25, 25, 25, 50, 50, 100};
  return std::chrono::milliseconds(kPausesMs[std::min(tries, std::size(kPausesMs)) - 1]);
}

}  // namespace

std::string command_not_found(std::string_view name) { return "Command " + std::string(name) + " not found"; }

Answer run_guarded(const Command& command, Context& ctx, const Args& args) {
  try {
    return command.run(ctx, args);
  } catch (const std::exception& e) {
    return portfolio_core::fail("command " + std::string(command.name) + " failed: " + e.what());
  } catch (...) {
    return portfolio_core::fail("command " + std::string(command.name) + " failed: unknown error");
  }
}

Dispatcher::Dispatcher(db::ConnectionManager& conn, const AppHandle& app, CommandLookup lookup,
                       std::size_t workers)
    : ctx_{conn, app, &closing_},
      lookup_(lookup ? std::move(lookup) : CommandLookup(find_command)),
      pool_(workers) {}

Dispatcher::~Dispatcher() { wait_idle(); }

void Dispatcher::wait_idle() {
  // A writer on the lane answers before its task ends; an async task may
  // send nothing to the lane. So the lane, then the pool, is enough.
  lane_.wait_idle();
  pool_.wait_idle();
}

void Dispatcher::close() {
  closing_.store(true);
  wait_idle();
}

void Dispatcher::retry_on_lane(const Command& command, const Args& request, const Responder& respond,
                               Clock::time_point deadline) {
  for (std::size_t tries = 1;; ++tries) {
    portfolio_core::db::DeclinedLockWaits waits;
    Answer answer = run_guarded(command, ctx_, request);
    const Clock::time_point now = Clock::now();
    if (answer || !waits.declined() || now >= deadline) return answer_once(respond, std::move(answer));
    // The try changed nothing and holds no lock: others use the connection meanwhile.
    std::this_thread::sleep_for(std::min<Clock::duration>(pause_after(tries), deadline - now));
  }
}

void Dispatcher::post_to_lane(const Command& command, std::shared_ptr<Args> request,
                              std::shared_ptr<Responder> respond, Clock::time_point deadline) {
  lane_.post(
      [this, &command, request, respond, deadline] { retry_on_lane(command, *request, *respond, deadline); });
}

bool Dispatcher::dispatch(std::string name, Json args, Responder respond, bool bytes_payload) {
  const Command* command = lookup_(name);
  if (!command) {
    answer_once(respond, portfolio_core::fail(command_not_found(name)));
    return false;
  }
  if (command->mode == Mode::Sync && command->access == Access::Writes) {
    const Clock::time_point deadline = Clock::now() + kLockLimit;
    auto request = std::make_shared<Args>(std::move(name), std::move(args), bytes_payload);
    std::optional<Answer> answered;
    {
      portfolio_core::util::MutexLock order(writers_order_);
      if (lane_.idle()) {
        portfolio_core::db::DeclinedLockWaits waits;
        Answer answer = run_guarded(*command, ctx_, *request);
        if (answer || !waits.declined()) answered = std::move(answer);
      }
      if (!answered) {
        post_to_lane(*command, std::move(request), std::make_shared<Responder>(std::move(respond)), deadline);
        return true;
      }
    }
    answer_once(respond, std::move(*answered));
    return true;
  }
  if (command->mode == Mode::Sync) {
    Args request(std::move(name), std::move(args), bytes_payload);
    answer_once(respond, run_guarded(*command, ctx_, request));
    return true;
  }
  auto request = std::make_shared<Args>(std::move(name), std::move(args), bytes_payload);
  auto responder = std::make_shared<Responder>(std::move(respond));
  pool_.post([this, command, request, responder] {
    answer_once(*responder, run_guarded(*command, ctx_, *request));
  });
  return true;
}

}  // namespace wendle_finance_lib::bridge
