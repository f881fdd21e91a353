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
template <typename Word>
inline constexpr Word BYTE_HIGHS = static_cast<Word>(0x8080808080808080);

// The high bit of a byte that is below `limit` (at most 128) is set, and
// no bit is set when none is; bits above such a byte may be set too.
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

// The flags of all words of the text or-ed together, without a branch per
// word: the last word may overlap the one before, and a text shorter than
// four bytes is taken byte by byte.
template <typename Flags>
std::uint64_t text_flags(std::string_view text, Flags flags) {
  const char* const bytes = text.data();
  const std::size_t size = text.size();
  std::uint64_t found = 0;
  if (size >= 8) {
    for (std::size_t at = 0; at + 8 < size; at += 8) found |= flags(load_word<std::uint64_t>(bytes + at));
    return found | flags(load_word<std::uint64_t>(bytes + size - 8));
  }
  if (size >= 4) {
    return flags(load_word<std::uint32_t>(bytes)) | flags(load_word<std::uint32_t>(bytes + size - 4));
  }
  for (std::size_t at = 0; at < size; ++at) found |= flags(static_cast<std::uint8_t>(bytes[at]));
  return found;
}

template <typename Word>
Word copy_word(char* to, const char* from) {
  const Word word = load_word<Word>(from);
  std::memcpy(to, &word, sizeof word);
  return word;
}

}  // namespace detail

// Copies the text to `to` and, in the same pass over its words, answers as
// bytes_below does.
inline std::uint64_t copy_noting_bytes_below(char* to, std::string_view text, unsigned char limit) {
  const char* const from = text.data();
  const std::size_t size = text.size();
  std::uint64_t found = 0;
  if (size >= 8) {
    for (std::size_t at = 0; at + 8 < size; at += 8) {
      found |= detail::below_flags(detail::copy_word<std::uint64_t>(to + at, from + at), limit);
    }
    const std::size_t last = size - 8;
    return found | detail::below_flags(detail::copy_word<std::uint64_t>(to + last, from + last), limit);
  }
  if (size >= 4) {
    found = detail::below_flags(detail::copy_word<std::uint32_t>(to, from), limit);
    return found | detail::below_flags(detail::copy_word<std::uint32_t>(to + size - 4, from + size - 4), limit);
  }
  for (std::size_t at = 0; at < size; ++at) {
    to[at] = from[at];
    found |= detail::below_flags(static_cast<std::uint8_t>(from[at]), limit);
  }
  return found;
}

// Not 0 when a byte of the text is below `limit` (at most 128).
inline std::uint64_t bytes_below(std::string_view text, unsigned char limit) {
  return detail::text_flags(text, [limit](auto word) { return detail::below_flags(word, limit); });
}

inline bool holds_byte(std::string_view text, char byte) {
  const auto wanted = static_cast<unsigned char>(byte);
  return detail::text_flags(text, [wanted](auto word) {
           using Word = decltype(word);
           // A byte equal to the one wanted is 0 after the exclusive or.
           return detail::below_flags(static_cast<Word>(word ^ (detail::BYTE_ONES<Word> * wanted)), 1);
         }) != 0;
}

}  // namespace musters

#endif  // MUSTERS_OUTPUT_BYTE_SCAN_H_
