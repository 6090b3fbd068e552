// wendle-fake-chart-server: the tests' fake chart service as a program, for
// trying the harness by hand. Listens on 127.0.0.1, prints "port <n>" on its
// first line, answers every request with one canned body and logs each
// request target on stderr. Runs until its standard input closes.
//
//   wendle-fake-chart-server [--port N] [--status S] [--body FILE]
//
// Without --body it answers three daily closes (2024-01-02 to 2024-01-04).
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>

#include "support/fake_chart_server.h"

int main(int argc, char** argv) {
  int port = 0;
  int status = 200;
  std::string body =
      wendle_test::chart_body({{1704205800, 4700.5}, {1704292200, 4705.0}, {1704378600, 4690.25}});
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--port")) {
      port = std::atoi(argv[i + 1]);
    } else if (!std::strcmp(argv[i], "--status")) {
      status = std::atoi(argv[i + 1]);
    } else if (!std::strcmp(argv[i], "--body")) {
      std::ifstream in(argv[i + 1], std::ios::binary);
      if (!in) {
        std::cerr << "cannot read " << argv[i + 1] << "\n";
        return 2;
      }
      std::stringstream ss;
      ss << in.rdbuf();
      body = ss.str();
    } else {
      std::cerr << "usage: wendle-fake-chart-server [--port N] [--status S] [--body FILE]\n";
      return 2;
    }
  }
  wendle_test::FakeChartServer server(port);
  server.respond(status, body);
  std::cout << "port " << server.port() << std::endl;
  std::atomic<bool> done{false};
  size_t seen = 0;
  auto log_new = [&server, &seen] {
    auto requests = server.requests();
    for (; seen < requests.size(); ++seen)
      std::cerr << requests[seen].method << " " << requests[seen].target << "\n";
  };
  std::thread log([&log_new, &done] {
    while (!done) {
      log_new();
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  });
  std::string line;
  while (std::getline(std::cin, line)) {
  }
  done = true;
  log.join();
  log_new();
  return 0;
}
