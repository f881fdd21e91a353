// The system of the web page: a directory in memory and no terminal. The
// roster the user chose is soldier.dat there, read from the page. What a run writes goes to the
// page a chunk at a time, as each fills: Module.onFileChunk(name address,
// name size, bytes address, size), valid during the call only, and
// Module.onFileEmptied(name address, name size) when a file is emptied; the
// last chunk of each file stays here until the next run.
#ifndef MUSTERS_PLATFORM_PLATFORM_WEB_H_
#define MUSTERS_PLATFORM_PLATFORM_WEB_H_

#include <cstddef>
#include <string_view>
#include <vector>

namespace musters::platform {

inline constexpr std::string_view PAGE_ROSTER_NAME = "soldier.dat";
// The names the page knows the standard streams by.
inline constexpr std::string_view PAGE_STANDARD_OUTPUT = "<standard output>";
inline constexpr std::string_view PAGE_STANDARD_ERROR = "<standard error>";

// A stretch of a file's bytes, valid until the directory is emptied.
struct Piece {
  const char* bytes = nullptr;
  std::size_t size = 0;
};

// Empties the directory and standard output and makes soldier.dat the
// roster the page holds, of `size` bytes, which the run reads from the page
// a window at a time: read_roster_from_page(position, destination, length)
// (Module.readRoster in the page) gives how many bytes it put there, or -1
// when the page could not read them. False when memory is short. Written
// to, it becomes a file of the folder like the others.
bool prepare_page_roster(std::size_t size);

// The files written may hold at most this many bytes in all, as on a disk of
// that size. Without a limit they may take what memory gives.
void limit_page_storage(std::size_t bytes);

// The bytes of a file not yet handed to the page, in order; none for a file
// that does not exist.
std::vector<Piece> page_file_pieces(std::string_view name);

// What the run wrote to standard output and the page does not have yet.
std::vector<Piece> page_output_pieces();

}  // namespace musters::platform

#endif  // MUSTERS_PLATFORM_PLATFORM_WEB_H_
