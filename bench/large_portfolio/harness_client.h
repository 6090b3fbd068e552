// HarnessClient: one `wendle-harness --stdio` child process, spoken to one
// request at a time. call() writes a request line and waits for the answer
// line that carries the same id, so each call's time is one round trip.
//
// Single-threaded: one caller at a time. The destructor closes the child's
// input and waits for it to exit.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace wendle_bench {

using Json = nlohmann::json;

// One answer: `ok` with `reply`, or not ok with the error text.
struct Answer {
  bool ok = false;
  Json reply;
  std::string error;
  double ms = 0;     // wall time from writing the request to reading its answer line
  std::string line;  // the answer line exactly as the harness wrote it
};

class HarnessClient {
 public:
  // Starts `harness` with `args` (for example --data-dir D ... --stdio).
  HarnessClient(const std::string& harness, const std::vector<std::string>& args);
  ~HarnessClient();
  HarnessClient(const HarnessClient&) = delete;
  HarnessClient& operator=(const HarnessClient&) = delete;

  bool running() const { return pid_ > 0; }

  // Sends `cmd` with `args` and waits for its answer; a child that has
  // ended gives a failed answer with the text "harness ended".
  Answer call(const std::string& cmd, const Json& args = Json::object());

  // call() in two halves, so that two harnesses can work on one request at
  // once: send() writes the request and gives its id (0 when the child has
  // ended); receive() waits for the answer to that id.
  long long send(const std::string& cmd, const Json& args = Json::object());
  Answer receive(long long id);

 private:
  bool read_line(std::string& line);

  std::chrono::steady_clock::time_point sent_at_;  // when the last request was written

  pid_t pid_ = -1;
  int to_child_ = -1;
  int from_child_ = -1;
  std::string buffer_;       // read, not yet handed out
  std::vector<char> chunk_;  // what one read gets
  long long next_id_ = 1;
};

}  // namespace wendle_bench
