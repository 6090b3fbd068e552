// The web user interface's files compiled into the program, each stored
// Brotli-compressed (the table is generated at build time by
// wendle-embed-assets from apps/desktop/dist).
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "lib/web/asset_lookup.h"

namespace wendle_finance_lib::web {

struct EmbeddedFile {
  const char* path;           // absolute within the site, e.g. "/index.html"
  const unsigned char* data;  // Brotli stream
  std::size_t size;           // bytes of `data`
  std::size_t original_size;  // bytes once decompressed
};

// The decompressed bytes; none when the stream is damaged or its length
// differs from original_size.
std::optional<std::string> decompress(const EmbeddedFile& file);

// A provider over the table (exact path match).
FileProvider embedded_provider(const EmbeddedFile* files, std::size_t count);

// Empty when the table is usable: every file decompresses to its recorded
// size and "/index.html" is present; otherwise what is wrong.
std::string check_table(const EmbeddedFile* files, std::size_t count);

}  // namespace wendle_finance_lib::web
