// Copying the few bytes of a piece of a line.
#ifndef MUSTERS_RUNTIME_COPY_PIECE_H_
#define MUSTERS_RUNTIME_COPY_PIECE_H_

#include <cstddef>
#include <cstring>

namespace musters::detail {

// The pieces of a line are a few bytes each. One memcpy: the compiler copies
// a length it knows inline, and the C library copies the rest. Copies of 16
// bytes at a time written out here saved nothing measurable, and in a build
// with fortified calls they cost a fifth more instructions of the whole run
// (callgrind, 100,000 records: 122.4 against 99.7 million).
inline void copy_piece(char* to, const char* from, std::size_t n) { std::memcpy(to, from, n); }

}  // namespace musters::detail

#endif  // MUSTERS_RUNTIME_COPY_PIECE_H_
