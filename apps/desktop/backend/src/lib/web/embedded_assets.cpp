/*
 * Serves a compiled-in table of Brotli-compressed files. decompress inflates one entry into a
 * buffer sized from its recorded length. embedded_provider wraps the table in a closure that
 * inflates the matching entry on every lookup. check_table inflates each entry once to find a
 * damaged file or a missing index page.
 */
#include "lib/web/embedded_assets.h"

#include <brotli/decode.h>

#include <string_view>

namespace wendle_finance_lib::web {

std::optional<std::string> decompress(const EmbeddedFile& file) {
  std::string out(file.original_size, '\0');
  size_t decoded = out.size();
  if (BrotliDecoderDecompress(file.size, file.data, &decoded, reinterpret_cast<uint8_t*>(out.data())) !=
      BROTLI_DECODER_RESULT_SUCCESS) {
    return std::nullopt;
  }
  // A stream that decodes cleanly but yields fewer bytes than recorded is refused, so a result
  // never carries trailing zero fill.
  if (decoded != file.original_size) return std::nullopt;
  return out;
}

FileProvider embedded_provider(const EmbeddedFile* files, std::size_t count) {
  // The closure copies only the pointer and count, so the table must outlive the provider.
  return [files, count](const std::string& path) -> std::optional<std::string> {
    for (std::size_t i = 0; i < count; ++i) {
      if (path == files[i].path) return decompress(files[i]);
    }
    return std::nullopt;
  };
}

std::string check_table(const EmbeddedFile* files, std::size_t count) {
  bool has_index = false;
  for (std::size_t i = 0; i < count; ++i) {
    if (std::string_view(files[i].path) == "/index.html") has_index = true;
    if (!decompress(files[i])) return std::string("embedded file ") + files[i].path + " is damaged";
  }
  if (!has_index) return "the embedded files lack /index.html";
  return {};
}

}  // namespace wendle_finance_lib::web
