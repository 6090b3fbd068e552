/*
 * Turns a request target into a site path, then tries a fixed list of fallbacks against a
 * FileProvider. The file found is tagged with a content type by its extension, and HTML pages also
 * get the security policy. folder_provider reads files below a root; it refuses NUL bytes, ".."
 * segments and canonical paths that end outside the root.
 */
#include "lib/web/asset_lookup.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace wendle_finance_lib::web {
namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool ends_with(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

std::optional<Asset> make_asset(const std::string& path, std::string body) {
  Asset a{path, content_type_for(path), std::move(body), std::nullopt};
  // The policy follows from the content type, so only paths ending in ".html" carry it.
  if (a.content_type == "text/html") a.content_security_policy = std::string(kContentSecurityPolicy);
  return a;
}

}  // namespace

std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // Both hex digits must be present: "%2F" becomes "/", while "%2" at the end and "%zz" are kept
    // as written. "%00" yields a NUL byte, which folder_provider refuses.
    if (text[i] == '%' && i + 2 < text.size()) {
      int hi = hex_value(text[i + 1]);
      int lo = hex_value(text[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
        continue;
      }
    }
    out.push_back(text[i]);
  }
  return out;
}

std::string request_path(std::string_view target) {
  // With no "?" or "#", npos makes substr take the whole target.
  size_t end = target.find_first_of("?#");
  std::string path = percent_decode(target.substr(0, end));
  // An empty target becomes "/", and "a/b" becomes "/a/b".
  if (path.empty() || path[0] != '/') path.insert(path.begin(), '/');
  return path;
}

std::string content_type_for(std::string_view path) {
  struct Kind {
    std::string_view extension;
    std::string_view type;
  };
  static constexpr Kind kKinds[] = {
      {".html", "text/html"},    {".js", "text/javascript"},    {".mjs", "text/javascript"},
      {".css", "text/css"},      {".png", "image/png"},         {".woff2", "font/woff2"},
      {".svg", "image/svg+xml"}, {".json", "application/json"}, {".ico", "image/x-icon"},
      {".txt", "text/plain"},
  };
  for (const Kind& k : kKinds) {
    // Table order and case matter: the first suffix that matches wins, and ".HTML" falls through
    // to octet-stream.
    if (ends_with(path, k.extension)) return std::string(k.type);
  }
  return "application/octet-stream";
}

std::optional<Asset> lookup_asset(std::string_view target, const FileProvider& files) {
  const std::string path = request_path(target);
  // For "/reports" the tries are "/reports", "/reports.html", "/reports/index.html" and then
  // "/index.html". For "/" they are "/", "/.html", "/index.html", "/index.html". Any unknown path
  // therefore gets the start page.
  const std::string candidates[] = {
      path,
      path + ".html",
      ends_with(path, "/") ? path + "index.html" : path + "/index.html",
      "/index.html",
  };
  for (const std::string& candidate : candidates) {
    // The Asset records the candidate that matched, so "/reports" served from "/reports.html" is
    // typed text/html.
    if (auto body = files(candidate)) return make_asset(candidate, std::move(*body));
  }
  return std::nullopt;
}

FileProvider folder_provider(std::string root) {
  namespace fs = std::filesystem;
  return [root = fs::path(std::move(root))](const std::string& path) -> std::optional<std::string> {
    if (path.find('\0') != std::string::npos) return std::nullopt;
    // relative_path drops the leading "/". Without it, joining onto the root would replace the
    // root.
    fs::path relative = fs::path(path).relative_path();
    for (const auto& part : relative) {
      if (part == "..") return std::nullopt;
    }
    std::error_code ec;
    // The root is resolved on each call, so links in the root itself are followed before the
    // comparison below.
    fs::path base = fs::canonical(root, ec);
    if (ec) return std::nullopt;
    // canonical fails for a missing file, which gives none; directories give none through the
    // regular-file check.
    fs::path full = fs::canonical(base / relative, ec);
    if (ec || !fs::is_regular_file(full, ec)) return std::nullopt;
    // Symbolic links may not lead outside the folder.
    if (std::mismatch(base.begin(), base.end(), full.begin(), full.end()).first != base.end()) {
      return std::nullopt;
    }
    // The whole file is read in binary mode, unchanged.
    std::ifstream in(full, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream body;
    body << in.rdbuf();
    return body.str();
  };
}

}  // namespace wendle_finance_lib::web
