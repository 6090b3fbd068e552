// The sleeve histories read under steady writes, in process: one client
// awaits two sleeves' four histories in turn while another adds and removes
// a symbol of a third sleeve every 100 ms, on an application connection of
// their own (opened for the run, so its kept copies start cold).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace wendle_bench {

struct SteadyRun {
  long histories = 0;  // history calls answered
  long writes = 0;     // membership writes answered
  uint64_t holding_loads = 0, restarts = 0, pieces = 0;
  double longest_piece_ms = 0;
  std::string error;  // set when a call failed
};

// Runs for `seconds`, with the writes or without them. `sleeves` are the
// ids of the two sleeves read and of the one written, and `symbol` a member
// of the written one, which it holds again at the end.
SteadyRun steady_reads(const std::filesystem::path& demo, const std::filesystem::path& portfolio,
                       const std::string (&sleeves)[3], const std::string& symbol, bool with_writes,
                       double seconds);

// Copies `from` to `to` with its snapshots repeated (each copy dated 11
// years earlier than the last) until holding_history has at least `rows`
// rows; gives the rows it then has, or -1 with `error` set.
int64_t grown_copy(const std::filesystem::path& from, const std::filesystem::path& to, int64_t rows,
                   std::string& error);

}  // namespace wendle_bench
