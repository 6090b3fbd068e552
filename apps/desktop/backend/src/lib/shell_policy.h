// What the desktop shell lets the page do, as pure functions:
//   - which addresses the web view may show (only the application's own
//     pages and the downloads they make; never a remote page, which would
//     otherwise reach the commands through the bridge),
//   - which page may use the bridge (the application's own origin only),
//   - which native operations the page may call besides the commands,
//   - which link addresses may be handed to the desktop's default handler,
//   - under which name a download is saved.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace wendle_finance_lib::shell_policy {

// "wendle://localhost" followed by the end, "/", "?" or "#".
bool is_app_uri(std::string_view uri);

// The web view may show: the application's own pages, blobs they made
// ("blob:wendle://localhost/..."), and "about:blank".
bool navigation_allowed(std::string_view uri);

// Native operations the page may call besides the commands. Granted:
// "dialog|open" (the open dialog) and "shell|open" (a link for the default
// handler). Everything else is refused; nothing can execute or spawn a
// program, kill one, or change the window.
bool operation_granted(std::string_view operation);

// "Operation <op> is not allowed"
std::string operation_refused(std::string_view operation);

// An address the desktop may open for a "_blank" link: "mailto:" or "tel:"
// followed by a word character, or "http://" / "https://" followed by a
// word character (the host's first), with at least one further character;
// never one holding control characters or blanks.
bool link_may_open(std::string_view url);

// The file a download is saved to: `dir` joined with the suggested name's
// last path component ("download" when it has none), made unique by
// " (1)", " (2)", ... before the extension when a file of that name exists.
std::filesystem::path download_destination(const std::filesystem::path& dir, std::string_view suggested,
                                           const std::function<bool(const std::filesystem::path&)>& exists);

}  // namespace wendle_finance_lib::shell_policy
