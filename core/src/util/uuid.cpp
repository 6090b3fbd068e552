/*
 * Builds a random version-4 UUID string. std::random_device fills 16 bytes four at a time, least
 * significant byte first. The version and variant bits are then forced, and each byte is written
 * as two hex digits, with hyphens before bytes 4, 6, 8 and 10.
 */
#include "util/uuid.h"

#include <array>
#include <cstdint>
#include <random>

namespace portfolio_core::util {

std::string new_uuid_v4() {
  std::random_device rd;
  std::array<uint8_t, 16> bytes{};
  for (size_t i = 0; i < bytes.size(); i += 4) {
    uint32_t r = rd();
    for (size_t k = 0; k < 4; ++k) bytes[i + k] = static_cast<uint8_t>(r >> (8 * k));
  }
  bytes[6] = static_cast<uint8_t>((bytes[6] & 0x0F) | 0x40);  // version 4
  bytes[8] = static_cast<uint8_t>((bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
  static const char* hex = "0123456789abcdef";
  std::string out;
  out.reserve(36);
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
    out += hex[bytes[i] >> 4];
    out += hex[bytes[i] & 0x0F];
  }
  return out;
}

}  // namespace portfolio_core::util
