// Numbers texts in the order they are first met, for loops that meet the
// same few thousand texts hundreds of thousands of times. A text of up to 16
// bytes is held in two words, so finding it costs a multiplication and a few
// integer compares instead of hashing and comparing bytes; longer texts go
// through an ordinary map.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace wendle_finance_lib::commands {

// A text of at most 16 bytes packed into two words, zero-padded. Equal texts
// pack equally; texts of different lengths differ in `size`.
struct PackedText {
 private:
  template <typename Word>
  static Word load(const unsigned char* at) {
    Word word;
    std::memcpy(&word, at, sizeof word);
    return word;
  }

 public:
  uint64_t low = 0;
  uint64_t high = 0;
  uint64_t size = 0;

  static constexpr size_t kMaxSize = 16;

  // False when the text is too long to pack. The bytes are gathered with
  // overlapping loads instead of a copy of variable length: on a
  // little-endian machine each byte lands at its own place in the two words.
  static bool pack(std::string_view text, PackedText& out) {
    const size_t n = text.size();
    if (n > kMaxSize) return false;
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    out.size = n;
    out.high = 0;
    if constexpr (std::endian::native != std::endian::little) {
      unsigned char bytes[kMaxSize] = {};
      if (n > 0) std::memcpy(bytes, p, n);
      std::memcpy(&out.low, bytes, sizeof out.low);
      std::memcpy(&out.high, bytes + sizeof out.low, sizeof out.high);
    } else if (n >= 8) {
      out.low = load<uint64_t>(p);
      if (n > 8) out.high = load<uint64_t>(p + n - 8) >> (8 * (16 - n));
    } else if (n >= 4) {
      out.low = load<uint32_t>(p) | (uint64_t{load<uint32_t>(p + n - 4)} << (8 * (n - 4)));
    } else if (n > 0) {
      out.low =
          uint64_t{p[0]} | (uint64_t{p[n / 2]} << (8 * (n / 2))) | (uint64_t{p[n - 1]} << (8 * (n - 1)));
    } else {
      out.low = 0;
    }
    return true;
  }

  bool operator==(const PackedText& other) const {
    return ((low ^ other.low) | (high ^ other.high) | (size ^ other.size)) == 0;
  }
};

class TextNumbers {
 public:
  TextNumbers() : slots_(kFirstCapacity) {}

  // The number of `text`: 0 for the first text met, 1 for the next new one...
  uint32_t number(std::string_view text) {
    PackedText packed;
    if (!PackedText::pack(text, packed)) return long_number(text);
    return number(packed, text);
  }

  // The same, for a text already packed (`text` is what was packed).
  uint32_t number(const PackedText& packed, std::string_view text) {
    const size_t mask = slots_.size() - 1;
    for (size_t at = first_slot(packed);; at = (at + 1) & mask) {
      Slot& slot = slots_[at];
      if (slot.number == kEmpty) {
        const uint32_t added = add(text);
        slot.text = packed;
        slot.number = added;
        if (++used_ * 2 > slots_.size()) grow();
        return added;
      }
      if (slot.text == packed) return slot.number;
    }
  }

  // The number of a text met before; kNone for a text never met.
  static constexpr uint32_t kNone = UINT32_MAX;
  uint32_t find(std::string_view text) const {
    PackedText packed;
    if (!PackedText::pack(text, packed)) {
      auto it = long_.find(std::string(text));
      return it == long_.end() ? kNone : it->second;
    }
    const size_t mask = slots_.size() - 1;
    for (size_t at = first_slot(packed);; at = (at + 1) & mask) {
      const Slot& slot = slots_[at];
      if (slot.number == kEmpty) return kNone;
      if (slot.text == packed) return slot.number;
    }
  }

  size_t size() const { return texts_.size(); }
  const std::string& text(uint32_t number) const { return texts_[number]; }

 private:
  static constexpr uint32_t kEmpty = kNone;
  static constexpr size_t kFirstCapacity = size_t{1} << 10;

  struct Slot {
    PackedText text;
    uint32_t number = kEmpty;
  };

  // The slot to look in first: the top bits of a multiplicative hash.
  size_t first_slot(const PackedText& text) const {
    const uint64_t mixed =
        (text.low ^ (text.high * 0xC2B2AE3D27D4EB4FULL) ^ text.size) * 0x9E3779B97F4A7C15ULL;
    return static_cast<size_t>(mixed >> shift_);
  }

  uint32_t add(std::string_view text) {
    texts_.emplace_back(text);
    return static_cast<uint32_t>(texts_.size() - 1);
  }

  uint32_t long_number(std::string_view text) {
    auto it = long_.find(std::string(text));
    if (it != long_.end()) return it->second;
    const uint32_t n = add(text);
    long_.emplace(texts_.back(), n);
    return n;
  }

  void grow() {
    std::vector<Slot> old(slots_.size() * 2);
    old.swap(slots_);
    --shift_;
    const size_t mask = slots_.size() - 1;
    for (const Slot& slot : old) {
      if (slot.number == kEmpty) continue;
      size_t at = first_slot(slot.text);
      while (slots_[at].number != kEmpty) at = (at + 1) & mask;
      slots_[at] = slot;
    }
  }

  std::vector<Slot> slots_;
  size_t used_ = 0;
  int shift_ = 64 - 10;  // 64 - log2 of the number of slots
  std::unordered_map<std::string, uint32_t> long_;
  std::vector<std::string> texts_;
};

}  // namespace wendle_finance_lib::commands
