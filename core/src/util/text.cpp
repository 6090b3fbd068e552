/*
 * Implements the UTF-8 helpers on one strict decoder and ICU. decode checks a single code point,
 * rejecting overlongs, surrogates and values above U+10FFFF. Validation, trimming, white-space
 * collapsing and the alphabetic test step through the text with it, and trimming and collapsing
 * treat an undecodable byte as one opaque byte. Case mapping converts ASCII-only text by hand and
 * passes other text to a per-thread ICU root-locale case map.
 */
#include "util/text.h"

#include <unicode/ucasemap.h>
#include <unicode/uchar.h>
#include <unicode/utypes.h>

#include <cstdint>
#include <memory>

namespace portfolio_core::util {
namespace {

// Decodes the code point at `pos`. Returns its byte length, or 0 when the
// bytes there are not well-formed UTF-8.
std::size_t decode(std::string_view s, std::size_t pos, char32_t& out) {
  // Callers keep pos < s.size(); only this first byte is read before the length check below.
  const auto b0 = static_cast<unsigned char>(s[pos]);
  if (b0 < 0x80) {
    out = b0;
    return 1;
  }
  std::size_t len;
  char32_t cp;
  char32_t min;
  // Lead bytes 0x80..0xC1 and 0xF5 and up match no branch: they are continuation bytes or can only
  // begin overlong or out-of-range sequences.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    len = 2, cp = b0 & 0x1F, min = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    len = 3, cp = b0 & 0x0F, min = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    len = 4, cp = b0 & 0x07, min = 0x10000;
  } else {
    return 0;
  }
  // A sequence cut short by the end of the text is invalid.
  if (pos + len > s.size()) return 0;
  for (std::size_t i = 1; i < len; ++i) {
    const auto b = static_cast<unsigned char>(s[pos + i]);
    if ((b & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b & 0x3F);
  }
  // min rejects overlong forms: E0 80 80 decodes to 0, below 0x800. Surrogates, and values past
  // U+10FFFF such as those starting F4 90, are refused too.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  out = cp;
  return len;
}

struct CaseMapCloser {
  void operator()(UCaseMap* map) const { ucasemap_close(map); }
};

// One root-locale case map per thread; ICU case maps are not shared across threads.
UCaseMap* root_case_map() {
  thread_local std::unique_ptr<UCaseMap, CaseMapCloser> map = [] {
    UErrorCode status = U_ZERO_ERROR;
    // If opening fails the pointer stays null, and map_case then returns the text unchanged.
    return std::unique_ptr<UCaseMap, CaseMapCloser>(ucasemap_open("", 0, &status));
  }();
  return map.get();
}

using Mapper = int32_t (*)(const UCaseMap*, char*, int32_t, const char*, int32_t, UErrorCode*);

std::string map_case(std::string_view text, Mapper mapper, bool upper) {
  // ASCII text maps the same under the full Unicode rules; skip ICU for it.
  bool ascii = true;
  for (char c : text) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  if (ascii) {
    std::string out(text);
    for (char& c : out) {
      if (upper && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
      if (!upper && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
  }
  UCaseMap* map = root_case_map();
  if (map == nullptr || text.empty() || !is_valid_utf8(text)) return std::string(text);
  // First guess at the output size is one and a half times the input plus 4; a 10-byte input gets
  // 19 bytes.
  std::string out(text.size() + text.size() / 2 + 4, '\0');
  UErrorCode status = U_ZERO_ERROR;
  int32_t n = mapper(map, out.data(), static_cast<int32_t>(out.size()), text.data(),
                     static_cast<int32_t>(text.size()), &status);
  // On overflow ICU reports the length it needs in n, so the second call gets a buffer of exactly
  // that size.
  if (status == U_BUFFER_OVERFLOW_ERROR) {
    out.assign(static_cast<std::size_t>(n), '\0');
    status = U_ZERO_ERROR;
    n = mapper(map, out.data(), static_cast<int32_t>(out.size()), text.data(),
               static_cast<int32_t>(text.size()), &status);
  }
  if (U_FAILURE(status)) return std::string(text);
  out.resize(static_cast<std::size_t>(n));
  return out;
}

int32_t upper_mapper(const UCaseMap* map, char* dest, int32_t cap, const char* src, int32_t len,
                     UErrorCode* status) {
  return ucasemap_utf8ToUpper(map, dest, cap, src, len, status);
}

int32_t lower_mapper(const UCaseMap* map, char* dest, int32_t cap, const char* src, int32_t len,
                     UErrorCode* status) {
  return ucasemap_utf8ToLower(map, dest, cap, src, len, status);
}

}  // namespace

bool is_valid_utf8(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    // Fast path over ASCII.
    if (static_cast<unsigned char>(text[pos]) < 0x80) {
      ++pos;
      continue;
    }
    char32_t cp;
    const std::size_t len = decode(text, pos, cp);
    if (len == 0) return false;
    pos += len;
  }
  return true;
}

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

std::string_view trim_start(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    char32_t cp;
    const std::size_t len = decode(text, pos, cp);
    // Trimming stops at the first undecodable byte as well as at the first code point that is not
    // white space.
    if (len == 0 || !is_white_space(cp)) break;
    pos += len;
  }
  return text.substr(pos);
}

std::string_view trim_end(std::string_view text) {
  // Most texts end in an ASCII character that is not white space. An ASCII
  // byte always decodes on its own, so such a text keeps its last byte and
  // nothing is trimmed; the walk below is needed only otherwise.
  if (!text.empty()) {
    const auto last = static_cast<unsigned char>(text.back());
    if (last < 0x80 && !is_white_space(last)) return text;
  }
  // Walk forward, remembering where the last character that is not white space ends.
  std::size_t pos = 0;
  std::size_t keep = 0;
  while (pos < text.size()) {
    char32_t cp;
    std::size_t len = decode(text, pos, cp);
    // An undecodable byte is stepped over alone and counts as content, so nothing before or at it
    // is trimmed.
    if (len == 0) {
      len = 1;
      keep = pos + 1;
    } else if (!is_white_space(cp)) {
      keep = pos + len;
    }
    pos += len;
  }
  return text.substr(0, keep);
}

// trim_end only walks what trim_start left; " \tab " becomes "ab".
std::string_view trim(std::string_view text) { return trim_end(trim_start(text)); }

std::string collapse_white_space(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  bool in_run = false;
  std::size_t pos = 0;
  while (pos < text.size()) {
    char32_t cp;
    std::size_t len = decode(text, pos, cp);
    if (len != 0 && is_white_space(cp)) {
      if (!in_run) out.push_back(' ');
      in_run = true;
    } else {
      // An undecodable byte is copied alone and ends any white-space run, so "a \xFF b" keeps both
      // spaces.
      if (len == 0) len = 1;
      out.append(text, pos, len);
      in_run = false;
    }
    pos += len;
  }
  return out;
}

std::string to_upper(std::string_view text) { return map_case(text, upper_mapper, true); }

std::string to_lower(std::string_view text) { return map_case(text, lower_mapper, false); }

bool is_all_alphabetic(std::string_view text) {
  if (text.empty()) return false;
  std::size_t pos = 0;
  while (pos < text.size()) {
    char32_t cp;
    const std::size_t len = decode(text, pos, cp);
    // Any undecodable byte also makes the answer false.
    if (len == 0 || !u_hasBinaryProperty(static_cast<UChar32>(cp), UCHAR_ALPHABETIC)) return false;
    pos += len;
  }
  return true;
}

}  // namespace portfolio_core::util
