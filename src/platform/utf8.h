// A code point as UTF-8: the platform's own encoding for names and console
// text, which the terminal glyphs are sent in and Windows' wide names come
// back as.
#ifndef MUSTERS_PLATFORM_UTF8_H_
#define MUSTERS_PLATFORM_UTF8_H_

#include <array>
#include <cstddef>
#include <string_view>

namespace musters::platform {

struct Utf8Char {
  std::array<char, 4> bytes{};
  std::size_t length = 0;

  constexpr std::string_view view() const { return {bytes.data(), length}; }
};

// The shortest form, one to four bytes. A surrogate is encoded as any other
// point (WTF-8), so that a lone one read back from the system survives.
constexpr Utf8Char utf8_of(char32_t point) {
  Utf8Char encoded;
  auto& b = encoded.bytes;
  if (point < 0x80) {
    b[0] = static_cast<char>(point);
    encoded.length = 1;
  } else if (point < 0x800) {
    b[0] = static_cast<char>(0xC0 | (point >> 6));
    b[1] = static_cast<char>(0x80 | (point & 0x3F));
    encoded.length = 2;
  } else if (point < 0x10000) {
    b[0] = static_cast<char>(0xE0 | (point >> 12));
    b[1] = static_cast<char>(0x80 | ((point >> 6) & 0x3F));
    b[2] = static_cast<char>(0x80 | (point & 0x3F));
    encoded.length = 3;
  } else {
    b[0] = static_cast<char>(0xF0 | (point >> 18));
    b[1] = static_cast<char>(0x80 | ((point >> 12) & 0x3F));
    b[2] = static_cast<char>(0x80 | ((point >> 6) & 0x3F));
    b[3] = static_cast<char>(0x80 | (point & 0x3F));
    encoded.length = 4;
  }
  return encoded;
}

}  // namespace musters::platform

#endif  // MUSTERS_PLATFORM_UTF8_H_
