// The harness as a real process: the line protocol over stdin/stdout, the
// start-up failure status, and the HTTP mode's token and origin checks.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "commands/decisions/calendar.h"
#include "db/connection.h"
#include "lib/bridge/json.h"
#include "support/app_fixture.h"
#include "support/fake_chart_server.h"
#include "support/temp_dir.h"

namespace {

using wendle_finance_lib::Json;
using wendle_finance_lib::write_json;
using wendle_test::read_file;
using wendle_test::TempDir;

// Every fork below execs this path; WENDLE_BIN_DIR must expand to a string literal so the two
// literals join into one.
const std::string kHarness = WENDLE_BIN_DIR "/wendle-harness";

// The status is the exit code when the harness exited normally and -1 when a signal ended it; out
// and err hold everything written to stdout and stderr.
struct ProcessRun {
  int status = -1;
  std::string out, err;
};

// Runs the harness with `args`, `input` as standard input; waits for it.
ProcessRun run(const TempDir& dir, std::vector<std::string> args, const std::string& input) {
  // The input comes from a file and the output goes to files, so the child reads to a real end of
  // input and the parent can simply wait; no pipe buffer can fill while nobody reads it.
  auto in = dir.write("stdin.txt", input);
  auto out = dir / "stdout.txt";
  auto err = dir / "stderr.txt";
  // In the child, the three files replace descriptors 0, 1 and 2 before exec, and exit code 127
  // marks an exec that failed.
  pid_t pid = ::fork();
  if (pid == 0) {
    int fd_in = ::open(in.c_str(), O_RDONLY);
    int fd_out = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int fd_err = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(fd_in, 0);
    ::dup2(fd_out, 1);
    ::dup2(fd_err, 2);
    // argv[0] is the harness path. The other pointers point into `args`, this function's own copy,
    // which lives until execv replaces the process.
    std::vector<char*> argv{const_cast<char*>(kHarness.c_str())};
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execv(kHarness.c_str(), argv.data());
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  // A run killed by a signal reports -1, so a test asserting status 0 fails instead of reading a
  // stray code.
  return ProcessRun{WIFEXITED(status) ? WEXITSTATUS(status) : -1, read_file(out), read_file(err)};
}

// Each newline-separated line must hold one JSON value, which is what the harness writes for each
// answer.
std::vector<Json> lines(const std::string& text) {
  std::vector<Json> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(Json::parse(line));
  return out;
}

// An application's directories with a shipped demo database.
struct AppDirs {
  // One temporary root holds the data, cache and resource directories that args() points the
  // harness at.
  TempDir dir;
  // portfolio.db starts as a migrated copy: a fresh one costs over a second.
  AppDirs() {
    // The harness refuses to start without res/resources/demo.db, as the start-up failure test
    // shows.
    wendle_test::write_database(dir / "res" / "resources" / "demo.db");
    wendle_test::write_database(dir / "data" / "portfolio.db");
  }
  // The mode flag is always last, so tests can put extra options before it with `end() - 1`.
  std::vector<std::string> args(const std::string& mode) const {
    return {"--data-dir",     (dir / "data").string(), "--cache-dir", (dir / "cache").string(),
            "--resource-dir", (dir / "res").string(),  mode};
  }
};

// Nine input lines give eight answers. The blank line gets no answer, "not json" gets id null, and
// the request with no cmd still has its id [7] echoed.
TEST(Harness, StdioAnswersEachLineWithItsId) {
  AppDirs app;
  const std::string input = R"({"id":1,"cmd":"health_check","args":{}})"
                            "\n"
                            R"({"id":"two","cmd":"init_database"})"
                            "\n"
                            R"({"id":3,"cmd":"init_database","args":{"source":"Demo"}})"
                            "\n"
                            R"({"id":4,"cmd":"init_database","args":{"source":"demo"}})"
                            "\n"
                            R"({"id":5,"cmd":"Health_check","args":{}})"
                            "\n"
                            R"({"id":6,"cmd":"create_category","args":{"name":null}})"
                            "\n"
                            "\n"
                            "not json\n"
                            R"({"id":[7],"args":{}})"
                            "\n";
  ProcessRun r = run(app.dir, app.args("--stdio"), input);
  ASSERT_EQ(r.status, 0) << r.err;
  auto got = lines(r.out);
  ASSERT_EQ(got.size(), 8u) << r.out;
  // Comparing the text, not the parsed value, pins the field order to id, ok, reply.
  EXPECT_EQ(wendle_finance_lib::write_json(got[0]), R"({"id":1,"ok":true,"reply":true})");
  // A request with no args runs like one with empty args, and a command with no result replies
  // null.
  EXPECT_EQ(got[1], Json::parse(R"({"id":"two","ok":true,"reply":null})"));
  // Variant names match by case: "Demo" selects the demo portfolio, which then refuses the write,
  // while "demo" fails argument parsing.
  EXPECT_EQ(got[2], Json::parse(R"({"id":3,"ok":false,"error":"demo portfolio is read-only"})"));
  EXPECT_EQ(got[3]["error"],
            "invalid args `source` for command `init_database`: unknown variant `demo`, expected `Demo` or "
            "`Portfolio`");
  // Command names match by case as well.
  EXPECT_EQ(got[4]["error"], "Command Health_check not found");
  EXPECT_EQ(got[5]["error"],
            "invalid args `name` for command `create_category`: invalid type: null, expected a string");
  EXPECT_EQ(got[6], Json::parse(R"({"id":null,"ok":false,"error":"invalid request: not a JSON value"})"));
  EXPECT_EQ(got[7]["id"], Json::parse("[7]"));
  EXPECT_EQ(got[7]["ok"], false);
}

// Backup and restore run in two separate harness processes, so the restore starts with nothing
// from the first run in memory.
TEST(Harness, BackupThenRestoreBringsTheOldDatabaseBack) {
  AppDirs app;
  std::filesystem::create_directories(app.dir / "backups");
  const std::string backup =
      R"({"id":1,"cmd":"backup_database","args":{"backupPath":")" + (app.dir / "backups").string() + "\"}}\n";
  ProcessRun first = run(app.dir, app.args("--stdio"), backup);
  ASSERT_EQ(first.status, 0) << first.err;
  Json answer = lines(first.out).at(0);
  ASSERT_EQ(answer["ok"], true) << first.out;
  // The reply is this fixed text followed by the path of the backup file. rfind(prefix, 0) == 0 is
  // a starts-with check.
  const std::string prefix = "Database backed up to: ";
  std::string reply = answer["reply"];
  ASSERT_EQ(reply.rfind(prefix, 0), 0u) << reply;
  std::string backup_file = reply.substr(prefix.size());
  ASSERT_TRUE(std::filesystem::exists(backup_file)) << backup_file;

  // A change made after the backup...
  const auto portfolio = (app.dir / "data" / "portfolio.db").string();
  {
    // The direct connection sits in its own scope so it is closed before the restoring process
    // opens the file.
    auto conn = portfolio_core::db::open_connection(portfolio);
    ASSERT_TRUE(conn);
    ASSERT_TRUE(conn->execute_batch("CREATE TABLE after_backup (x INTEGER);"));
  }
  // ...is gone once the backup is restored.
  Json restore = {{"id", 2}, {"cmd", "restore_database"}, {"args", {{"backupFilePath", backup_file}}}};
  ProcessRun second = run(app.dir, app.args("--stdio"), wendle_finance_lib::write_json(restore) + "\n");
  ASSERT_EQ(second.status, 0) << second.err;
  Json restored = lines(second.out).at(0);
  ASSERT_EQ(restored["ok"], true) << second.out;
  EXPECT_NE(restored["reply"].get<std::string>().find("Database restored successfully."), std::string::npos);

  auto conn = portfolio_core::db::open_connection(portfolio);
  ASSERT_TRUE(conn);
  // A count of 0 in sqlite_master means the table made after the backup is gone.
  auto count = conn->query_row("SELECT count(*) FROM sqlite_master WHERE name = 'after_backup'",
                               [](const portfolio_core::db::Row& row) { return row.get<int64_t>(0); });
  ASSERT_TRUE(count);
  EXPECT_EQ(*count, 0);
}

// A loopback port with nothing listening on it.
int closed_port() {
  // Binding to port 0 on loopback gets a free port from the kernel, and getsockname reads which
  // one. Closing the socket leaves the port with nothing listening, so a connection to it is
  // refused at once.
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof addr;
  ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &size);
  ::close(fd);
  // The port is in network byte order in the address and is returned in host order.
  return ntohs(addr.sin_port);
}

