// Running test work where the file-permission bits bind, also for root.
// Root passes them through two capabilities, CAP_DAC_OVERRIDE and
// CAP_DAC_READ_SEARCH; Linux keeps capabilities per thread, so the work runs
// on a thread of its own that drops both from its effective set first, and
// the rest of the test program keeps them. For another user nothing is
// dropped: the bits bind already.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

namespace wendle_test {

// Runs `work` on such a thread and waits for it. Empty when it ran; otherwise
// the reason it could not (the capabilities could not be dropped), and
// `work` did not run.
std::string run_bound_by_permissions(const std::function<void()>& work);

// True when this thread can create a file in `folder` (the probe file is
// removed again).
bool can_create_in(const std::filesystem::path& folder);
// True when this thread can open `file` for reading.
bool can_read(const std::filesystem::path& file);

}  // namespace wendle_test
