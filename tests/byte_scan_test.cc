#include "output/byte_scan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace musters {
namespace {

// A word at a time answers as a byte at a time does: every length up to
// five words, the byte at every place, bytes on both sides of the limits.
TEST(ByteScan, WordsAnswerAsBytesAtEveryPlace) {
  constexpr unsigned char LIMIT = 14;
  for (std::size_t length = 0; length <= 40; ++length) {
    for (std::size_t at = 0; at <= length; ++at) {
      for (const int byte : {0x00, 0x0A, 0x0D, 0x0E, 0x21, 0x22, 0x23, 0x7F, 0x80, 0xA2, 0xFF}) {
        std::string text(length, '\x8E');
        if (at < length) text[at] = static_cast<char>(byte);
        const bool low = std::any_of(text.begin(), text.end(),
                                     [](char c) { return static_cast<unsigned char>(c) < LIMIT; });
        const auto where = [&] {
          return "length " + std::to_string(length) + ", byte " + std::to_string(byte) + " at " +
                 std::to_string(at);
        };
        ASSERT_EQ(bytes_below(text, LIMIT) != 0, low) << where();
        ASSERT_EQ(holds_byte(text, '"'), text.find('"') != std::string::npos) << where();
        std::string copy(length + 8, '\x55');
        ASSERT_EQ(copy_noting_bytes_below(copy.data(), text, LIMIT) != 0, low) << where();
        ASSERT_EQ(copy, text + std::string(8, '\x55')) << where();
      }
    }
  }
}

}  // namespace
}  // namespace musters
