// Copying the few bytes of a piece of a line.
#ifndef MUSTERS_RUNTIME_COPY_PIECE_H_
#define MUSTERS_RUNTIME_COPY_PIECE_H_

#include <cstddef>
#include <cstring>

namespace musters::detail {

// The pieces of a line are a few bytes each, and a call of memcpy for every
// one costs more than the copying. Copies of 16 bytes, the last of which may
// overlap the one before, cover every length; inline, a length known when
// compiling leaves only the copies.
inline void copy_piece(char* to, const char* from, std::size_t n) {
  if (n >= 16) {
    if (n > 128) {
      std::memcpy(to, from, n);
      return;
    }
    for (std::size_t i = 16; i < n; i += 16) std::memcpy(to + i - 16, from + i - 16, 16);
    std::memcpy(to + n - 16, from + n - 16, 16);
  } else if (n >= 8) {
    std::memcpy(to, from, 8);
    std::memcpy(to + n - 8, from + n - 8, 8);
  } else if (n >= 4) {
    std::memcpy(to, from, 4);
    std::memcpy(to + n - 4, from + n - 4, 4);
  } else if (n >= 2) {
    std::memcpy(to, from, 2);
    std::memcpy(to + n - 2, from + n - 2, 2);
  } else if (n == 1) {
    *to = *from;
  }
}

}  // namespace musters::detail

#endif  // MUSTERS_RUNTIME_COPY_PIECE_H_
