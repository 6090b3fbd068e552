#include "lib/bridge/dispatcher.h"

#include <exception>

namespace wendle_finance_lib::bridge {
namespace {

// Calls the responder once; a responder that throws must not cause a second answer.
void answer_once(const Responder& respond, Answer answer) {
  try {
    respond(std::move(answer));
  } catch (...) {
  }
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
    : ctx_{conn, app}, lookup_(lookup ? std::move(lookup) : CommandLookup(find_command)), pool_(workers) {}

Dispatcher::~Dispatcher() { pool_.wait_idle(); }

bool Dispatcher::dispatch(std::string name, Json args, Responder respond, bool bytes_payload) {
  const Command* command = lookup_(name);
  if (!command) {
    answer_once(respond, portfolio_core::fail(command_not_found(name)));
    return false;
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