// Answers written from worker threads while the input is still being read:
// every line stays one whole answer, and every request is answered once.
TEST(Harness, StdioAnswersManyRequestsInOneGoEachExactlyOnce) {
  AppDirs app;
  std::vector<std::string> args = app.args("--stdio");
  // The chart service URL goes before the mode flag and points at the closed port, so every price
  // fetch fails quickly with a refused connection.
  args.insert(args.end() - 1, {"--chart-base-url", "http://127.0.0.1:" + std::to_string(closed_port())});
  // 300 requests mix async fetches with quick synchronous commands, so worker answers are written
  // while later lines are still being read.
  const int kRequests = 300;
  std::string input;
  for (int id = 0; id < kRequests; ++id) {
    Json request = {{"id", id}};
    // The request kind follows id % 3: id 3 is a fetch that fails, id 4 is health_check and id 5
    // is get_onboarding_state.
    if (id % 3 == 0) {
      request["cmd"] = "fetch_current_price";  // async, fails at once
      request["args"] = {{"symbol", "SPY"}};
    } else {
      request["cmd"] = id % 3 == 1 ? "health_check" : "get_onboarding_state";
    }
    input += wendle_finance_lib::write_json(request) + "\n";
  }
  // A clash needs a worker's answer to meet the reading of a line; a few
  // runs make one all but certain where the two are not kept apart.
  for (int attempt = 0; attempt < 10; ++attempt) {
    SCOPED_TRACE("run " + std::to_string(attempt + 1));
    ProcessRun r = run(app.dir, args, input);
    ASSERT_EQ(r.status, 0) << r.err;
    // One counter for each id catches both answers that are missing and answers that are repeated.
    std::vector<int> answered(kRequests, 0);
    std::istringstream out(r.out);
    for (std::string line; std::getline(out, line);) {
      // With the failure flag off, a torn or merged line parses to a non-object instead of
      // throwing, so the assertion below reports that line.
      Json answer = Json::parse(line, nullptr, false);
      ASSERT_TRUE(answer.is_object() && answer["id"].is_number_integer()) << line;
      const int id = answer["id"];
      ASSERT_TRUE(id >= 0 && id < kRequests) << line;
      ++answered[id];
      // Only fetches fail, so ok must be false exactly when id % 3 == 0.
      EXPECT_EQ(answer["ok"], id % 3 != 0) << line;
      // A request not yet begun when the input ends is abandoned with the rest.
      if (id % 3 == 0) {
        EXPECT_TRUE(answer["error"] == "The price service did not answer (connection refused)" ||
                    answer["error"] == "The price service did not answer (the application is closing)")
            << line;
      }
    }
    // Every id answered exactly once, even the fetches abandoned when the input ends.
    for (int id = 0; id < kRequests; ++id) ASSERT_EQ(answered[id], 1) << "id " << id;
  }
}

