// The packed-text table numbers every distinct text once, in the order the
// texts are first met. Texts that differ in a single byte, at every position
// of every length up to past the packed limit (zero bytes included, which
// the packing pads with), must keep distinct numbers as the table grows; a
// view into a longer buffer must be read only up to its end.
#include "commands/text_numbers.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace {

using wendle_finance_lib::commands::TextNumbers;

TEST(TextNumbers, EveryTextOnceInFirstMetOrder) {
  std::vector<std::string> texts;
  for (size_t length = 0; length <= 20; ++length) {
    const std::string base(length, 'a');
    texts.push_back(base);
    for (size_t at = 0; at < length; ++at) {
      for (char other : {'b', '\0', '\xFF'}) {
        std::string text = base;
        text[at] = other;
        texts.push_back(text);
      }
    }
  }
  for (int i = 0; i < 3000; ++i) texts.push_back(std::string("S").append(std::to_string(i)));

  TextNumbers numbers;
  for (size_t i = 0; i < texts.size(); ++i) ASSERT_EQ(numbers.number(texts[i]), i) << i;
  ASSERT_EQ(numbers.size(), texts.size());
  for (size_t i = 0; i < texts.size(); ++i) {
    EXPECT_EQ(numbers.number(texts[i]), i) << i;
    EXPECT_EQ(numbers.find(texts[i]), i) << i;
    EXPECT_EQ(numbers.text(static_cast<uint32_t>(i)), texts[i]);
  }
  EXPECT_EQ(numbers.size(), texts.size());
  EXPECT_EQ(numbers.find("never met"), TextNumbers::kNone);
  EXPECT_EQ(numbers.find(std::string(30, 'z')), TextNumbers::kNone);

  // Views that stop short of the bytes after them.
  const std::string buffer = "aaaaaaaaaaaaaaaaaaaaXYZ";
  for (size_t length = 0; length <= 20; ++length)
    EXPECT_EQ(numbers.find(std::string_view(buffer.data(), length)), numbers.find(std::string(length, 'a')));
}

}  // namespace
