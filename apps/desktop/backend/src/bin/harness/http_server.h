// The harness's HTTP mode, for browser tests of the web user interface
// against the real command bridge. Loopback only, one thread per connection,
// HTTP/1.1 with Content-Length bodies and "Connection: close".
//
//   GET/HEAD <path>        the web folder's files, looked up and typed like the
//                          desktop shell's embedded assets (fallbacks to
//                          index.html, content security policy on HTML pages)
//   POST /__ipc/<command>  body = the JSON arguments (empty body = {});
//                          200 with the reply JSON, or 400 with the error text
//                          as a JSON string. Requires the header
//                          "X-Wendle-Token: <token>" (403 otherwise); a request
//                          whose Origin header is not the served origin is
//                          refused (403) as well.
//
// Sync commands are dispatched one at a time, as on the desktop's main
// thread; async ones answer when their task ends.
#pragma once

#include <string>

#include "lib/bridge/dispatcher.h"

namespace wendle_harness {

struct HttpOptions {
  int port = 0;         // 0: a free port chosen by the system
  std::string web_dir;  // folder served for GET
  std::string token;    // required on /__ipc/ requests
};

// Binds 127.0.0.1, prints "http://127.0.0.1:<port>/ token=<token>" as the
// first line of standard output, then serves until the process is ended.
// Returns only when the socket cannot be set up (with a message on stderr).
int run_http(wendle_finance_lib::bridge::Dispatcher& dispatcher, const HttpOptions& options);

// 32 random hexadecimal digits from the system's random source.
std::string random_token();

}  // namespace wendle_harness
