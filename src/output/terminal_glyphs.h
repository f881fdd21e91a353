// How a byte of a text looks on a terminal. Names come from outside the
// program: on a terminal their control bytes would be commands, so each byte
// is shown as the character the roster's home displays drew for it.
#ifndef MUSTERS_OUTPUT_TERMINAL_GLYPHS_H_
#define MUSTERS_OUTPUT_TERMINAL_GLYPHS_H_

#include <cstdint>
#include <string_view>

namespace musters {

enum class GlyphSet : std::uint8_t {
  // Code page 437 in UTF-8: pictographs for 1 to 31 and 127, letters,
  // symbols and box drawing above 127.
  Cp437Utf8,
  // Printable ASCII as it is, '?' for every other byte.
  Ascii,
};

// The bytes to send for one byte of text; always one column wide.
std::string_view terminal_glyph(GlyphSet set, unsigned char byte);

// Printable ASCII is its own glyph in every set, so a run of it can be sent
// as it stands.
constexpr bool is_own_glyph(unsigned char byte) { return byte >= 0x20 && byte < 0x7F; }

}  // namespace musters

#endif  // MUSTERS_OUTPUT_TERMINAL_GLYPHS_H_
