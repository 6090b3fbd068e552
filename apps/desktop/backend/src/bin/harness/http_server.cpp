/*
 * Serves the web folder and the command bridge over loopback HTTP, one request per connection.
 * run_http binds and accepts, then hands each socket to a detached thread running Server::serve.
 * serve reads one request with read_request, and route sends it either to the static asset lookup
 * or to ipc, which dispatches a command. The response is written and the socket closed. Every
 * thread shares one Server, whose mutex lets only one dispatch call run at a time. The wait for a
 * command's answer happens after that mutex is released.
 */
#include "bin/harness/http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <future>
#include <map>
#include <mutex>
#include <random>
#include <thread>

#include "lib/web/asset_lookup.h"

namespace wendle_harness {
namespace {

using wendle_finance_lib::Json;
using wendle_finance_lib::write_json;
using wendle_finance_lib::bridge::Answer;
using wendle_finance_lib::bridge::Dispatcher;

// Checked before each read, so headers can grow to this plus one 8192-byte buffer before the
// request is refused with 400.
constexpr size_t kMaxHeaderBytes = 64 * 1024;
// A larger Content-Length is answered with 413 before any of the body is read.
constexpr size_t kMaxBodyBytes = 256 * 1024 * 1024;
constexpr std::string_view kIpcPrefix = "/__ipc/";

// Repeated header lines keep only the last value, because each line is assigned into the map.
struct Request {
  std::string method;
  std::string target;
  std::map<std::string, std::string> headers;  // names lower-cased
  std::string body;

  // Expects a lower-cased name; the pointer stays valid as long as the Request does.
  const std::string* header(const std::string& name) const {
    auto it = headers.find(name);
    return it == headers.end() ? nullptr : &it->second;
  }
};

struct Response {
  int status = 200;
  std::string content_type = "text/plain";
  std::string body;
  // When empty, no Content-Security-Policy header is sent.
  std::optional<std::string> csp;
};

std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

// Strips spaces and tabs at both ends and a trailing carriage return. For a lone "\r", e is npos,
// so e - b + 1 wraps to 0 and the result is "".
std::string trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t");
  size_t e = s.find_last_not_of(" \t\r");
  return b == std::string::npos ? "" : s.substr(b, e - b + 1);
}

// Any status not listed here, such as 500, gets the phrase "Error".
const char* reason(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 400:
      return "Bad Request";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 405:
      return "Method Not Allowed";
    case 413:
      return "Payload Too Large";
    default:
      return "Error";
  }
}

