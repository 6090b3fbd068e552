// What the desktop shell lets the page do: addresses it may show, the native
// operations it may call, links handed to the desktop, download names.
#include "lib/shell_policy.h"

#include <gtest/gtest.h>

#include <set>

namespace wendle_finance_lib::shell_policy {
namespace {

// is_app_uri accepts only the exact application origin; navigation_allowed also admits blob URLs
// of that origin and about:blank.
TEST(ShellPolicy, OnlyTheApplicationsOwnPagesMayBeShown) {
  struct Case {
    const char* uri;
    bool app;        // the application's own origin
    bool navigable;  // may be shown in the web view
  };
  // Lookalike hosts, user-info before the host, an explicit port, other schemes and the empty
  // string are all refused by both checks.
  const Case cases[] = {
      {"wendle://localhost/index.html", true, true},
      {"wendle://localhost", true, true},
      {"wendle://localhost/?x=1", true, true},
      {"wendle://localhost#top", true, true},
      {"blob:wendle://localhost/3f0c9a51-0d7e-4a8e-9d55-0f5a1f3c2b10", false, true},
      {"about:blank", false, true},
      {"wendle://localhost.example.com/index.html", false, false},
      {"wendle://localhost@example.com/", false, false},
      {"wendle://localhost:8080/", false, false},
      {"wendle://other/index.html", false, false},
      {"https://example.com/", false, false},
      {"http://localhost:5173/", false, false},
      {"file:///etc/passwd", false, false},
      {"blob:https://example.com/abc", false, false},
      {"about:srcdoc", false, false},
      {"", false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(is_app_uri(c.uri), c.app) << c.uri;
    EXPECT_EQ(navigation_allowed(c.uri), c.navigable) << c.uri;
  }
}

TEST(ShellPolicy, OnlyTheOpenDialogAndLinkOpeningAreGranted) {
  // Only these two exact strings are granted; case variants, a trailing space, the empty string
  // and every other operation are refused.
  const std::set<std::string> granted = {"dialog|open", "shell|open"};
  for (const char* op : {"dialog|open", "shell|open", "shell|execute", "shell|spawn", "shell|kill",
                         "shell|stdin_write", "window|set_size", "window|close", "fs|read_file",
                         "dialog|save", "Dialog|open", "dialog|open ", ""}) {
    EXPECT_EQ(operation_granted(op), granted.count(op) == 1) << op;
  }
  // A refusal names the operation exactly as it was asked for.
  EXPECT_EQ(operation_refused("shell|kill"), "Operation shell|kill is not allowed");
}

TEST(ShellPolicy, LinkFilterAcceptsOnlyWebMailAndPhoneAddresses) {
  struct Case {
    const char* url;
    bool opens;
  };
  // Only lowercase http, https, mailto and tel open, and only with something after the scheme; a
  // space or newline inside the address refuses it.
  const Case cases[] = {
      {"https://example.com/docs", true},
      {"http://example.com", true},
      {"mailto:someone@example.com", true},
      {"tel:5551234", true},
      {"https://x", false},  // a word character, then at least one more
      {"https://-bad.example", false},
      {"https://", false},
      {"mailto:", false},
      {"javascript:alert(1)", false},
      {"file:///etc/passwd", false},
      {"wendle://localhost/index.html", false},
      {"HTTPS://EXAMPLE.COM", false},
      {"https://example.com/a b", false},
      {"https://example.com/\nx", false},
      {"ftp://example.com/file", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(link_may_open(c.url), c.opens) << c.url;
}

TEST(ShellPolicy, DownloadsNeverOverwriteAndStayInTheFolder) {
  // The folder is never touched on disk; the exists lambda below plays the file system.
  const std::filesystem::path dir = "/home/u/Downloads";
  struct Case {
    const char* suggested;
    std::set<std::string> existing;
    const char* expected;
  };
  // The counter goes before the last extension (archive.tar.gz becomes "archive.tar (1).gz"), and
  // names with no extension or only a leading dot get it at the end. Any path is cut down to its
  // last part, and ".." or an empty name falls back to "download".
  const Case cases[] = {
      {"portfolio-export-2026-01-02.csv", {}, "portfolio-export-2026-01-02.csv"},
      {"portfolio-export-2026-01-02.csv",
       {"portfolio-export-2026-01-02.csv"},
       "portfolio-export-2026-01-02 (1).csv"},
      {"summary.md", {"summary.md", "summary (1).md", "summary (2).md"}, "summary (3).md"},
      {"archive.tar.gz", {"archive.tar.gz"}, "archive.tar (1).gz"},
      {".profile", {".profile"}, ".profile (1)"},
      {"README", {"README"}, "README (1)"},
      {"../../etc/passwd", {}, "passwd"},
      {"..", {}, "download"},
      {"", {"download"}, "download (1)"},
  };
  for (const Case& c : cases) {
    // A name counts as taken only if it is listed in existing and sits directly inside dir, so a
    // path that escaped the folder would never count as taken.
    auto exists = [&](const std::filesystem::path& p) {
      return p.parent_path() == dir && c.existing.count(p.filename().string()) == 1;
    };
    // Comparing the full path against dir / expected also checks that the result stays inside the
    // folder.
    EXPECT_EQ(download_destination(dir, c.suggested, exists), dir / c.expected) << c.suggested;
  }
}

}  // namespace
}  // namespace wendle_finance_lib::shell_policy
