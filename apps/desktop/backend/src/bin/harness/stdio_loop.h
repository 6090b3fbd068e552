// The harness's line protocol over standard input and output.
//
// One request per input line:  {"id": <any>, "cmd": "<name>", "args": {...}}
// One answer line per request, in the order the answers complete:
//   {"id": <same>, "ok": true, "reply": <json>}
//   {"id": <same>, "ok": false, "error": "<text>"}
// "args" may be left out (an empty object). A line that is not such a
// request is answered with "ok": false and the reason ("id" null when it
// cannot be read); blank lines are skipped. At the end of input the loop
// closes the dispatcher (Dispatcher::close): requests to the chart service in
// flight are abandoned, and it returns once every running task has answered.
#pragma once

#include <istream>
#include <ostream>

#include "lib/bridge/dispatcher.h"

namespace wendle_harness {

void run_stdio(wendle_finance_lib::bridge::Dispatcher& dispatcher, std::istream& in, std::ostream& out);

}  // namespace wendle_harness
