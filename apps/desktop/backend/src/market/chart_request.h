// The request to the chart service: where it goes and what it asks for.
// The service's address is a setting (ChartServiceConfig); it must be an
// https:// address, or an http:// address of this machine's loopback
// interface (127.0.0.0/8, localhost, [::1]) so that tests can run a plain
// local server without any weakening of certificate checks. Pure functions.
#pragma once

#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace wendle_finance_lib::market {

struct ChartServiceConfig {
  std::string base_url;             // scheme://host[:port], no path
  long connect_timeout_ms = 10000;  // time allowed to connect
  long total_timeout_ms = 30000;    // time allowed for the whole request
  // Once set, a request in flight is abandoned within about a second and
  // none is begun: it ends as one without an answer. Null: never.
  const std::atomic<bool>* abandon = nullptr;

  static ChartServiceConfig with_base_url(std::string base_url) {
    ChartServiceConfig c;
    c.base_url = std::move(base_url);
    return c;
  }
};

// A checked base URL: the text to put before the path, and whether it may
// use plain http (loopback only).
struct ChartEndpoint {
  std::string base;  // without trailing slash
  bool loopback_http = false;
};

// nullopt when `base_url` is not an accepted address.
std::optional<ChartEndpoint> check_base_url(std::string_view base_url);

// The symbol as one path segment: every byte that a path segment does not
// allow is percent-encoded (upper-case hex), so "^GSPC" becomes "%5EGSPC"
// while "BRK.B" and "EURUSD=X" stay as they are; the dot segments "." and
// ".." are encoded as %2E so that nothing on the way collapses them.
std::string encode_path_segment(std::string_view symbol);

// Unix seconds of 00:00:00 UTC of `day`.
long long unix_midnight(std::chrono::sys_days day);

// What a request asks for besides the daily bars.
enum class ChartEvents {
  None,
  Splits,  // the symbol's stock splits in the range
};

// "/v8/finance/chart/<symbol>?interval=1d&period1=<from>&period2=<day after to>",
// followed by "&events=split" when the splits are asked for.
std::string chart_target(std::string_view symbol, std::chrono::sys_days from, std::chrono::sys_days to,
                         ChartEvents events = ChartEvents::None);

}  // namespace wendle_finance_lib::market
