// What the application hands to commands besides the database connections:
// its directories and settings. Built once at start-up; read-only afterwards.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>

namespace wendle_finance_lib {

struct AppHandle {
  std::filesystem::path data_dir;      // application data directory (portfolio.db lives here)
  std::filesystem::path cache_dir;     // application cache directory (the demo copy)
  std::filesystem::path resource_dir;  // application resources (resources/demo.db)
  std::string chart_base_url;          // base URL of the chart service, no trailing slash
  // The moment a command acts at (the day of the prices it sets): the system
  // clock; a test pins it.
  std::function<std::chrono::system_clock::time_point()> now = [] {
    return std::chrono::system_clock::now();
  };
};

}  // namespace wendle_finance_lib
