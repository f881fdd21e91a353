// The two renderings of a signed 16-bit integer.
#ifndef MUSTERS_OUTPUT_NUMBER_TEXT_H_
#define MUSTERS_OUTPUT_NUMBER_TEXT_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>

#include "output/packed_text.h"

namespace musters {

// Eight bytes in all, so that it is copied as one word.
using NumberText = PackedText<8>;
static_assert(sizeof(NumberText) == 8);

namespace detail {

constexpr NumberText render_number(std::int16_t value, bool with_blank) {
  // Widened first, so that -32768 has a magnitude.
  const std::int32_t wide = value;
  auto magnitude = static_cast<std::uint32_t>(wide < 0 ? -wide : wide);
  // The digits, least significant first; the division runs at least once,
  // so 0 gives the digit 0.
  std::array<char, 5> digits{};
  std::size_t count = 0;
  do {
    digits[count++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  NumberText text;
  std::size_t length = 0;
  if (wide < 0) {
    text.bytes[length++] = '-';
  } else if (with_blank) {
    text.bytes[length++] = ' ';
  }
  while (count > 0) text.bytes[length++] = digits[--count];
  text.length = static_cast<std::uint8_t>(length);
  return text;
}

}  // namespace detail

// The widest number rendered when compiling: a text that outgrew its block
// would stop the build here.
static_assert(detail::render_number(std::numeric_limits<std::int16_t>::min(), true).length <=
              NumberText::capacity());

// A sign position (blank, or the minus sign) and the digits: " 7", "-1".
constexpr NumberText number_text(std::int16_t value) { return detail::render_number(value, true); }
// number_text without its leading blanks: "7", "-1".
constexpr NumberText bare_number_text(std::int16_t value) {
  return detail::render_number(value, false);
}

}  // namespace musters

#endif  // MUSTERS_OUTPUT_NUMBER_TEXT_H_
