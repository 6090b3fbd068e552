// Unicode text helpers shared by the CSV readers and the import code. All of
// them work on UTF-8 code points, never on single bytes, and none depends on
// the process locale (the desktop toolkit changes it after start-up).
// Stateless; safe to call from any thread.
#pragma once

#include <string>
#include <string_view>

namespace portfolio_core::util {

// True when `text` is well-formed UTF-8 (no overlongs, no surrogates, nothing
// above U+10FFFF).
bool is_valid_utf8(std::string_view text);

// True for the code points with the Unicode White_Space property:
// U+0009-000D, 0020, 0085, 00A0, 1680, 2000-200A, 2028, 2029, 202F, 205F, 3000.
bool is_white_space(char32_t c);

// Removes leading and trailing White_Space characters. U+FEFF and U+200B are
// not white space and stay. Bytes that are not valid UTF-8 end the trimming
// at that point (they are kept).
std::string_view trim(std::string_view text);
std::string_view trim_start(std::string_view text);
std::string_view trim_end(std::string_view text);

// `text` with every run of White_Space characters (a no-break space, a tab,
// several spaces) replaced by one ASCII space. Bytes that are not valid UTF-8
// are kept as they are.
std::string collapse_white_space(std::string_view text);

// Full Unicode case mappings without locale tailoring ("ß" upper-cases to
// "SS"; U+212A KELVIN SIGN lower-cases to "k"). The input must be valid
// UTF-8; invalid input is returned unchanged.
std::string to_upper(std::string_view text);
std::string to_lower(std::string_view text);

// True when every code point of `text` has the Unicode Alphabetic property.
// The empty text and invalid UTF-8 give false.
bool is_all_alphabetic(std::string_view text);

// The bytes '0' to '9', whatever the locale (no byte of a longer UTF-8
// sequence is one).
constexpr bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }
// True when `text` holds an ASCII digit.
inline bool holds_digit(std::string_view text) {
  for (char c : text)
    if (is_ascii_digit(c)) return true;
  return false;
}

}  // namespace portfolio_core::util
