// Short texts held inline with their length: no heap, and a writer copies
// one whole, fixed-size block and then steps on by the length.
#ifndef MUSTERS_OUTPUT_PACKED_TEXT_H_
#define MUSTERS_OUTPUT_PACKED_TEXT_H_

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace musters {

// SIZE bytes in all, the last of them the length, so the block is a word or
// two and a copy of it is one or two stores.
template <std::size_t SIZE>
struct alignas(SIZE) PackedText {
  static constexpr std::size_t capacity() { return SIZE - 1; }

  char bytes[SIZE - 1] = {};
  std::uint8_t length = 0;

  constexpr std::string_view view() const { return {bytes, length}; }
  friend constexpr bool operator==(const PackedText& a, const PackedText& b) {
    return a.view() == b.view();
  }
};

// A text of a fixed table, at most fifteen bytes.
using TableText = PackedText<16>;

// Only when compiling: a text too long for it stops the build.
consteval TableText table_text(std::string_view text) {
  if (text.size() > TableText::capacity()) std::abort();
  TableText packed;
  for (std::size_t i = 0; i < text.size(); ++i) packed.bytes[i] = text[i];
  packed.length = static_cast<std::uint8_t>(text.size());
  return packed;
}

}  // namespace musters

#endif  // MUSTERS_OUTPUT_PACKED_TEXT_H_
