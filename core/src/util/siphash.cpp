/*
 * Computes SipHash-1-3 over a byte string and turns the hash into a text fingerprint.
 * siphash13_zero_key feeds each full 8-byte block through State::compress. It packs the tail bytes
 * and the length into one last block, then runs three finalization rounds and folds the four state
 * words into one. fingerprint appends one 0xFF byte to the text, hashes that, and writes the
 * 64-bit result as 16 hex digits.
 */
#include "util/siphash.h"

namespace portfolio_core::util {
namespace {

// Only valid for b in 1..63; the calls pass 13, 16, 17, 21 and 32, so neither shift reaches 64.
constexpr uint64_t rotl(uint64_t x, int b) { return (x << b) | (x >> (64 - b)); }

struct State {
  // The initial constants XORed with the key halves, which are zero here.
  uint64_t v0 = 0x736f6d6570736575ULL;
  uint64_t v1 = 0x646f72616e646f6dULL;
  uint64_t v2 = 0x6c7967656e657261ULL;
  uint64_t v3 = 0x7465646279746573ULL;

  void round() {
    v0 += v1;
    v1 = rotl(v1, 13);
    v1 ^= v0;
    v0 = rotl(v0, 32);
    v2 += v3;
    v3 = rotl(v3, 16);
    v3 ^= v2;
    v0 += v3;
    v3 = rotl(v3, 21);
    v3 ^= v0;
    v2 += v1;
    v1 = rotl(v1, 17);
    v1 ^= v2;
    v2 = rotl(v2, 32);
  }

  void compress(uint64_t m) {
    v3 ^= m;
    round();
    v0 ^= m;
  }
};

// Byte i lands in bits 8i..8i+7 (little-endian); n = 0, an empty tail, gives 0.
uint64_t load_le(const unsigned char* p, std::size_t n) {
  uint64_t w = 0;
  for (std::size_t i = 0; i < n; ++i) w |= static_cast<uint64_t>(p[i]) << (8 * i);
  return w;
}

}  // namespace

uint64_t siphash13_zero_key(std::string_view bytes) {
  State s;
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t n = bytes.size();
  // full is n rounded down to a multiple of 8: n = 13 gives full = 8, one block, then a 5-byte
  // tail.
  const std::size_t full = n - n % 8;
  for (std::size_t i = 0; i < full; i += 8) s.compress(load_le(p + i, 8));
  // The last block carries the length's low byte in its top byte.
  s.compress((static_cast<uint64_t>(n & 0xff) << 56) | load_le(p + full, n - full));
  s.v2 ^= 0xff;
  s.round();
  s.round();
  s.round();
  return s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
}

std::string fingerprint(std::string_view text) {
  std::string message(text);
  message.push_back(static_cast<char>(0xFF));
  const uint64_t h = siphash13_zero_key(message);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out(16, '0');
  // Nibble i from the low end goes to index 15 - i, so the string reads most significant digit
  // first.
  for (int i = 0; i < 16; ++i) out[15 - i] = kHex[(h >> (4 * i)) & 0xF];
  return out;
}

}  // namespace portfolio_core::util
