/*
 * Checks the text made from a 16-bit number in two forms: one with a sign position, holding a
 * space or a minus, and a bare one that drops the space but keeps the minus. A table pins chosen
 * values byte for byte, then a sweep over the whole range checks that both forms agree.
 */
#include "output/number_text.h"

#include <gtest/gtest.h>

#include <string>

namespace musters {
namespace {

struct NumberCase {
  std::int16_t value;
  std::string full;
  std::string bare;
};

TEST(NumberText, RendersWithAndWithoutSignPosition) {
  const NumberCase cases[] = {
      {0, "\x20\x30", "\x30"},
      {7, "\x20\x37", "\x37"},
      {510, "\x20\x35\x31\x30", "\x35\x31\x30"},
      {-1, "\x2D\x31", "\x2D\x31"},
      {32767, "\x20\x33\x32\x37\x36\x37", "\x33\x32\x37\x36\x37"},
      {-32768, "\x2D\x33\x32\x37\x36\x38", "\x2D\x33\x32\x37\x36\x38"},
      {-4990, "-4990", "-4990"},
      {110, " 110", "110"},
      {10, " 10", "10"},
  };
  for (const NumberCase& c : cases) {
    EXPECT_EQ(number_text(c.value).view(), c.full) << c.value;
    EXPECT_EQ(bare_number_text(c.value).view(), c.bare) << c.value;
  }
}

TEST(NumberText, EveryValueParsesBack) {
  // An int counts here, since an int16_t can never pass 32767 and the loop would not end.
  for (int v = -32768; v <= 32767; ++v) {
    const std::string text(number_text(static_cast<std::int16_t>(v)).view());
    ASSERT_TRUE(text[0] == ' ' || text[0] == '-') << v;
    ASSERT_EQ(std::stoi(text), v);
    ASSERT_TRUE(text.size() == 2 || text[1] != '0') << "leading zero in " << text;
    const std::string bare(bare_number_text(static_cast<std::int16_t>(v)).view());
    ASSERT_EQ(bare, v < 0 ? text : text.substr(1)) << v;
  }
}

}  // namespace
}  // namespace musters
