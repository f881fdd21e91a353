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

template <typename Word>
inline constexpr Word BYTE_ONES = static_cast<Word>(0x0101010101010101);
template <typename Word>
inline constexpr Word BYTE_HIGHS = static_cast<Word>(0x8080808080808080);

// The high bit of a byte that is below `limit` (at most 128) is set, and
// no bit is set when none is; bits above such a byte may be set too, so
// only the lowest bit set marks a byte for certain.
template <typename Word>
constexpr Word below_flags(Word word, unsigned char limit) {
  return static_cast<Word>((word - BYTE_ONES<Word> * limit) & ~word & BYTE_HIGHS<Word>);
}

template <typename Word>
Word load_word(const char* bytes) {
  Word word = 0;
  std::memcpy(&word, bytes, sizeof word);
  return word;
}

template <typename Word>
void store_word(char* bytes, Word word) {
  std::memcpy(bytes, &word, sizeof word);
}

namespace detail {

// What `visit` answers for each word of the text (with the word's offset),
// or-ed together without a branch per word: the last word may overlap the
// one before, and a text shorter than four bytes goes byte by byte.
template <typename Visit>
std::uint64_t over_words(std::string_view text, Visit visit) {
  const char* const bytes = text.data();
  const std::size_t size = text.size();
  std::uint64_t found = 0;
  if (size >= 8) {
    for (std::size_t at = 0; at + 8 < size; at += 8)
      found |= visit(at, load_word<std::uint64_t>(bytes + at));
    return found | visit(size - 8, load_word<std::uint64_t>(bytes + size - 8));
  }
  if (size >= 4) {
    return visit(0, load_word<std::uint32_t>(bytes)) |
           visit(size - 4, load_word<std::uint32_t>(bytes + size - 4));
  }
  for (std::size_t at = 0; at < size; ++at) found |= visit(at, static_cast<std::uint8_t>(bytes[at]));
  return found;
}

}  // namespace detail

// Not 0 when a byte of the text is below `limit` (at most 128).
inline std::uint64_t bytes_below(std::string_view text, unsigned char limit) {
  return detail::over_words(text,
                            [limit](std::size_t, auto word) { return below_flags(word, limit); });
}

// Copies the text to `to` and, in the same pass over its words, answers as
// bytes_below does.
inline std::uint64_t copy_noting_bytes_below(char* to, std::string_view text, unsigned char limit) {
  return detail::over_words(text, [to, limit](std::size_t at, auto word) {
    store_word(to + at, word);
    return below_flags(word, limit);
  });
}

inline bool holds_byte(std::string_view text, char byte) {
  const auto wanted = static_cast<unsigned char>(byte);
  return detail::over_words(text, [wanted](std::size_t, auto word) {
           using Word = decltype(word);
           // A byte equal to the one wanted is 0 after the exclusive or.
           return below_flags(static_cast<Word>(word ^ (BYTE_ONES<Word> * wanted)), 1);
         }) != 0;
}

}  // namespace musters

#endif  // MUSTERS_OUTPUT_BYTE_SCAN_H_
