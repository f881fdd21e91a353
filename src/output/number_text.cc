#include "output/number_text.h"

namespace musters {

NumberText number_text(std::int16_t value) {
  const std::int32_t wide = value;
  auto magnitude = static_cast<std::uint32_t>(wide < 0 ? -wide : wide);
  char digits[5];
  int count = 0;
  do {
    digits[count++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  NumberText text;
  text.bytes[0] = wide < 0 ? '-' : ' ';
  for (int i = 0; i < count; ++i) text.bytes[1 + i] = digits[count - 1 - i];
  text.length = static_cast<std::uint8_t>(1 + count);
  return text;
}

std::string_view without_leading_blanks(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  return text;
}

NumberText bare_number_text(std::int16_t value) {
  const NumberText full = number_text(value);
  const std::string_view bare = without_leading_blanks(full.view());
  NumberText text;
  for (std::size_t i = 0; i < bare.size(); ++i) text.bytes[i] = bare[i];
  text.length = static_cast<std::uint8_t>(bare.size());
  return text;
}

}  // namespace musters
