// The program's icon at every size it is installed in: the PNG files that
// apps/desktop/tools/make-logo.mjs draws at build time, compiled in by
// tools/embed_icons.cmake, smallest first.
#pragma once

#include <cstddef>

namespace wendle_finance_lib::platform {

struct IconImage {
  int size;  // width and height in pixels
  const unsigned char* png;
  std::size_t length;
};

extern const IconImage kIconImages[];
extern const std::size_t kIconImageCount;

}  // namespace wendle_finance_lib::platform
