#include "platform/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace musters {
namespace {

// Each length at both of its ends, and a lone surrogate, which a name read
// back from Windows may hold.
TEST(Utf8, EncodesEveryLengthAtItsBounds) {
  struct Case {
    char32_t point;
    std::string bytes;
  };
  const Case cases[] = {
      {0x00, std::string(1, '\0')},
      {0x7F, "\x7F"},
      {0x80, "\xC2\x80"},
      {0x7FF, "\xDF\xBF"},
      {0x800, "\xE0\xA0\x80"},
      {0x263A, "\xE2\x98\xBA"},
      {0xD800, "\xED\xA0\x80"},
      {0xFFFF, "\xEF\xBF\xBF"},
      {0x10000, "\xF0\x90\x80\x80"},
      {0x10FFFF, "\xF4\x8F\xBF\xBF"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(platform::utf8_of(c.point).view(), c.bytes)
        << std::hex << "U+" << static_cast<unsigned>(c.point);
  }
}

}  // namespace
}  // namespace musters
