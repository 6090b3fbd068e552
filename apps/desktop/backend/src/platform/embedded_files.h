// The table of the web user interface's files, generated at build time from
// apps/desktop/dist by wendle-embed-assets.
#pragma once

#include <cstddef>

#include "lib/web/embedded_assets.h"

namespace wendle_finance_lib::web {

extern const EmbeddedFile kEmbeddedFiles[];
extern const std::size_t kEmbeddedFileCount;

}  // namespace wendle_finance_lib::web
