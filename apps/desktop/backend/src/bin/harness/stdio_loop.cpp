#include "bin/harness/stdio_loop.h"

#include <iostream>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace wendle_harness {
namespace {

using wendle_finance_lib::append_json;
using wendle_finance_lib::is_ready_json;
using wendle_finance_lib::Json;
using wendle_finance_lib::ready_text;
using wendle_finance_lib::write_json;
using wendle_finance_lib::bridge::Answer;

bool blank(const std::string& line) { return line.find_first_not_of(" \t\r") == std::string::npos; }

}  // namespace

void run_stdio(wendle_finance_lib::bridge::Dispatcher& dispatcher, std::istream& in, std::ostream& out) {
  // Answers of async commands arrive from worker threads; one line at a time.
  auto out_mutex = std::make_shared<std::mutex>();
  // Every write to `out` and every flush of it happens under that lock. A
  // stream tied to `out` flushes it on its own, unlocked: the input before
  // each line it reads, the standard error streams before each warning a
  // command writes from a worker thread. So none stays tied to it.
  in.tie(nullptr);
  for (std::ostream* tied : {static_cast<std::ostream*>(&std::cerr), static_cast<std::ostream*>(&std::clog)})
    if (tied->tie() == &out) tied->tie(nullptr);
  // The line {"id":…,"ok":…,"reply"|"error":…} is written around the reply's
  // own text: a long reply is neither copied into a tree nor into the line.
  auto emit = [&out, out_mutex](const Json& id, Answer answer) {
    std::string head = "{\"id\":";
    append_json(head, id);
    std::string text;  // the reply's text, unless the reply is ready text, or the error's
    std::string_view body;
    if (answer) {
      head += ",\"ok\":true,\"reply\":";
      if (is_ready_json(*answer)) {
        body = ready_text(*answer);
      } else {
        text = write_json(*answer);
        body = text;
      }
    } else {
      head += ",\"ok\":false,\"error\":";
      text = write_json(Json(answer.error()));
      body = text;
    }
    std::lock_guard<std::mutex> lock(*out_mutex);
    out << head << body << "}\n";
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
    dispatcher.dispatch(cmd->get<std::string>(), std::move(args),
                        [emit, id](Answer a) { emit(id, std::move(a)); });
  }
  // The input closed: as the window closing, requests to the chart service
  // are abandoned and the writers already sent finish or give up.
  dispatcher.close();
}

}  // namespace wendle_harness
