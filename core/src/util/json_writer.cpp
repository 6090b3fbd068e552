#include "util/json_writer.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>

namespace portfolio_core::util {
namespace {

using Tree = nlohmann::ordered_json;

// Appends the tree as dump(-1, ' ', false, replace) writes it.
void append_dump(std::string& out, const Tree& tree) {
  nlohmann::detail::serializer<Tree> writer(nlohmann::detail::output_adapter<char, std::string>(out), ' ',
                                            Tree::error_handler_t::replace);
  writer.dump(tree, false, false, 0);
}

bool continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Length of the well-formed UTF-8 sequence starting at text[i], 0 when the
// bytes there are not one (overlong forms, surrogates, beyond U+10FFFF,
// truncated).
std::size_t utf8_sequence(std::string_view text, std::size_t i) {
  const auto at = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const std::size_t left = text.size() - i;
  const unsigned char lead = at(i);
  if (lead >= 0xC2 && lead <= 0xDF) return left >= 2 && continuation(at(i + 1)) ? 2 : 0;
  if (lead >= 0xE0 && lead <= 0xEF) {
    if (left < 3) return 0;
    const unsigned char second = at(i + 1);
    const unsigned char low = lead == 0xE0 ? 0xA0 : 0x80;
    const unsigned char high = lead == 0xED ? 0x9F : 0xBF;
    return second >= low && second <= high && continuation(at(i + 2)) ? 3 : 0;
  }
  if (lead >= 0xF0 && lead <= 0xF4) {
    if (left < 4) return 0;
    const unsigned char second = at(i + 1);
    const unsigned char low = lead == 0xF0 ? 0x90 : 0x80;
    const unsigned char high = lead == 0xF4 ? 0x8F : 0xBF;
    return second >= low && second <= high && continuation(at(i + 2)) && continuation(at(i + 3)) ? 4 : 0;
  }
  return 0;
}

// True when none of the 8 bytes of `word` is a control character, a quote, a
// backslash or a byte of a multi-byte sequence.
bool plain_ascii(uint64_t word) {
  constexpr uint64_t kOnes = 0x0101010101010101ULL;
  constexpr uint64_t kHigh = 0x8080808080808080ULL;
  const auto has_zero = [](uint64_t v) { return (v - kOnes) & ~v & kHigh; };
  const uint64_t control = (word - 0x20 * kOnes) & ~word & kHigh;
  return ((word & kHigh) | control | has_zero(word ^ ('"' * kOnes)) | has_zero(word ^ ('\\' * kOnes))) == 0;
}

uint64_t load8(const char* at) {
  uint64_t word;
  std::memcpy(&word, at, sizeof word);
  return word;
}

uint32_t load4(const char* at) {
  uint32_t word;
  std::memcpy(&word, at, sizeof word);
  return word;
}

// plain() byte by byte, validating multi-byte sequences.
bool plain_bytes(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      if (c < 0x20 || c == '"' || c == '\\') return false;
      ++i;
      continue;
    }
    const std::size_t length = utf8_sequence(text, i);
    if (length == 0) return false;
    i += length;
  }
  return true;
}

// True when the dump writes `text` as it is between its quotes: valid UTF-8
// with no control character, quote or backslash. Plain ASCII, by far the
// most common, is recognised a word at a time (the last word overlapping
// the one before); anything else is looked at byte by byte.
bool plain(std::string_view text) {
  const char* p = text.data();
  const std::size_t n = text.size();
  if (n >= 8) {
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
      if (!plain_ascii(load8(p + i))) return plain_bytes(text);
    }
    return i == n || plain_ascii(load8(p + n - 8)) || plain_bytes(text);
  }
  if (n >= 4) {
    const uint64_t word = load4(p) | (static_cast<uint64_t>(load4(p + n - 4)) << 32);
    return plain_ascii(word) || plain_bytes(text);
  }
  return plain_bytes(text);
}

// Appends `text` between quotes, then `after` when it is not 0, when the
// text needs no escaping; false, appending nothing, otherwise.
bool append_plain_string(std::string& out, std::string_view text, char after) {
  if (!plain(text)) return false;
  const std::size_t at = out.size();
  out.append(text.size() + (after ? 3 : 2), '"');
  std::memcpy(out.data() + at + 1, text.data(), text.size());
  if (after) out.back() = after;
  return true;
}

// Appends the decimal digits of `n`.
void append_integer(std::string& out, int64_t n) {
  std::array<char, 24> buffer{};
  auto [end, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), n);
  static_cast<void>(error);
  out.append(buffer.data(), end);
}

// Whole numbers below 10^15 are written as their digits and ".0", as the
// dump's digit generation gives them (such a number is exactly its double).
constexpr double kWholeLimit = 1e15;
// Below 10^9 a double is spaced far closer than 0.0001, so a number of cents
// (or of ten-thousandths, as prices and quantities often are) is the one
// text with that many decimals in its rounding interval.
constexpr double kCentsLimit = 1e9;

__extension__ using Wide = __int128;

