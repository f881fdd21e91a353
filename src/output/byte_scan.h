// Tests on the bytes of a text, a word at a time: the texts are names and
// table texts, which rarely hold the bytes looked for, and a word is far
// cheaper to test than its bytes one by one.
#ifndef MUSTERS_OUTPUT_BYTE_SCAN_H_
#define MUSTERS_OUTPUT_BYTE_SCAN_H_

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace musters {
namespace detail {

template <typename Word>
inline constexpr Word BYTE_ONES = static_cast<Word>(0x0101010101010101);

// Whether any byte of the word is below `limit` (at most 128); exact.
template <typename Word>
constexpr bool word_holds_below(Word word, unsigned char limit) {
  constexpr Word HIGHS = static_cast<Word>(0x8080808080808080);
  return ((word - BYTE_ONES<Word> * limit) & ~word & HIGHS) != 0;
}

template <typename Word>
Word load_word(const char* bytes) {
  Word word = 0;
  std::memcpy(&word, bytes, sizeof word);
  return word;
}

// Whether `test` holds for a word of the text; the last word may overlap the
// one before, and a text shorter than four bytes is tested byte by byte.
template <typename Test>
bool any_word(std::string_view text, Test test) {
  const char* const bytes = text.data();
  const std::size_t size = text.size();
  if (size >= 8) {
    for (std::size_t at = 0; at + 8 < size; at += 8) {
      if (test(load_word<std::uint64_t>(bytes + at))) return true;
    }
    return test(load_word<std::uint64_t>(bytes + size - 8));
  }
  if (size >= 4) {
    return test(load_word<std::uint32_t>(bytes)) || test(load_word<std::uint32_t>(bytes + size - 4));
  }
  for (std::size_t at = 0; at < size; ++at) {
    if (test(static_cast<std::uint8_t>(bytes[at]))) return true;
  }
  return false;
}

}  // namespace detail

inline bool holds_byte_below(std::string_view text, unsigned char limit) {
  return detail::any_word(text, [limit](auto word) { return detail::word_holds_below(word, limit); });
}

inline bool holds_byte(std::string_view text, char byte) {
  const auto wanted = static_cast<unsigned char>(byte);
  return detail::any_word(text, [wanted](auto word) {
    using Word = decltype(word);
    return detail::word_holds_below(static_cast<Word>(word ^ (detail::BYTE_ONES<Word> * wanted)), 1);
  });
}

}  // namespace musters

#endif  // MUSTERS_OUTPUT_BYTE_SCAN_H_
