// The two renderings of a signed 16-bit integer.
#ifndef MUSTERS_OUTPUT_NUMBER_TEXT_H_
#define MUSTERS_OUTPUT_NUMBER_TEXT_H_

#include <cstdint>
#include <string_view>

namespace musters {

// Held inline, so rendering a record needs no heap.
struct NumberText {
  char bytes[6] = {};
  std::uint8_t length = 0;
  std::string_view view() const { return {bytes, length}; }
  friend bool operator==(const NumberText& a, const NumberText& b) { return a.view() == b.view(); }
};

// A sign position (blank, or the minus sign) and the digits: " 7", "-1".
NumberText number_text(std::int16_t value);
// number_text without its leading blanks: "7", "-1".
NumberText bare_number_text(std::int16_t value);
// Removes leading 0x20 bytes only.
std::string_view without_leading_blanks(std::string_view text);

}  // namespace musters

#endif  // MUSTERS_OUTPUT_NUMBER_TEXT_H_
