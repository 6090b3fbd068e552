// FakeChartServer: a stand-in for the chart service on 127.0.0.1 at a port
// the kernel picks. One thread accepts connections one at a time, reads each
// request's line and headers, records them, and answers with the configured
// response: a status and body (per request target or for any target), or a
// misbehaviour (close without answering, stall, a body cut short).
//
//   wendle_test::FakeChartServer fake;
//   fake.respond(200, wendle_test::chart_body({{1704205800, 470.5}}));
//   config.base_url = fake.base_url();       // "http://127.0.0.1:<port>"
//   ... fake.requests()[0].target ...
//
// Thread contract: every method may be called from any thread; the
// destructor stops the thread (a stalled answer is cut off).
#pragma once

#include <atomic>
#include <condition_variable>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "util/mutex.h"

namespace wendle_test {

struct RecordedRequest {
  std::string method;
  std::string target;
  std::vector<std::pair<std::string, std::string>> headers;  // in order received, names as sent

  // Every value of the header `name` (case-insensitive).
  std::vector<std::string> header_values(const std::string& name) const;
};

class FakeChartServer {
 public:
  enum class Mode {
    Answer,             // send the configured status and body
    CloseWithoutReply,  // read the request, then close the connection
    Stall,              // read the request, then send nothing until stopped
    TruncatedBody,      // announce a longer body than is sent, then close
    UnannouncedLength,  // send the body without a Content-Length, then close
    Hold,               // record the request and keep it open, accepting the next, until release()
  };

  struct Response {
    int status = 200;
    std::string body;
    std::string content_type = "application/json";
  };

  // Listens on 127.0.0.1:`port`; 0 lets the kernel pick one.
  explicit FakeChartServer(int port = 0);
  ~FakeChartServer();
  FakeChartServer(const FakeChartServer&) = delete;
  FakeChartServer& operator=(const FakeChartServer&) = delete;

  int port() const { return port_; }
  std::string base_url() const { return "http://127.0.0.1:" + std::to_string(port_); }

  // The answer for every target without an answer of its own.
  void respond(int status, std::string body, std::string content_type = "application/json");
  // The answer for requests whose target is exactly `target`.
  void respond_to(const std::string& target, int status, std::string body);
  void set_mode(Mode mode);

  std::vector<RecordedRequest> requests() const;
  // Answers every request held so far (Mode::Hold) with its configured
  // response and goes on answering (Mode::Answer).
  void release();

 private:
  void serve();
  // Whether the connection was kept open (Mode::Hold).
  bool handle(int fd);

  int listen_fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  mutable portfolio_core::util::Mutex mutex_;
  std::condition_variable_any stop_cv_;
  Mode mode_ WENDLE_GUARDED_BY(mutex_) = Mode::Answer;
  Response fallback_ WENDLE_GUARDED_BY(mutex_);
  std::map<std::string, Response> by_target_ WENDLE_GUARDED_BY(mutex_);
  std::vector<RecordedRequest> requests_ WENDLE_GUARDED_BY(mutex_);
  std::vector<std::pair<int, Response>> held_ WENDLE_GUARDED_BY(mutex_);
  std::thread thread_;
};

// A chart body in the service's shape with one result whose bars are the
// given (timestamp, close) pairs; a close of nullopt is written as null.
std::string chart_body(const std::vector<std::pair<long long, std::optional<double>>>& bars);
// The same with the result's `meta` object and, unless null, the object of
// its `events.splits` ({"<ts>": {"date":…,"numerator":…,"denominator":…,
// "splitRatio":"4:1"}, …}).
std::string chart_body(const std::vector<std::pair<long long, std::optional<double>>>& bars,
                       const nlohmann::json& meta, const nlohmann::json& splits = nullptr);

}  // namespace wendle_test
