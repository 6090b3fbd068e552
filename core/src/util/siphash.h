// SipHash-1-3 keyed with 16 zero bytes, and the text fingerprint built on it.
// The fingerprint identifies a cash flow by its content: the same text gives
// the same fingerprint in every run and on every machine. Pure functions.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace portfolio_core::util {

// SipHash-1-3 (one compression round per 8-byte block, three finalization
// rounds) of `bytes` under the all-zero 128-bit key.
uint64_t siphash13_zero_key(std::string_view bytes);

// The hash of the UTF-8 bytes of `text` followed by one 0xFF byte, as exactly
// 16 lower-case hexadecimal digits ("abc" gives "ef09e0f4895a251d").
std::string fingerprint(std::string_view text);

}  // namespace portfolio_core::util