// Loops over partial sends. MSG_NOSIGNAL makes a closed peer give an error instead of SIGPIPE. A
// zero-byte send also counts as failure.
bool send_all(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// For HEAD, Content-Length still gives the full body size, but the body is not sent. The body is
// also skipped if sending the head failed.
void send_response(int fd, const Response& r, bool head_only) {
  std::string head = "HTTP/1.1 " + std::to_string(r.status) + " " + reason(r.status) + "\r\n";
  head += "Content-Type: " + r.content_type + "\r\n";
  head += "Content-Length: " + std::to_string(r.body.size()) + "\r\n";
  if (r.csp) head += "Content-Security-Policy: " + *r.csp + "\r\n";
  head += "X-Content-Type-Options: nosniff\r\nCache-Control: no-store\r\nConnection: close\r\n\r\n";
  if (send_all(fd, head) && !head_only) send_all(fd, r.body);
}

Response text(int status, std::string body) { return Response{status, "text/plain", std::move(body), {}}; }

// Reads one request; none when the peer sent nothing usable (then `status`
// says what to answer, 0 for nothing).
std::optional<Request> read_request(int fd, int& status) {
  // Any malformed request from here on leaves 400. Only an early close, a read error or a receive
  // timeout before the headers end sets 0.
  status = 400;
  std::string data;
  size_t header_end = std::string::npos;
  char buf[8192];
  while ((header_end = data.find("\r\n\r\n")) == std::string::npos) {
    if (data.size() > kMaxHeaderBytes) return std::nullopt;
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      status = 0;
      return std::nullopt;
    }
    data.append(buf, static_cast<size_t>(n));
  }
  Request req;
  std::string head = data.substr(0, header_end);
  size_t line_end = head.find("\r\n");
  std::string request_line = head.substr(0, line_end);
  // Splits at the first and last space: "GET /a b HTTP/1.1" gives method "GET" and target "/a b".
  // A line with a single space fails because sp2 == sp1.
  size_t sp1 = request_line.find(' ');
  size_t sp2 = request_line.rfind(' ');
  if (sp1 == std::string::npos || sp2 == sp1) return std::nullopt;
  req.method = request_line.substr(0, sp1);
  req.target = request_line.substr(sp1 + 1, sp2 - sp1 - 1);
  // When no CRLF exists, the head is only the request line and there are no headers.
  size_t pos = line_end == std::string::npos ? head.size() : line_end + 2;
  while (pos < head.size()) {
    size_t end = head.find("\r\n", pos);
    if (end == std::string::npos) end = head.size();
    std::string line = head.substr(pos, end - pos);
    size_t colon = line.find(':');
    // Lines without a colon are ignored.
    if (colon != std::string::npos)
      req.headers[lower(trim(line.substr(0, colon)))] = trim(line.substr(colon + 1));
    pos = end + 2;
  }
  if (req.header("transfer-encoding")) return std::nullopt;  // only Content-Length bodies
  size_t length = 0;
  if (const std::string* cl = req.header("content-length")) {
    char* end = nullptr;
    unsigned long long v = std::strtoull(cl->c_str(), &end, 10);
    // An empty value or trailing non-digits such as "12x" are refused with 400.
    if (cl->empty() || *end != '\0') return std::nullopt;
    if (v > kMaxBodyBytes) {
      status = 413;
      return std::nullopt;
    }
    length = static_cast<size_t>(v);
  }
  // Bytes read past the blank line are already the start of the body.
  req.body = data.substr(header_end + 4);
  while (req.body.size() < length) {
    ssize_t n = ::recv(fd, buf, std::min(sizeof buf, length - req.body.size()), 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return std::nullopt;
    req.body.append(buf, static_cast<size_t>(n));
  }
  // Drops anything the header reads took beyond Content-Length.
  req.body.resize(length);
  return req;
}

bool same_secret(const std::string& a, const std::string& b) {
  // After the length check, every byte pair is XORed into diff. The loop runs the full length
  // wherever the first difference lies.
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  for (size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

// Holds what every connection thread shares: the dispatcher, the file provider, the expected token
// and origin, and the dispatch mutex.
class Server {
 public:
  Server(Dispatcher& dispatcher, const HttpOptions& options, int port)
      : dispatcher_(dispatcher),
        files_(wendle_finance_lib::web::folder_provider(options.web_dir)),
        token_(options.token),
        origin_("http://127.0.0.1:" + std::to_string(port)) {}

  void serve(int fd) {
    // After 30 idle seconds recv fails, read_request sets status 0, and the connection is closed
    // without an answer.
    timeval timeout{30, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    int status = 0;
    auto req = read_request(fd, status);
    if (!req) {
      if (status) send_response(fd, text(status, reason(status)), false);
    } else {
      send_response(fd, route(*req), req->method == "HEAD");
    }
    ::close(fd);
  }

 private:
  Response route(const Request& req) {
    std::string_view target = req.target;
    // The prefix is tested before the method, so /__ipc/ requests are first checked for origin and
    // token and only then get their own 405.
    if (target.substr(0, kIpcPrefix.size()) == kIpcPrefix) return ipc(req);
    if (req.method != "GET" && req.method != "HEAD") return text(405, "Method Not Allowed");
    auto asset = wendle_finance_lib::web::lookup_asset(target, files_);
    if (!asset) return text(404, "Not Found");
    return Response{200, asset->content_type, std::move(asset->body), asset->content_security_policy};
  }

  Response ipc(const Request& req) {
    // A request without an Origin header passes this check; only the token is then required.
    if (const std::string* origin = req.header("origin"); origin && *origin != origin_) {
      return text(403, "origin not allowed");
    }
    const std::string* token = req.header("x-wendle-token");
    if (!token || !same_secret(*token, token_)) return text(403, "missing or wrong token");
    if (req.method != "POST") return text(405, "Method Not Allowed");

    std::string name = wendle_finance_lib::web::request_path(req.target.substr(kIpcPrefix.size())).substr(1);
    Json args = Json::object();
    // An empty or whitespace-only body becomes an empty object.
    if (req.body.find_first_not_of(" \t\r\n") != std::string::npos) {
      args = Json::parse(req.body, nullptr, false);
      if (args.is_discarded()) return error_response("invalid request: the body is not a JSON value");
    }
    // The answer may be set later from another thread. The lock covers only the dispatch call, so
    // a slow command does not block others while it is awaited.
    std::promise<Answer> done;
    auto answer = done.get_future();
    {
      // Sync commands never overlap, as on the desktop's main thread.
      std::lock_guard<std::mutex> lock(main_thread_);
      dispatcher_.dispatch(name, std::move(args), [&done](Answer a) { done.set_value(std::move(a)); });
    }
    Answer a = answer.get();
    // Command errors are 400 with the message as a JSON string.
    if (!a) return error_response(a.error());
    return Response{200, "application/json", write_json(*a), {}};
  }

  static Response error_response(const std::string& message) {
    return Response{400, "application/json", write_json(Json(message)), {}};
  }

  Dispatcher& dispatcher_;
  wendle_finance_lib::web::FileProvider files_;
  std::string token_;
  std::string origin_;
  std::mutex main_thread_;
};

}  // namespace

// Each of the four 32-bit draws yields eight hex digits, lowest nibble first, for 32 in all.
std::string random_token() {
  std::random_device source;  // the system's random source
  static const char kHex[] = "0123456789abcdef";
  std::string token;
  for (int i = 0; i < 4; ++i) {
    uint32_t v = source();
    for (int j = 0; j < 8; ++j) token.push_back(kHex[(v >> (j * 4)) & 0xf]);
  }
  return token;
}

int run_http(Dispatcher& dispatcher, const HttpOptions& options) {
  int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listener < 0) {
    std::fprintf(stderr, "socket: %s\n", std::strerror(errno));
    return 1;
  }
  int one = 1;
  ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  // Only the loopback address is bound, so other hosts cannot connect.
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<uint16_t>(options.port));
  if (::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listener, 64) != 0) {
    std::fprintf(stderr, "cannot listen on 127.0.0.1:%d: %s\n", options.port, std::strerror(errno));
    return 1;
  }
  // Reads back the bound address to learn the port when options.port was 0.
  socklen_t len = sizeof addr;
  ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len);
  int port = ntohs(addr.sin_port);

  // Lives until the process ends; connection threads are detached.
  auto* server = new Server(dispatcher, options, port);
  std::printf("http://127.0.0.1:%d/ token=%s\n", port, options.token.c_str());
  // Flushed so a program reading the pipe gets the line at once.
  std::fflush(stdout);
  for (;;) {
    int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      // When descriptors run out, the loop waits 50 ms and retries rather than ending the server.
      if (errno == EMFILE || errno == ENFILE) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        continue;
      }
      std::fprintf(stderr, "accept: %s\n", std::strerror(errno));
      return 1;
    }
    // Each connection gets its own thread; server is never deleted, so it outlives them all.
    std::thread([server, fd] { server->serve(fd); }).detach();
  }
}

}  // namespace wendle_harness