// Writes `number` when it is the nearest double to a number of 1/`kScale`
// (`kScale` = 10^`kDecimals`) and that number lies inside the rounding
// interval the dump's digit generation works in; there that number is the
// only one of so few decimals in the interval, so the generation gives
// exactly its text. False, writing nothing, otherwise. For numbers below
// kCentsLimit.
//
// The generation narrows the true interval (half a gap between doubles on
// either side; at a power of two the gap below is half the gap above) by its
// own error: at most 3 units in the last place of a product of at least 62
// bits, less than 3/256 of a half gap. A number of 1/kScale within 31/32 of
// the half gap on its side is therefore inside. The test is made exactly, in
// integers.
template <uint64_t kScale, int kDecimals>
bool append_scaled_number(std::string& out, double number) {
  const double magnitude = std::fabs(number);
  uint64_t bits;
  std::memcpy(&bits, &magnitude, sizeof bits);
  constexpr uint64_t kFraction = (uint64_t{1} << 52) - 1;
  // magnitude = significand * 2^-shift
  const int shift = 1075 - static_cast<int>(bits >> 52);
  // Below 2^-16 (or not normal) lies no number of 1/kScale but 0.
  if (shift <= 0 || shift > 52 + 16) return false;
  const uint64_t significand = (bits & kFraction) | (uint64_t{1} << 52);
  // A candidate only; the test below decides.
  const auto units = static_cast<uint64_t>(magnitude * static_cast<double>(kScale) + 0.5);
  if (units == 0) return false;
  // (magnitude - units / kScale) * kScale * 2^shift, exactly.
  const Wide off = static_cast<Wide>(significand) * kScale - (static_cast<Wide>(units) << shift);
  // The half gap is 2^(-shift - 1), or 2^(-shift - 2) below a power of two.
  const bool below = off > 0;
  const Wide limit = (below && (bits & kFraction) == 0) ? 128 : 64;
  if ((off < 0 ? -off : off) * limit > static_cast<Wide>(31 * kScale)) return false;
  // Sign, whole part, point, and the decimals without trailing zeros.
  char text[40];
  char* end = text;
  if (number < 0) *end++ = '-';
  end = std::to_chars(end, text + sizeof text, units / kScale).ptr;
  *end++ = '.';
  uint64_t fraction = units % kScale;
  int digits = kDecimals;
  while (digits > 1 && fraction % 10 == 0) {
    fraction /= 10;
    --digits;
  }
  for (int i = digits - 1; i >= 0; --i) {
    end[i] = static_cast<char>('0' + fraction % 10);
    fraction /= 10;
  }
  out.append(text, static_cast<size_t>(end + digits - text));
  return true;
}

// Writes `number` when it is whole or a number of cents or of
// ten-thousandths that the dump writes as such; false, writing nothing,
// otherwise.
bool append_short_number(std::string& out, double number) {
  const double magnitude = std::fabs(number);
  if (magnitude < kWholeLimit && number == std::trunc(number)) {
    if (number == 0) {
      out += std::signbit(number) ? "-0.0" : "0.0";
      return true;
    }
    append_integer(out, static_cast<int64_t>(number));
    out += ".0";
    return true;
  }
  if (!(magnitude < kCentsLimit)) return false;
  return append_scaled_number<100, 2>(out, number) || append_scaled_number<10000, 4>(out, number);
}

}  // namespace

void append_json_string(std::string& out, std::string_view text) {
  if (!append_plain_string(out, text, 0)) append_dump(out, Tree(std::string(text)));
}

void append_json_number(std::string& out, double number) {
  if (!std::isfinite(number)) {
    out += "null";
    return;
  }
  if (append_short_number(out, number)) return;
  std::array<char, 64> buffer{};
  char* end = nlohmann::detail::to_chars(buffer.data(), buffer.data() + buffer.size(), number);
  out.append(buffer.data(), end);
}

void JsonWriter::begin_object() {
  element();
  out_ += '{';
  first_.push_back(1);
}

void JsonWriter::end_object() {
  out_ += '}';
  first_.pop_back();
}

void JsonWriter::begin_array() {
  element();
  out_ += '[';
  first_.push_back(1);
}

void JsonWriter::end_array() {
  out_ += ']';
  first_.pop_back();
}

void JsonWriter::key(std::string_view name) {
  element();
  if (!append_plain_string(out_, name, ':')) {
    append_json_string(out_, name);
    out_ += ':';
  }
  after_key_ = true;
}

void JsonWriter::value(std::string_view text) {
  element();
  append_json_string(out_, text);
}

void JsonWriter::value(double number) {
  element();
  append_json_number(out_, number);
}

void JsonWriter::value(int64_t number) {
  element();
  append_integer(out_, number);
}

void JsonWriter::value(bool flag) {
  element();
  out_ += flag ? "true" : "false";
}

void JsonWriter::null() {
  element();
  out_ += "null";
}

void JsonWriter::json(const nlohmann::ordered_json& tree) {
  element();
  append_dump(out_, tree);
}

void JsonWriter::raw_value(std::string_view json_text) {
  element();
  out_ += json_text;
}

JsonText JsonWriter::finish() && { return JsonText{std::move(out_)}; }

}  // namespace portfolio_core::util
