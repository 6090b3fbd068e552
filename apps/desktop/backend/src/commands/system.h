// The shell's own command: showing the user's Downloads folder in the
// desktop's file browser after an export.
#pragma once

#include <string>

#include "util/result.h"

namespace wendle_finance_lib::commands::system {

// Starts `xdg-open $HOME/Downloads` (found through PATH, standard streams
// inherited) and answers at once, without waiting for it; whether the folder
// exists is left to the opener. The error is a plain text:
//   "environment variable not found"                   (HOME unset)
//   "environment variable was not valid unicode: <v>"  (invalid bytes as \xNN)
//   "Failed to open Downloads: <system text>"          (the opener cannot start)
portfolio_core::Result<void, std::string> open_downloads_folder();

// Starts `program` (looked up through PATH) with `argument`, not waiting for
// it; a detached waiter reaps the child so no zombie remains. Returns the
// errno of a failed start, 0 on success.
int spawn_detached(const std::string& program, const std::string& argument);

// `text` when it is valid UTF-8; otherwise each byte of an invalid sequence
// written as \xNN.
std::string escape_invalid_utf8(const std::string& text);

}  // namespace wendle_finance_lib::commands::system
