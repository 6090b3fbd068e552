// Serving the web user interface's files: the path lookup with its fallbacks,
// the content types and the content security policy of HTML pages. Pure
// functions over a FileProvider, so the desktop shell (embedded, compressed
// assets) and the test harness (files of a folder) answer alike.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace wendle_finance_lib::web {

// Sent with every HTML page.
inline constexpr std::string_view kContentSecurityPolicy =
    "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; "
    "img-src 'self' asset: https://*; connect-src 'self' ipc: http://localhost:*";

// The bytes of the file at `path` (absolute within the site, e.g.
// "/assets/app.js"), or none when there is no such file.
using FileProvider = std::function<std::optional<std::string>(const std::string& path)>;

struct Asset {
  std::string path;          // the path that was found
  std::string content_type;  // e.g. "text/html", "text/javascript"
  std::string body;
  std::optional<std::string> content_security_policy;  // set for HTML pages
};

// "%2F" and friends decoded; an invalid escape is kept as written.
std::string percent_decode(std::string_view text);

// The path of a request target: query and fragment removed, percent-decoded,
// a leading "/" ensured.
std::string request_path(std::string_view target);

// By file extension: html, js/mjs, css, png, woff2, and a few more;
// "application/octet-stream" otherwise.
std::string content_type_for(std::string_view path);

// Looks `target` up: the path itself, then path + ".html", then
// path + "/index.html", finally "/index.html". None only when even the page
// "/index.html" is missing.
std::optional<Asset> lookup_asset(std::string_view target, const FileProvider& files);

// A provider over the files below `root`. Paths with ".." segments, NUL bytes
// or leading outside `root` through a symbolic link give none.
FileProvider folder_provider(std::string root);

}  // namespace wendle_finance_lib::web
