// The web files compiled into the desktop program: stored Brotli-compressed,
// served through the same lookup (fallbacks, content types, policy) as the
// harness's folder.
#include "lib/web/embedded_assets.h"

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <deque>
#include <vector>

namespace wendle_finance_lib::web {
namespace {

// Brotli-compresses a test file's content at the default quality and window, as the generated
// table stores it. If compression fails the test is marked failed, but the function still returns
// whatever is left in the buffer.
std::string compress(const std::string& data) {
  // The buffer starts at the worst-case compressed size the encoder reports, plus a little slack.
  // BrotliEncoderCompress then overwrites size with the bytes it actually wrote.
  std::string out(BrotliEncoderMaxCompressedSize(data.size()) + 16, '\0');
  size_t size = out.size();
  EXPECT_TRUE(BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC,
                                    data.size(), reinterpret_cast<const uint8_t*>(data.data()), &size,
                                    reinterpret_cast<uint8_t*>(out.data())));
  // Trims the buffer to the real stream length, so the recorded compressed size counts no trailing
  // zero bytes.
  out.resize(size);
  return out;
}

// A table like the generated one, over a few synthetic files.
struct Table {
  // Deques, because push_back on a deque leaves earlier elements where they are. The c_str and
  // data pointers already copied into files stay valid; a vector could reallocate and leave them
  // dangling.
  std::deque<std::string> paths, packed;
  // Each entry points into paths and packed, so a Table must stay alive and unmoved while its
  // files are read.
  std::vector<EmbeddedFile> files;
  void add(const std::string& path, const std::string& content) {
    paths.push_back(path);
    packed.push_back(compress(content));
    // Fields in order: path, compressed bytes, compressed size and the uncompressed length that
    // decompression is checked against.
    files.push_back({paths.back().c_str(), reinterpret_cast<const unsigned char*>(packed.back().data()),
                     packed.back().size(), content.size()});
  }
};

const std::string kPage = "<!doctype html><title>WENDLE // Terminal</title><div id=\"root\"></div>";

TEST(EmbeddedAssets, LookupOverTheCompressedTable) {
  Table t;
  t.add("/index.html", kPage);
  // 50,000 bytes plus the 14 of console.log(1) give the 50,014 checked at the end. The long run
  // also compresses far below its real size.
  t.add("/assets/index-AbCd1234.js", std::string(50000, 'x') + "console.log(1)");
  t.add("/assets/index-AbCd1234.css", "body{margin:0}");
  // The explicit length keeps the two trailing NUL bytes; built from the literal alone, the string
  // would stop at the first NUL.
  t.add("/assets/logo-AbCd1234.png", std::string("\x89PNG\r\n\x1a\n\0\0", 10));
  t.add("/assets/Inter-Regular-AbCd1234.woff2", "wOF2");
  t.add("/docs/index.html", "<p>docs</p>");
  t.add("/help.html", "<p>help</p>");
  // An empty message means the table passed every check.
  ASSERT_EQ(check_table(t.files.data(), t.files.size()), "");
  FileProvider files = embedded_provider(t.files.data(), t.files.size());

  struct Case {
    const char* target;
    const char* found;
    const char* type;
  };
  // Cases covered: "/" and extension-less names fall back to index.html files, query strings are
  // dropped, %61 decodes to 'a', and an unknown asset or a path climbing out of the root ends on
  // /index.html.
  const Case cases[] = {
      {"/index.html", "/index.html", "text/html"},
      {"/", "/index.html", "text/html"},
      {"/assets/index-AbCd1234.js", "/assets/index-AbCd1234.js", "text/javascript"},
      {"/assets/index-AbCd1234.css?v=2", "/assets/index-AbCd1234.css", "text/css"},
      {"/assets/logo-AbCd1234.png", "/assets/logo-AbCd1234.png", "image/png"},
      {"/assets/Inter-Regular-AbCd1234.woff2", "/assets/Inter-Regular-AbCd1234.woff2", "font/woff2"},
      {"/help", "/help.html", "text/html"},
      {"/docs", "/docs/index.html", "text/html"},
      {"/assets/nope-12345678.js", "/index.html", "text/html"},
      {"/%61ssets/index-AbCd1234.css", "/assets/index-AbCd1234.css", "text/css"},
      {"/../../etc/passwd", "/index.html", "text/html"},
  };
  for (const Case& c : cases) {
    auto asset = lookup_asset(c.target, files);
    ASSERT_TRUE(asset) << c.target;
    EXPECT_EQ(asset->path, c.found) << c.target;
    // Only the start of the type is compared, so a parameter after it does not fail the case.
    EXPECT_TRUE(asset->content_type.starts_with(c.type)) << c.target << ": " << asset->content_type;
    const bool html = std::string(c.type) == "text/html";
    // Exactly the HTML answers carry a content security policy; every other type must carry none.
    ASSERT_EQ(asset->content_security_policy.has_value(), html) << c.target;
    if (html) {
      EXPECT_EQ(*asset->content_security_policy, kContentSecurityPolicy);
      // The fixed length pins the policy text, so any edit to it shows up here.
      EXPECT_EQ(asset->content_security_policy->size(), 148u);
    }
  }
  // The body is the decompressed bytes, equal to what was added.
  EXPECT_EQ(lookup_asset("/", files)->body, kPage);
  EXPECT_EQ(lookup_asset("/assets/index-AbCd1234.js", files)->body.size(), 50014u);
}

TEST(EmbeddedAssets, DamagedOrIncompleteTablesAreRejected) {
  Table ok;
  ok.add("/index.html", kPage);
  EXPECT_EQ(check_table(ok.files.data(), ok.files.size()), "");

  Table no_page;
  no_page.add("/assets/a.js", "1");
  EXPECT_EQ(check_table(no_page.files.data(), no_page.files.size()), "the embedded files lack /index.html");

  Table wrong_size;
  wrong_size.add("/index.html", kPage);
  // One byte less than the real length: decompress must refuse a stream that yields more than
  // recorded.
  wrong_size.files[0].original_size -= 1;  // the stream holds more than recorded
  EXPECT_FALSE(decompress(wrong_size.files[0]));
  // Net one byte more than the real length, so the stream now ends short of the record.
  wrong_size.files[0].original_size += 2;  // and less
  EXPECT_FALSE(decompress(wrong_size.files[0]));
  // check_table names the first bad file by its path.
  EXPECT_EQ(check_table(wrong_size.files.data(), 1), "embedded file /index.html is damaged");

  Table garbled;
  garbled.add("/index.html", kPage);
  // Flipping bits in the middle byte and recording only half the stream plus one. Only a non-empty
  // message is required, since the exact wording is not pinned.
  garbled.packed[0][garbled.packed[0].size() / 2] ^= 0x5A;
  garbled.files[0].size = garbled.packed[0].size() / 2 + 1;  // cut short as well
  EXPECT_NE(check_table(garbled.files.data(), 1), "");
}

}  // namespace
}  // namespace wendle_finance_lib::web