// The input closes while a split check waits for a silent chart service
// (each request's limit is 10 s): the process ends within a few seconds, the
// check answered with every symbol not answered and nothing of it stored,
// and a write sent before the close done.
TEST(Harness, ClosingTheInputDuringACheckAbandonsItsRequests) {
  AppDirs app;
  // In Hold mode the fake chart server takes requests and never answers them.
  wendle_test::FakeChartServer silent;
  silent.set_mode(wendle_test::FakeChartServer::Mode::Hold);
  std::vector<std::string> args = app.args("--stdio");
  // The check's chart requests go to the silent server.
  args.insert(args.end() - 1, {"--chart-base-url", silent.base_url()});
  const Json symbols = {"QXRA", "QXRB", "QXRC", "QXRD", "QXRE", "QXRF", "QXRG", "QXRH"};
  const std::string input =
      write_json(Json{{"id", 1}, {"cmd", "check_decision_splits"}, {"args", {{"symbols", symbols}}}}) + "\n" +
      write_json(
          Json{{"id", 2}, {"cmd", "create_sleeve"}, {"args", {{"sleeveId", "z61"}, {"name", "Kept"}}}}) +
      "\n";

  // A pipe instead of a file keeps the harness's input open until the test closes the write end.
  int to_child[2];
  ASSERT_EQ(::pipe(to_child), 0);
  const auto out = app.dir / "stdout.txt";
  pid_t pid = ::fork();
  if (pid == 0) {
    ::close(to_child[1]);
    // The child must close its copy of the write end first, or closing the parent's copy would
    // never give the harness end of input.
    int fd_out = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(to_child[0], 0);
    ::dup2(fd_out, 1);
    std::vector<char*> argv{const_cast<char*>(kHarness.c_str())};
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execv(kHarness.c_str(), argv.data());
    ::_exit(127);
  }
  ::close(to_child[0]);
  // The whole input is written in one go while the pipe stays open. Request 2, the sleeve write,
  // is sent before the close.
  ASSERT_EQ(::write(to_child[1], input.data(), input.size()), static_cast<ssize_t>(input.size()));
  // Held: the service has the check's first requests and answers none.
  const auto asked_by = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (silent.requests().empty() && std::chrono::steady_clock::now() < asked_by)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_FALSE(silent.requests().empty());

  ::close(to_child[1]);
  // Closing the write end is what the harness sees as end of input. The 3 s limit is counted from
  // here.
  const auto closed = std::chrono::steady_clock::now();
  int status = 0;
  bool ended = false;
  // WNOHANG polling checks the exit without blocking. A harness still running after 3 s is killed
  // and reaped so no process outlives the test.
  while (!ended && std::chrono::steady_clock::now() - closed < std::chrono::seconds(3)) {
    ended = ::waitpid(pid, &status, WNOHANG) == pid;
    if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (!ended) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
  }
  ASSERT_TRUE(ended) << "still running 3 s after its input closed";
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  std::map<int, Json> answers;
  // Answers are keyed by id. Exactly two are expected, one for the check and one for the write.
  for (const Json& line : lines(read_file(out))) answers[line["id"].get<int>()] = line;
  ASSERT_EQ(answers.size(), 2u);
  ASSERT_EQ(answers[1]["ok"], true) << answers[1];
  // No symbol got an answer, so all eight are listed as not answered.
  EXPECT_EQ(answers[1]["reply"]["symbols_answered"], Json::array());
  EXPECT_EQ(answers[1]["reply"]["symbols_not_answered"].size(), symbols.size());
  EXPECT_EQ(answers[2]["ok"], true) << answers[2];

  auto db = portfolio_core::db::open_connection((app.dir / "data" / "portfolio.db").string());
  ASSERT_TRUE(db);
  // A failed query counts as -1, so it cannot pass for an empty table.
  auto count = [&](const char* sql) {
    auto n = db->query_row(sql, [](const portfolio_core::db::Row& r) { return r.get<int64_t>(0); });
    return n ? *n : -1;
  };
  // The abandoned check stored nothing, but the sleeve written before the close is there.
  EXPECT_EQ(count("SELECT COUNT(*) FROM price_split_answers"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM sleeves WHERE sleeve_id = 'z61'"), 1);
}

// The resource directory has no resources/demo.db, so set-up fails. The harness exits with 101,
// writes nothing to stdout, and prints the message with the full missing path to stderr.
TEST(Harness, StartupFailureExits101WithTheDesktopMessage) {
  TempDir dir;
  ProcessRun r = run(dir,
                     {"--data-dir", (dir / "data").string(), "--cache-dir", (dir / "cache").string(),
                      "--resource-dir", (dir / "none").string(), "--stdio"},
                     R"({"id":1,"cmd":"health_check"})"
                     "\n");
  EXPECT_EQ(r.status, 101);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err,
            "Failed to setup app: error encountered during setup hook: path error: Bundled demo.db not "
            "found at " +
                (dir / "none" / "resources" / "demo.db").string() + "\n");
}

// ---- HTTP mode ----------------------------------------------------------------

struct HttpReply {
  // status stays 0 when the connection fails or the reply has no blank line ending its headers.
  int status = 0;
  std::string head;  // status line and headers
  std::string body;
};

// Each request gets its own connection, and the reply is read until the server closes it. The
// status comes from the three characters after "HTTP/1.1 ": in "HTTP/1.1 403 Forbidden", substr(9,
// 3) gives "403".
HttpReply http(int port, const std::string& request) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  HttpReply reply;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return reply;
  }
  ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
  std::string data;
  char buf[4096];
  for (ssize_t n; (n = ::recv(fd, buf, sizeof buf, 0)) > 0;) data.append(buf, static_cast<size_t>(n));
  ::close(fd);
  size_t split = data.find("\r\n\r\n");
  if (split == std::string::npos) return reply;
  reply.head = data.substr(0, split);
  reply.body = data.substr(split + 4);
  reply.status = std::stoi(reply.head.substr(9, 3));
  return reply;
}

