// The readings the page sends, at start and on each tab, with the ids taken
// from the listings as the page takes them, plus list_cash_flows and the
// export: the list the tests that judge every reading go through.
#pragma once

#include <functional>
#include <string>

#include "lib/bridge/json.h"

namespace wendle_test {

// Sends one reading and gives its reply (null when it failed).
using AskReading =
    std::function<wendle_finance_lib::Json(const std::string& cmd, wendle_finance_lib::Json args)>;

// Sends every reading through `ask`, in the page's order.
void send_page_readings(const AskReading& ask);

}  // namespace wendle_test
