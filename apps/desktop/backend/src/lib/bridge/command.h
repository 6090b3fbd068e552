// A command of the command table: its name, whether it runs on the delivering
// thread (Sync; a writer that meets another program's lock there goes on from
// the writers' lane, see dispatcher.h) or as a task on the worker pool
// (Async), whether it only reads,
// and its wiring, which decodes the arguments in order, calls the command body
// and turns the result into an Answer. The decoders the wiring calls are the
// declaration of its argument keys: a key probe lists them (call, below).
#pragma once

#include <atomic>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "db/connection_manager.h"
#include "error/error.h"
#include "lib/bridge/app_handle.h"
#include "lib/bridge/args.h"
#include "lib/bridge/json.h"
#include "util/json_writer.h"

namespace wendle_finance_lib::bridge {

// A reply (JSON value, or ready JSON text: see ready_json) or an error text.
using Answer = portfolio_core::Result<Json, std::string>;

enum class Mode { Sync, Async };

// Reads: the command changes nothing (it prepares no statement that writes,
// and touches no file or program); Writes: anything else.
enum class Access { Reads, Writes };

// What a command may use besides its arguments. Lives as long as the application.
struct Context {
  db::ConnectionManager& conn;
  const AppHandle& app;
  // Set once the application closes: requests to the chart service in
  // flight are abandoned and none is begun. Null: never.
  const std::atomic<bool>* closing = nullptr;
};

struct Command {
  std::string_view name;
  Mode mode;
  Access access;
  Answer (*run)(Context& ctx, const Args& args);
};

// The command table, sorted by name.
const std::vector<Command>& command_table();
const Command* find_command(std::string_view name);

// ---- Turning results into answers -----------------------------------------

// A success becomes its JSON form (through the to_json overloads of the reply
// records, or as it is when the command wrote its JSON text itself); an Error
// becomes its display text.
template <typename T>
Answer to_answer(error::AppResult<T> result) {
  if (!result) return portfolio_core::fail(result.error().display());
  if constexpr (std::is_void_v<T>) {
    return Json(nullptr);
  } else if constexpr (std::is_same_v<T, portfolio_core::util::JsonText>) {
    return ready_json(std::move(result->text));
  } else {
    return Json(std::move(*result));
  }
}

// For commands whose error is a plain text.
template <typename T>
Answer to_answer(portfolio_core::Result<T, std::string> result) {
  if (!result) return portfolio_core::fail(std::move(result).error());
  if constexpr (std::is_void_v<T>) {
    return Json(nullptr);
  } else if constexpr (std::is_same_v<T, portfolio_core::util::JsonText>) {
    return ready_json(std::move(result->text));
  } else {
    return Json(std::move(*result));
  }
}

// Decodes `keys` in order, then calls body(values...) and answers its result.
// A key probe only lists the keys, with their kinds, and answers an error:
// nothing is decoded or run.
template <typename Body, typename... Keys>
Answer call(const Args& args, Body&& body, const Keys&... keys) {
  if (std::vector<ProbedKey>* read = args.key_probe_sink()) {
    (read->push_back({keys.key, Keys::kind, Keys::optional}), ...);
    return portfolio_core::fail(std::string("key probe of ") + args.name());
  }
  auto decoded = decode_all(args, keys...);
  if (!decoded) return portfolio_core::fail(std::move(decoded).error());
  return to_answer(std::apply(std::forward<Body>(body), std::move(*decoded)));
}

}  // namespace wendle_finance_lib::bridge
