// The two renderings of a signed 16-bit integer.
#ifndef MUSTERS_OUTPUT_NUMBER_TEXT_H_
#define MUSTERS_OUTPUT_NUMBER_TEXT_H_

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <type_traits>

#include "output/packed_text.h"

namespace musters {

// At most six bytes; eight in all, so that it is copied as one word.
using NumberText = PackedText<8>;

namespace detail {

// The digits of 0 to 999, the first in the lowest byte, with their count in
// the top byte: the stat values of every record lie in this range.
inline constexpr std::size_t SMALL_NUMBERS = 1000;
inline constexpr auto SMALL_NUMBER_DIGITS = [] {
  std::array<std::uint32_t, SMALL_NUMBERS> table{};
  for (std::uint32_t n = 0; n < SMALL_NUMBERS; ++n) {
    std::uint32_t packed = 0;
    std::uint32_t count = 0;
    std::uint32_t rest = n;
    do {
      packed = (packed << 8) | ('0' + rest % 10);
      rest /= 10;
      ++count;
    } while (rest != 0);
    table[n] = packed | (count << 24);
  }
  return table;
}();

// The digits are gathered in one integer and stored at once: storing them
// byte by byte and reading the text back whole stalls the processor, and
// the writers render six numbers for every living soldier.
constexpr NumberText render_number(std::int16_t value, bool with_blank) {
  const std::int32_t wide = value;
  const auto magnitude = static_cast<std::uint32_t>(wide < 0 ? -wide : wide);
  std::uint64_t packed = 0;  // the first byte of the text in the lowest byte
  unsigned length = 0;
  if (magnitude < SMALL_NUMBERS) {
    const std::uint32_t entry = SMALL_NUMBER_DIGITS[magnitude];
    packed = entry & 0xFFFFFF;
    length = entry >> 24;
  } else {
    // Up to 32768: the thousands (one or two digits), then the rest as
    // three digits, with zeros in front of it where it has fewer.
    const std::uint32_t high = SMALL_NUMBER_DIGITS[magnitude / SMALL_NUMBERS];
    const std::uint32_t low = SMALL_NUMBER_DIGITS[magnitude % SMALL_NUMBERS];
    const unsigned high_length = high >> 24;
    const unsigned low_length = low >> 24;
    const std::uint64_t zeros = 0x303030U >> (8 * low_length);
    const std::uint64_t three = zeros | (std::uint64_t{low & 0xFFFFFF} << (8 * (3 - low_length)));
    packed = (high & 0xFFFFFF) | (three << (8 * high_length));
    length = high_length + 3;
  }
  if (wide < 0 || with_blank) {
    packed = (packed << 8) | static_cast<unsigned char>(wide < 0 ? '-' : ' ');
    ++length;
  }
  NumberText text;
  if (std::endian::native == std::endian::little && !std::is_constant_evaluated()) {
    // A copy of the whole word rather than std::bit_cast, which not every
    // standard library we build with has; compilers make it one store.
    const std::uint64_t word = packed | (std::uint64_t{length} << 56);
    static_assert(std::is_trivially_copyable_v<NumberText>);
    std::memcpy(static_cast<void*>(&text), &word, sizeof text);
    return text;
  }
  for (unsigned i = 0; i < NumberText::capacity(); ++i) {
    text.bytes[i] = static_cast<char>(static_cast<unsigned char>(packed >> (8 * i)));
  }
  text.length = static_cast<std::uint8_t>(length);
  return text;
}

}  // namespace detail

static_assert(sizeof(NumberText) == 8);

// A sign position (blank, or the minus sign) and the digits: " 7", "-1".
constexpr NumberText number_text(std::int16_t value) { return detail::render_number(value, true); }
// number_text without its leading blanks: "7", "-1".
constexpr NumberText bare_number_text(std::int16_t value) {
  return detail::render_number(value, false);
}

}  // namespace musters

#endif  // MUSTERS_OUTPUT_NUMBER_TEXT_H_
