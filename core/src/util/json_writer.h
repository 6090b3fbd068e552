// Writes compact JSON text directly, without building a tree first: for
// replies large enough that the tree and its serialisation dominate.
//
// The text is byte for byte what nlohmann's dump(-1, ' ', false, replace)
// writes for the equivalent ordered_json tree: the same number formatting
// ("5.0", "1e+21", null for NaN and infinities) and the same string escaping
// (text that is not valid UTF-8 gets U+FFFD as the dump would write it).
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace portfolio_core::util {

// A reply written as compact JSON text by the command itself; the bridge
// sends it as it is.
struct JsonText {
  std::string text;
};

// Commas and nesting are handled by the writer: call key() before each value
// inside an object, and nothing between the values of an array.
class JsonWriter {
 public:
  void begin_object();
  void end_object();
  void begin_array();
  void end_array();
  // Inside an object, before its value.
  void key(std::string_view name);

  void value(std::string_view text);
  void value(const char* text) { value(std::string_view(text)); }
  void value(double number);
  void value(int64_t number);
  void value(int number) { value(static_cast<int64_t>(number)); }
  void value(bool flag);
  void null();
  // null when empty.
  template <typename T>
  void value(const std::optional<T>& v) {
    if (v)
      value(*v);
    else
      null();
  }
  // A tree, written as write_json writes it.
  void json(const nlohmann::ordered_json& tree);
  // A value already written as JSON text (a string escaped once for the many
  // records that repeat it, a number formatted once), written as it is.
  void raw_value(std::string_view json_text);
  // One member of an object: key(name), then value(v).
  template <typename T>
  void field(std::string_view name, const T& v) {
    key(name);
    value(v);
  }

  // Makes room for `bytes` of text up front.
  void reserve(size_t bytes) { out_.reserve(bytes); }

  JsonText finish() &&;

 private:
  // Writes the separator an element needs in its container.
  void element() {
    if (after_key_) {
      after_key_ = false;
    } else if (!first_.empty()) {
      if (first_.back())
        first_.back() = 0;
      else
        out_ += ',';
    }
  }

  std::string out_;
  // One entry per open container: 1 until its first element is written.
  std::vector<char> first_;
  bool after_key_ = false;
};

// Appends `text` as a JSON string, escaped as the dump escapes it.
void append_json_string(std::string& out, std::string_view text);
// Appends `number` as the dump writes a floating point number.
void append_json_number(std::string& out, double number);

}  // namespace portfolio_core::util
