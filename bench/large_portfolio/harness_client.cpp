#include "large_portfolio/harness_client.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>

namespace wendle_bench {
namespace {

constexpr int kPipeBytes = 1 << 20;
constexpr size_t kReadBytes = 1 << 20;

}  // namespace

HarnessClient::HarnessClient(const std::string& harness, const std::vector<std::string>& args) {
  std::signal(SIGPIPE, SIG_IGN);
  int in[2], out[2];
  // Close-on-exec: a second client's child must not hold this child's
  // input open, or this child would never see its end.
  if (::pipe2(in, O_CLOEXEC) != 0) return;
  if (::pipe2(out, O_CLOEXEC) != 0) {
    ::close(in[0]);
    ::close(in[1]);
    return;
  }
  // Long answers (a sleeve's member series is close to 1 MB) then cross the
  // pipe in a few writes instead of one per 64 KB, each waiting for this
  // side to empty the pipe. Where the system refuses, the default stays.
  ::fcntl(out[0], F_SETPIPE_SZ, kPipeBytes);
  pid_t pid = ::fork();
  if (pid < 0) return;
  if (pid == 0) {
    ::dup2(in[0], 0);
    ::dup2(out[1], 1);
    ::close(in[0]);
    ::close(in[1]);
    ::close(out[0]);
    ::close(out[1]);
    std::vector<char*> argv{const_cast<char*>(harness.c_str())};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(harness.c_str(), argv.data());
    ::_exit(127);
  }
  ::close(in[0]);
  ::close(out[1]);
  pid_ = pid;
  to_child_ = in[1];
  from_child_ = out[0];
}

HarnessClient::~HarnessClient() {
  if (to_child_ >= 0) ::close(to_child_);
  if (pid_ > 0) {
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
  if (from_child_ >= 0) ::close(from_child_);
}

bool HarnessClient::read_line(std::string& line) {
  // Only the bytes read since the last look can hold the newline: a long
  // answer line is not searched again from its start for every chunk.
  size_t searched = 0;
  for (;;) {
    auto newline = buffer_.find('\n', searched);
    if (newline != std::string::npos) {
      line.assign(buffer_, 0, newline);
      buffer_.erase(0, newline + 1);
      return true;
    }
    searched = buffer_.size();
    chunk_.resize(kReadBytes);
    ssize_t n = ::read(from_child_, chunk_.data(), chunk_.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    buffer_.append(chunk_.data(), static_cast<size_t>(n));
  }
}

Answer HarnessClient::call(const std::string& cmd, const Json& args) { return receive(send(cmd, args)); }

long long HarnessClient::send(const std::string& cmd, const Json& args) {
  const long long id = next_id_++;
  Json request = {{"id", id}, {"cmd", cmd}, {"args", args}};
  std::string text = request.dump() + "\n";
  sent_at_ = std::chrono::steady_clock::now();
  size_t written = 0;
  while (written < text.size()) {
    ssize_t n = ::write(to_child_, text.data() + written, text.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return 0;
    written += static_cast<size_t>(n);
  }
  return id;
}

Answer HarnessClient::receive(long long id) {
  Answer answer;
  answer.error = "harness ended";
  if (id == 0) return answer;
  // The harness writes the id first; the clock stops when the answer line
  // has arrived, before this side parses it.
  const std::string prefix = "{\"id\":" + std::to_string(id) + ",";
  std::string line;
  while (read_line(line)) {
    if (line.compare(0, prefix.size(), prefix) != 0) continue;
    answer.ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - sent_at_).count();
    Json got = Json::parse(line, nullptr, false);
    if (got.is_discarded() || !got.is_object()) continue;
    answer.ok = got.value("ok", false);
    if (answer.ok) {
      answer.reply = got.value("reply", Json());
      answer.error.clear();
    } else {
      answer.error = got.value("error", std::string());
    }
    answer.line = std::move(line);
    return answer;
  }
  return answer;
}

}  // namespace wendle_bench
