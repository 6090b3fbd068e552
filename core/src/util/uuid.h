// Random version-4 UUIDs, written as 36 lower-case hyphenated characters,
// e.g. "3f2b8c1e-9a4d-4e6f-b2c1-0d9e8f7a6b5c". Each call draws fresh bits from
// the operating system's random source; safe from any thread.
#pragma once

#include <string>

namespace portfolio_core::util {

std::string new_uuid_v4();

}  // namespace portfolio_core::util
