#include "bin/harness/stdio_loop.h"

#include <memory>
#include <mutex>
#include <string>

namespace wendle_harness {
namespace {

using wendle_finance_lib::Json;
using wendle_finance_lib::append_json;
using wendle_finance_lib::bridge::Answer;

bool blank(const std::string& line) { return line.find_first_not_of(" \t\r") == std::string::npos; }

}  // namespace

void run_stdio(wendle_finance_lib::bridge::Dispatcher& dispatcher, std::istream& in, std::ostream& out) {
  // Answers of async commands arrive from worker threads; one line at a time.
  auto out_mutex = std::make_shared<std::mutex>();
  // The line {"id":…,"ok":…,"reply"|"error":…} is written around the reply's
  // own text: a long reply is neither copied into a tree nor written twice.
  auto emit = [&out, out_mutex](const Json& id, Answer answer) {
    std::string text = "{\"id\":";
    append_json(text, id);
    if (answer) {
      text += ",\"ok\":true,\"reply\":";
      append_json(text, *answer);
    } else {
      text += ",\"ok\":false,\"error\":";
      append_json(text, Json(answer.error()));
    }
    text += '}';
    std::lock_guard<std::mutex> lock(*out_mutex);
    out << text << '\n';
    out.flush();
  };

  std::string line;
  while (std::getline(in, line)) {
    if (blank(line)) continue;
    Json request = Json::parse(line, nullptr, false);
    if (request.is_discarded()) {
      emit(nullptr, portfolio_core::fail(std::string("invalid request: not a JSON value")));
      continue;
    }
    if (!request.is_object()) {
      emit(nullptr, portfolio_core::fail(std::string("invalid request: expected a JSON object")));
      continue;
    }
    Json id = request.contains("id") ? request["id"] : Json(nullptr);
    auto cmd = request.find("cmd");
    if (cmd == request.end() || !cmd->is_string()) {
      emit(id, portfolio_core::fail(std::string("invalid request: \"cmd\" must be a string")));
      continue;
    }
    Json args = request.contains("args") ? request["args"] : Json::object();
    dispatcher.dispatch(cmd->get<std::string>(), std::move(args), [emit, id](Answer a) { emit(id, std::move(a)); });
  }
  dispatcher.wait_idle();
}

}  // namespace wendle_harness
