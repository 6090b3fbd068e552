// The desktop program's start: builds the application on the desktop shell
// and hands control to its event loop. Never returns; the process exits with
// 0 on quit and 101 on a start-up failure.
#pragma once

namespace wendle_finance_lib {

[[noreturn]] void run();

}  // namespace wendle_finance_lib
