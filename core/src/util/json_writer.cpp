#include "util/json_writer.h"

#include <array>
#include <charconv>
#include <cmath>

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

// True when the dump writes `text` as it is between its quotes: valid UTF-8
// with no control character, quote or backslash.
bool plain(std::string_view text) {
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

}  // namespace

void append_json_string(std::string& out, std::string_view text) {
  if (!plain(text)) {
    append_dump(out, Tree(std::string(text)));
    return;
  }
  out.reserve(out.size() + text.size() + 2);
  out += '"';
  out += text;
  out += '"';
}

void append_json_number(std::string& out, double number) {
  if (!std::isfinite(number)) {
    out += "null";
    return;
  }
  std::array<char, 64> buffer{};
  char* end = nlohmann::detail::to_chars(buffer.data(), buffer.data() + buffer.size(), number);
  out.append(buffer.data(), end);
}

void JsonWriter::element() {
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (first_.empty()) return;
  if (first_.back())
    first_.back() = false;
  else
    out_ += ',';
}

void JsonWriter::begin_object() {
  element();
  out_ += '{';
  first_.push_back(true);
}

void JsonWriter::end_object() {
  out_ += '}';
  first_.pop_back();
}

void JsonWriter::begin_array() {
  element();
  out_ += '[';
  first_.push_back(true);
}

void JsonWriter::end_array() {
  out_ += ']';
  first_.pop_back();
}

void JsonWriter::key(std::string_view name) {
  element();
  append_json_string(out_, name);
  out_ += ':';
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
  std::array<char, 24> buffer{};
  auto [end, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), number);
  static_cast<void>(error);
  out_.append(buffer.data(), end);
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

JsonText JsonWriter::finish() && { return JsonText{std::move(out_)}; }

}  // namespace portfolio_core::util
