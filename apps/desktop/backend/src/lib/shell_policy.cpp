/*
 * Answers the shell's questions by plain string comparison. It decides which addresses the web
 * view may show, which operations and link addresses the page may use, and which file name a
 * download gets. No function here touches the file system: download_destination asks the caller's
 * `exists` callback about each candidate name.
 */
#include "lib/shell_policy.h"

#include <array>

namespace wendle_finance_lib::shell_policy {
namespace {

constexpr std::string_view kAppOrigin = "wendle://localhost";

// substr clamps to the string's end, so a string shorter than the prefix just compares unequal.
bool starts_with(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

bool is_word_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

}  // namespace

bool is_app_uri(std::string_view uri) {
  if (!starts_with(uri, kAppOrigin)) return false;
  if (uri.size() == kAppOrigin.size()) return true;
  const char next = uri[kAppOrigin.size()];
  return next == '/' || next == '?' || next == '#';
}

bool navigation_allowed(std::string_view uri) {
  if (uri == "about:blank") return true;
  if (starts_with(uri, "blob:")) uri.remove_prefix(5);
  return is_app_uri(uri);
}

bool operation_granted(std::string_view operation) {
  // Exact, case-sensitive match against the two granted names; "Shell|open" is refused.
  static constexpr std::array<std::string_view, 2> kGranted = {"dialog|open", "shell|open"};
  for (std::string_view g : kGranted) {
    if (operation == g) return true;
  }
  return false;
}

std::string operation_refused(std::string_view operation) {
  return "Operation " + std::string(operation) + " is not allowed";
}

bool link_may_open(std::string_view url) {
  for (char c : url) {
    const auto u = static_cast<unsigned char>(c);
    // Any byte up to space, or DEL, refuses the whole address before the prefixes are looked at;
    // bytes from 0x80 up pass.
    if (u <= 0x20 || u == 0x7F) return false;
  }
  static constexpr std::array<std::string_view, 4> kPrefixes = {"mailto:", "tel:", "http://", "https://"};
  for (std::string_view p : kPrefixes) {
    if (!starts_with(url, p)) continue;
    // A word character, then at least one more character.
    return url.size() >= p.size() + 2 && is_word_char(url[p.size()]);
  }
  return false;
}

std::filesystem::path download_destination(const std::filesystem::path& dir, std::string_view suggested,
                                           const std::function<bool(const std::filesystem::path&)>& exists) {
  std::string name(suggested);
  // Both separators count, so "a\\b/c.csv" and "a/b\\c.csv" both become "c.csv".
  if (auto slash = name.find_last_of("/\\"); slash != std::string::npos) name.erase(0, slash + 1);
  if (name.empty() || name == "." || name == "..") name = "download";
  std::filesystem::path candidate = dir / name;
  if (!exists(candidate)) return candidate;

  // "report.csv" -> "report (1).csv"; a leading dot is part of the stem.
  std::string stem = name;
  std::string ext;
  // dot > 0 keeps a leading dot in the stem: ".env" becomes ".env (1)", and "a.tar.gz" becomes
  // "a.tar (1).gz".
  if (auto dot = name.find_last_of('.'); dot != std::string::npos && dot > 0) {
    stem = name.substr(0, dot);
    ext = name.substr(dot);
  }
  // No upper bound: the count grows until the callback reports a free name.
  for (int n = 1;; ++n) {
    candidate = dir / (stem + " (" + std::to_string(n) + ")" + ext);
    if (!exists(candidate)) return candidate;
  }
}

}  // namespace wendle_finance_lib::shell_policy
