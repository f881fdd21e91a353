/*
 * Decodes UTF-8 one code point at a time, checking it strictly, and appends each as one or two
 * UTF-16 units; the way back joins surrogate pairs and encodes through utf8_of. A lone surrogate
 * passes in both directions, so any wide name survives the round trip. The last function works on
 * names already wide and only chooses between the name as given and a prefixed full one.
 */
#include "platform/win32_names.h"

#include "platform/utf8.h"

namespace musters::platform {
namespace {

struct CodePoint {
  char32_t point = 0;
  std::size_t length = 0;  // in bytes; 0 where the bytes are not UTF-8
};

// The code point whose UTF-8 starts at bytes[i]. Surrogates pass (WTF-8).
CodePoint code_point_at(std::string_view bytes, std::size_t i) {
  const auto lead = static_cast<unsigned char>(bytes[i]);
  const std::size_t length = lead < 0x80    ? 1
                             : lead >= 0xF0 ? 4
                             : lead >= 0xE0 ? 3
                             : lead >= 0xC0 ? 2
                                            : 0;
  if (length == 0 || i + length > bytes.size() || lead > 0xF4) return {};
  // The shift keeps the lead byte's payload: 0x1F, 0x0F or 0x07 for two, three or four bytes. E2
  // 82 AC starts as 2, becomes 0x82, then 0x20AC.
  char32_t point = length == 1 ? lead : static_cast<char32_t>(lead & (0x7F >> length));
  for (std::size_t k = 1; k < length; ++k) {
    const auto next = static_cast<unsigned char>(bytes[i + k]);
    if ((next & 0xC0) != 0x80) return {};
    point = (point << 6) | (next & 0x3F);
  }
  // Indexed by length: the least point needing that many bytes. C0 80 decodes to 0, below 0x80,
  // and is refused as overlong.
  constexpr char32_t SMALLEST[] = {0, 0, 0x80, 0x800, 0x10000};
  if (point < SMALLEST[length] || point > 0x10FFFF) return {};
  return {point, length};
}

void append_utf16(char32_t point, std::u16string& wide) {
  if (point >= 0x10000) {
    // U+1F600 leaves 0xF600: its upper bits 0x3D and lower ten 0x200 give D83D DE00.
    point -= 0x10000;
    wide += static_cast<char16_t>(0xD800 + (point >> 10));
    wide += static_cast<char16_t>(0xDC00 + (point & 0x3FF));
  } else {
    wide += static_cast<char16_t>(point);
  }
}

}  // namespace

bool to_utf16(std::string_view bytes, std::u16string& wide) {
  wide.clear();
  for (std::size_t i = 0; i < bytes.size();) {
    const CodePoint next = code_point_at(bytes, i);
    // On false, `wide` still holds what was converted before the bad bytes.
    if (next.length == 0) return false;
    append_utf16(next.point, wide);
    i += next.length;
  }
  return true;
}

std::string from_utf16(std::u16string_view wide) {
  std::string bytes;
  for (std::size_t i = 0; i < wide.size(); ++i) {
    char32_t point = wide[i];
    const bool high = point >= 0xD800 && point < 0xDC00;
    if (high && i + 1 < wide.size()) {
      const char32_t low = wide[i + 1];
      if (low >= 0xDC00 && low < 0xE000) {
        point = 0x10000 + ((point - 0xD800) << 10) + (low - 0xDC00);
        ++i;
      }
    }
    bytes += utf8_of(point).view();
  }
  return bytes;
}

std::u16string file_call_name(std::u16string_view name, std::u16string_view full) {
  if (full.size() < WIN32_MAX_PATH) return std::u16string(name);
  constexpr std::u16string_view VERBATIM = u"\\\\?\\";
  constexpr std::u16string_view DEVICE = u"\\\\.\\";
  constexpr std::u16string_view SHARE = u"\\\\";
  // Tested before SHARE, since both forms also begin with its two backslashes and would wrongly
  // gain the UNC prefix.
  if (full.starts_with(VERBATIM) || full.starts_with(DEVICE)) return std::u16string(full);
  if (full.starts_with(SHARE)) {
    return std::u16string(VERBATIM).append(u"UNC\\").append(full.substr(SHARE.size()));
  }
  return std::u16string(VERBATIM).append(full);
}

}  // namespace musters::platform
