// The program's compiled-in identity and window settings. There is no
// configuration file: everything the desktop shell needs is here.
#pragma once

#include <string_view>

namespace wendle_finance_lib::app_config {

inline constexpr std::string_view kProductName = "WENDLE Terminal";
inline constexpr std::string_view kVersion = WENDLE_VERSION;
// Names the per-user data and cache folders.
inline constexpr std::string_view kIdentifier = "com.wendle.terminal";
inline constexpr std::string_view kPackageName = "wendle-finance";
// The project's one description (CMakeLists.txt), which the desktop entry shows too.
inline constexpr std::string_view kDescription = WENDLE_DESCRIPTION;
inline constexpr std::string_view kAuthors = "The WENDLE Terminal developers";

// The one window.
inline constexpr std::string_view kWindowLabel = "main";
inline constexpr std::string_view kWindowTitle = "WENDLE Terminal";
inline constexpr std::string_view kStartPage = "index.html";
inline constexpr int kWindowWidth = 1280;
inline constexpr int kWindowHeight = 1024;
inline constexpr int kWindowMinWidth = 1024;
inline constexpr int kWindowMinHeight = 700;

// The page is served from this scheme and host, never from the network.
inline constexpr std::string_view kAppScheme = "wendle";
inline constexpr std::string_view kAppHost = "localhost";

}  // namespace wendle_finance_lib::app_config
