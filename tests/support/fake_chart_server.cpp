#include "support/fake_chart_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <nlohmann/json.hpp>
#include <stdexcept>

namespace wendle_test {

namespace {

// Used to compare header names without regard to case.
std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Any status not listed gets the generic phrase "Status".
const char* reason(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 404:
      return "Not Found";
    case 429:
      return "Too Many Requests";
    case 500:
      return "Internal Server Error";
    case 502:
      return "Bad Gateway";
    default:
      return "Status";
  }
}

// Loops because one send may write only part of the data. MSG_NOSIGNAL keeps a closed peer from
// raising SIGPIPE. On an error or a zero write it gives up silently.
void send_all(int fd, const std::string& data) {
  size_t sent = 0;
  while (sent < data.size()) {
    ssize_t n = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return;
    sent += static_cast<size_t>(n);
  }
}

// Reads up to the blank line that ends the request head; empty on failure.
std::string read_head(int fd) {
  std::string head;
  char buf[4096];
  // Stops at the first blank line or at 1 MiB. Each wait is capped at 5 s, and a timeout, error or
  // closed peer yields an empty head. Bytes past the head are kept but never parsed.
  while (head.find("\r\n\r\n") == std::string::npos && head.size() < (1u << 20)) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 5000) <= 0) return {};
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) return {};
    head.append(buf, static_cast<size_t>(n));
  }
  return head;
}

RecordedRequest parse_head(const std::string& head) {
  RecordedRequest req;
  size_t line_end = head.find("\r\n");
  std::string line = head.substr(0, line_end);
  // The request line is split at its first two spaces: "GET /a?b HTTP/1.1" gives method "GET" and
  // target "/a?b".
  size_t sp1 = line.find(' ');
  size_t sp2 = line.find(' ', sp1 + 1);
  req.method = line.substr(0, sp1);
  req.target = line.substr(sp1 + 1, sp2 - sp1 - 1);
  size_t pos = line_end + 2;
  while (pos < head.size()) {
    size_t end = head.find("\r\n", pos);
    // An empty line marks the end of the headers. A line with no colon is skipped, and spaces
    // after the colon are dropped from the value.
    if (end == std::string::npos || end == pos) break;
    std::string h = head.substr(pos, end - pos);
    size_t colon = h.find(':');
    if (colon != std::string::npos) {
      size_t v = h.find_first_not_of(' ', colon + 1);
      req.headers.emplace_back(h.substr(0, colon), v == std::string::npos ? "" : h.substr(v));
    }
    pos = end + 2;
  }
  return req;
}

}  // namespace

// Returns every value whose name matches without regard to case, in arrival order, and an empty
// list when none match.
std::vector<std::string> RecordedRequest::header_values(const std::string& name) const {
  std::vector<std::string> out;
  for (const auto& [k, v] : headers) {
    if (lower(k) == lower(name)) out.push_back(v);
  }
  return out;
}

FakeChartServer::FakeChartServer(int port) {
  listen_fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
  if (listen_fd_ < 0) throw std::runtime_error("fake chart server: socket failed");
  int one = 1;
  ::setsockopt(listen_fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<uint16_t>(port));
  if (::bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(listen_fd_, 16) != 0) {
    ::close(listen_fd_);
    throw std::runtime_error("fake chart server: bind/listen failed");
  }
  socklen_t len = sizeof addr;
  ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len);
  // Reads the bound port back, so port 0 reports the port actually chosen.
  port_ = ntohs(addr.sin_port);
  // The thread starts last, once listen_fd_ and port_ are ready.
  thread_ = std::thread([this] { serve(); });
}

// Setting stopping_ under the lock and notifying stop_cv_ wakes a handler stalled in Stall mode.
// serve sees the flag within one 50 ms poll.
FakeChartServer::~FakeChartServer() {
  {
    portfolio_core::util::MutexLock lock(mutex_);
    stopping_ = true;
  }
  stop_cv_.notify_all();
  thread_.join();
  // Held sockets are closed without an answer, after the join, so none can be added meanwhile.
  for (const auto& held : held_) ::close(held.first);
  ::close(listen_fd_);
}

void FakeChartServer::respond(int status, std::string body, std::string content_type) {
  portfolio_core::util::MutexLock lock(mutex_);
  // Replaces any earlier fallback. It answers every target that has no respond_to entry.
  fallback_ = Response{status, std::move(body), std::move(content_type)};
}

// The match is on the exact target, query string included, and the reply is always labelled JSON.
void FakeChartServer::respond_to(const std::string& target, int status, std::string body) {
  portfolio_core::util::MutexLock lock(mutex_);
  by_target_[target] = Response{status, std::move(body), "application/json"};
}

// Applies to requests handled after the call; sockets already held stay held until release.
void FakeChartServer::set_mode(Mode mode) {
  portfolio_core::util::MutexLock lock(mutex_);
  mode_ = mode;
}