// Builds a POST to /__ipc/<cmd> whose Content-Length is the body's byte count. Each header in
// extra_headers must end with "\r\n".
std::string post(const std::string& cmd, const std::string& body, const std::string& extra_headers) {
  return "POST /__ipc/" + cmd + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + extra_headers +
         "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// A harness in --http mode, stopped (SIGTERM) when it goes out of scope.
struct HttpHarness {
  pid_t pid = -1;
  // Reads the harness's stdout, which carries the address line. pid is -1 when no harness is
  // running.
  FILE* from_child = nullptr;
  int port = 0;
  std::string token;

  // Starts it and reads the address line it prints; false when there is none.
  bool start(std::vector<std::string> args) {
    // Only stdout is piped back; the harness's stderr stays the test's own.
    int out[2];
    if (::pipe(out) != 0) return false;
    pid = ::fork();
    if (pid == 0) {
      ::dup2(out[1], 1);
      ::close(out[0]);
      std::vector<char*> argv{const_cast<char*>(kHarness.c_str())};
      for (auto& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      ::execv(kHarness.c_str(), argv.data());
      ::_exit(127);
    }
    ::close(out[1]);
    // fdopen wraps the read end so fgets can read the first line.
    from_child = ::fdopen(out[0], "r");
    char line[256] = {0};
    char secret[64] = {0};
    if (std::fgets(line, sizeof line, from_child) == nullptr) return false;
    if (std::sscanf(line, "http://127.0.0.1:%d/ token=%63s", &port, secret) != 2) return false;
    token = secret;
    return true;
  }
  // Stops it; its wait status.
  int stop() {
    // pid is reset after the wait, so a second call, such as the one from the destructor, signals
    // nothing and returns status 0.
    int status = 0;
    if (pid > 0) {
      ::kill(pid, SIGTERM);
      ::waitpid(pid, &status, 0);
      pid = -1;
    }
    if (from_child) std::fclose(from_child);
    from_child = nullptr;
    return status;
  }
  // Running stop() in the destructor ends the harness even when an ASSERT leaves the test early.
  ~HttpHarness() { stop(); }
};

TEST(Harness, HttpServesFilesFreelyAndCommandsOnlyWithTokenAndOwnOrigin) {
  AppDirs app;
  app.dir.write("web/index.html", "<!doctype html><div id=\"root\"></div>");
  // A hashed asset file beside index.html, for the file-serving cases below.
  app.dir.write("web/assets/app-ABCDEFGH.js", "console.log(1)");
  auto args = app.args("--http");
  args.push_back("--web-dir");
  args.push_back((app.dir / "web").string());

  HttpHarness harness;
  ASSERT_TRUE(harness.start(args));
  const int port = harness.port;
  const std::string origin = "http://127.0.0.1:" + std::to_string(port);
  // The token travels in its own header; without it, or with it wrong, commands answer 403.
  const std::string with_token = "X-Wendle-Token: " + harness.token + "\r\n";

  struct Case {
    std::string request;
    int status;
    std::string body;  // "" = not checked
  };
  // Commands need the right token, and any Origin header other than the harness's own address,
  // "null" included, is refused even with the token. Having no Origin is allowed, and an empty
  // body runs like "{}". Command errors come back as 400 with the error as a JSON string. GET on a
  // command path gets 405, and static files need no token.
  const Case cases[] = {
      {post("health_check", "{}", ""), 403, ""},
      {post("health_check", "{}", "X-Wendle-Token: wrong\r\n"), 403, ""},
      {post("health_check", "{}", with_token + "Origin: http://evil.example\r\n"), 403, ""},
      {post("health_check", "{}", with_token + "Origin: null\r\n"), 403, ""},
      {post("health_check", "{}", with_token), 200, "true"},
      {post("health_check", "", with_token + "Origin: " + origin + "\r\n"), 200, "true"},
      {post("init_database", R"({"source":"Demo"})", with_token), 400, "\"demo portfolio is read-only\""},
      {post("nope", "{}", with_token), 400, "\"Command nope not found\""},
      {post("init_database", "{not json", with_token), 400, ""},
      {"GET /__ipc/health_check HTTP/1.1\r\n" + with_token + "\r\n", 405, ""},
      {"GET /assets/app-ABCDEFGH.js HTTP/1.1\r\n\r\n", 200, "console.log(1)"},
  };
  for (const Case& c : cases) {
    HttpReply r = http(port, c.request);
    EXPECT_EQ(r.status, c.status) << c.request << "\n" << r.head;
    if (!c.body.empty()) {
      EXPECT_EQ(r.body, c.body) << c.request;
    }
  }

  // An unknown asset path falls back to index.html with status 200, served as HTML with the
  // content security policy header.
  HttpReply page = http(port, "GET /assets/missing-12345678.js HTTP/1.1\r\n\r\n");
  EXPECT_EQ(page.status, 200);
  EXPECT_EQ(page.body, "<!doctype html><div id=\"root\"></div>");
  EXPECT_NE(page.head.find("Content-Type: text/html\r\n"), std::string::npos) << page.head;
  EXPECT_NE(page.head.find("Content-Security-Policy: default-src 'self'; script-src 'self'; style-src 'self' "
                           "'unsafe-inline'; img-src 'self' asset: https://*; connect-src 'self' ipc: "
                           "http://localhost:*\r\n"),
            std::string::npos)
      << page.head;

  // The test expects SIGTERM itself to end the process, not an exit code chosen by the harness.
  const int status = harness.stop();
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
}

// A reply the command writes as JSON text itself (the proposals) and a tree
// reply reach the stdio line and the HTTP body exactly as the command gave
// them, texts that need escaping included.
TEST(Harness, RepliesReachStdioLinesAndHttpBodiesUnchanged) {
  using wendle_finance_lib::commands::allocation_decisions::format_ymd;
  using wendle_finance_lib::commands::allocation_decisions::today_utc;
  // day(n) is the UTC date n days ago as a quoted SQL literal. The trades stay within the 365-day
  // lookback of the first case.
  auto day = [](int n) {
    return std::string("'").append(format_ymd(today_utc() - std::chrono::days(n))) + "'";
  };
  // The symbols and account ids hold a quote, a backslash, non-ASCII bytes and a control byte, all
  // of which need escaping in JSON.
  const wendle_test::Seed trades = [&](portfolio_core::db::Connection& c) {
    auto r = c.execute_batch(
        "INSERT INTO transactions (id, order_date, settlement_date, symbol, quantity, price, action_type, "
        "amount, "
        "account_id) VALUES "
        "(1, " +
        day(40) + ", " + day(40) +
        ", 'A\"\\1', -10, 100.1, 'SELL', 1001, 'X\xC3\xA9'), "
        "(2, " +
        day(35) + ", " + day(35) +
        ", 'B\xE2\x82\xAC', 10, 105.3, 'BUY', -1053, 'X\xC3\xA9'), "
        "(3, " +
        day(20) + ", " + day(20) + ", 'C\x01', -3, 0.1, 'SELL', 0.3, 'X2');");
    ASSERT_TRUE(r) << r.error().text();
  };
  AppDirs app;
  // The same seed goes into the harness's database and into an in-process fixture, whose unparsed
  // replies give the exact text expected.
  wendle_test::write_database(app.dir / "data" / "portfolio.db", trades);
  wendle_test::AppFixture in_process(wendle_test::AppFixtureOptions{{}, trades});

  struct Case {
    std::string cmd;
    Json args;
    bool ready;  // the command writes its reply as JSON text
  };
  const Case cases[] = {
      {"propose_allocation_decisions", {{"lookbackDays", 365}}, true},
      {"propose_allocation_decisions", {{"lookbackDays", 0}}, true},
      {"get_onboarding_state", Json::object(), false},
  };
  std::string input;
  std::vector<std::string> expected;
  for (const Case& c : cases) {
    auto answer = in_process.call_unparsed(c.cmd, c.args);
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_EQ(wendle_finance_lib::is_ready_json(*answer), c.ready) << c.cmd;
    expected.push_back(wendle_finance_lib::write_json(*answer));
    // Ids come from expected.size() after each push, so they run 1, 2, 3.
    input += wendle_finance_lib::write_json(Json{{"id", expected.size()}, {"cmd", c.cmd}, {"args", c.args}}) +
             "\n";
  }
  // The expected reply really holds the escaped quote and backslash, so the comparisons below test
  // escaping and do not pass on plain text.
  ASSERT_NE(expected[0].find(R"("A\"\\1")"), std::string::npos) << expected[0];
  ASSERT_NE(expected[0].find("\xE2\x82\xAC"), std::string::npos) << expected[0];

  ProcessRun stdio = run(app.dir, app.args("--stdio"), input);
  ASSERT_EQ(stdio.status, 0) << stdio.err;
  std::string want;
  for (size_t i = 0; i < expected.size(); ++i)
    want += "{\"id\":" + std::to_string(i + 1) + ",\"ok\":true,\"reply\":" + expected[i] + "}\n";
  EXPECT_EQ(stdio.out, want);

  HttpHarness harness;
  ASSERT_TRUE(harness.start(app.args("--http")));
  for (size_t i = 0; i < expected.size(); ++i) {
    // The same commands over HTTP must return the same bytes as the body.
    HttpReply r = http(harness.port, post(cases[i].cmd, wendle_finance_lib::write_json(cases[i].args),
                                          "X-Wendle-Token: " + harness.token + "\r\n"));
    EXPECT_EQ(r.status, 200) << r.head;
    EXPECT_EQ(r.body, expected[i]) << cases[i].cmd;
  }
}

}  // namespace
