// Web asset lookup: fallbacks, content types, the policy on HTML pages and
// the folder provider's refusal to leave its folder.
#include "lib/web/asset_lookup.h"

#include <gtest/gtest.h>

#include <map>

#include "support/temp_dir.h"

namespace wendle_finance_lib::web {
namespace {

TEST(AssetLookup, FallbacksAndContentTypes) {
  const std::map<std::string, std::string> files = {
      {"/index.html", "<html>root</html>"},
      {"/assets/app-ABCDEFGH.js", "js"},
      {"/assets/site.css", "css"},
      {"/assets/logo.png", "png"},
      {"/assets/Inter-Regular-ABCDEFGH.woff2", "font"},
      {"/about.html", "about"},
      {"/docs/index.html", "docs"},
  };
  // The provider serves only the paths in the map and answers nullopt for any other path.
  FileProvider provider = [&](const std::string& p) -> std::optional<std::string> {
    auto it = files.find(p);
    if (it == files.end()) return std::nullopt;
    return it->second;
  };
  struct Case {
    const char* target;
    const char* path;
    const char* type;
  };
  // In these cases, query strings and fragments are dropped and percent escapes are decoded (%2D
  // to "-"). A bare path is tried with ".html" and as a folder's index.html. A missing file, or an
  // escape that cannot be decoded such as %zz, falls back to /index.html.
  const Case cases[] = {
      {"/", "/index.html", "text/html"},
      {"/index.html", "/index.html", "text/html"},
      {"/assets/app-ABCDEFGH.js?v=1#x", "/assets/app-ABCDEFGH.js", "text/javascript"},
      {"/assets/site.css", "/assets/site.css", "text/css"},
      {"/assets/logo.png", "/assets/logo.png", "image/png"},
      {"/assets/Inter%2DRegular-ABCDEFGH.woff2", "/assets/Inter-Regular-ABCDEFGH.woff2", "font/woff2"},
      {"/about", "/about.html", "text/html"},
      {"/docs", "/docs/index.html", "text/html"},
      {"/docs/", "/docs/index.html", "text/html"},
      {"/assets/missing-12345678.js", "/index.html", "text/html"},
      {"/%zz", "/index.html", "text/html"},
  };
  for (const Case& c : cases) {
    auto a = lookup_asset(c.target, provider);
    ASSERT_TRUE(a) << c.target;
    EXPECT_EQ(a->path, c.path) << c.target;
    EXPECT_EQ(a->content_type, c.type) << c.target;
    // A content security policy is attached to HTML responses and to no others.
    EXPECT_EQ(a->content_security_policy.has_value(), a->content_type == "text/html") << c.target;
  }
  // The fixed length catches any change to the policy text.
  EXPECT_EQ(kContentSecurityPolicy.size(), 148u);
  EXPECT_EQ(*lookup_asset("/", provider)->content_security_policy, std::string(kContentSecurityPolicy));
  // When not even /index.html exists, the lookup itself fails.
  EXPECT_FALSE(lookup_asset("/x", [](const std::string&) { return std::optional<std::string>(); }));
}

TEST(AssetLookup, FolderProviderStaysInsideItsFolder) {
  wendle_test::TempDir dir;
  dir.write("site/index.html", "page");
  dir.write("site/assets/a.js", "script");
  dir.write("secret.txt", "secret");
  // This symlink inside the served folder points at a file outside it.
  std::filesystem::create_symlink(dir / "secret.txt", dir / "site" / "link.txt");
  FileProvider files = folder_provider((dir / "site").string());
  struct Case {
    const char* target;
    const char* body;
  };
  // Every escape attempt reads as a missing file and so gets the fallback index page "page": a raw
  // or encoded "..", an encoded slash, the symlink, a folder, or a NUL byte.
  const Case cases[] = {
      {"/assets/a.js", "script"},     {"/../secret.txt", "page"},
      {"/%2e%2e/secret.txt", "page"}, {"/assets/..%2f..%2fsecret.txt", "page"},
      {"/link.txt", "page"},          {"/assets", "page"},
      {"/nul%00.js", "page"},
  };
  for (const Case& c : cases) {
    auto a = lookup_asset(c.target, files);
    ASSERT_TRUE(a) << c.target;
    EXPECT_EQ(a->body, c.body) << c.target;
  }
}

}  // namespace
}  // namespace wendle_finance_lib::web