std::vector<RecordedRequest> FakeChartServer::requests() const {
  portfolio_core::util::MutexLock lock(mutex_);
  return requests_;
}

namespace {

void answer(int fd, const FakeChartServer::Response& response) {
  send_all(fd, "HTTP/1.1 " + std::to_string(response.status) + " " + reason(response.status) +
                   "\r\nContent-Type: " + response.content_type + "\r\nContent-Length: " +
                   std::to_string(response.body.size()) + "\r\nConnection: close\r\n\r\n" + response.body);
}

}  // namespace

// Switches to Answer first so new requests are no longer held. It swaps the held list out under
// the lock and sends outside it, so a slow peer does not block other calls.
void FakeChartServer::release() {
  std::vector<std::pair<int, Response>> held;
  {
    portfolio_core::util::MutexLock lock(mutex_);
    mode_ = Mode::Answer;
    held.swap(held_);
  }
  for (const auto& [fd, response] : held) {
    answer(fd, response);
    ::close(fd);
  }
}

void FakeChartServer::serve() {
  while (!stopping_) {
    pollfd p{listen_fd_, POLLIN, 0};
    if (::poll(&p, 1, 50) <= 0) continue;
    int fd = ::accept(listen_fd_, nullptr, nullptr);
    if (fd < 0) continue;
    // handle returns true only when it kept the socket for Hold; otherwise serve closes it here.
    if (!handle(fd)) ::close(fd);
  }
}

bool FakeChartServer::handle(int fd) {
  std::string head = read_head(fd);
  if (head.empty()) return false;
  RecordedRequest req = parse_head(head);
  Mode mode;
  Response response;
  {
    portfolio_core::util::MutexLock lock(mutex_);
    requests_.push_back(req);
    mode = mode_;
    auto it = by_target_.find(req.target);
    response = it != by_target_.end() ? it->second : fallback_;
    // The hold is decided inside the same lock as the mode read, so release cannot miss a socket.
    if (mode == Mode::Hold) {
      held_.emplace_back(fd, response);
      return true;
    }
  }
  switch (mode) {
    case Mode::Hold:
    case Mode::CloseWithoutReply:
      return false;
    // Blocks the single serve loop until destruction, so no other connection is accepted
    // meanwhile.
    case Mode::Stall: {
      portfolio_core::util::MutexLock lock(mutex_);
      while (!stopping_.load()) stop_cv_.wait(mutex_);
      return false;
    }
    case Mode::TruncatedBody: {
      // Announces 100 bytes more than the body but sends only half: a 40-byte body sends 20 bytes
      // under a Content-Length of 140, then closes.
      std::string partial = response.body.substr(0, response.body.size() / 2);
      send_all(fd, "HTTP/1.1 " + std::to_string(response.status) + " " + reason(response.status) +
                       "\r\nContent-Type: " + response.content_type +
                       "\r\nContent-Length: " + std::to_string(response.body.size() + 100) +
                       "\r\nConnection: close\r\n\r\n" + partial);
      return false;
    }
    case Mode::UnannouncedLength:
      // No Content-Length, so the body ends only when the connection closes.
      send_all(fd, "HTTP/1.1 " + std::to_string(response.status) + " " + reason(response.status) +
                       "\r\nContent-Type: " + response.content_type + "\r\nConnection: close\r\n\r\n" +
                       response.body);
      return false;
    case Mode::Answer:
      answer(fd, response);
      return false;
  }
  return false;
}

std::string chart_body(const std::vector<std::pair<long long, std::optional<double>>>& bars) {
  // The meta names the symbol "X".
  return chart_body(bars, {{"symbol", "X"}});
}

std::string chart_body(const std::vector<std::pair<long long, std::optional<double>>>& bars,
                       const nlohmann::json& meta, const nlohmann::json& splits) {
  nlohmann::json ts = nlohmann::json::array();
  nlohmann::json close = nlohmann::json::array();
  for (const auto& [t, c] : bars) {
    ts.push_back(t);
    // A missing close becomes JSON null. Bars {(t1, 1.5), (t2, none)} give timestamp [t1, t2] and
    // close [1.5, null], with open repeating close.
    close.push_back(c ? nlohmann::json(*c) : nlohmann::json(nullptr));
  }
  nlohmann::json quote = {{"open", close}, {"close", close}};
  nlohmann::json result = {
      {"meta", meta}, {"timestamp", ts}, {"indicators", {{"quote", nlohmann::json::array({quote})}}}};
  // The events.splits field is added only when splits is not null.
  if (!splits.is_null()) result["events"] = {{"splits", splits}};
  // Wrapped as chart.result with one entry and a null error, dumped as compact text.
  return nlohmann::json{{"chart", {{"result", nlohmann::json::array({result})}, {"error", nullptr}}}}.dump();
}

}  // namespace wendle_test
