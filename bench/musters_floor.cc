// The floor of a conversion: the system calls that a run of musters cannot
// avoid, and nothing else. It opens the same three files, reads soldier.dat
// 68 bytes at a time with one pread per record until a read comes up short,
// writes each output file in 512-byte blocks (emptying it at the first block)
// and the listing to standard output in the console's block size. The bytes
// written are made before the loop; nothing is decoded or formatted.
//
//   musters_floor REPORT_BYTES EXPORT_BYTES LISTING_BYTES RECORDS
//
// The byte counts are what musters writes for the roster in the current
// directory; RECORDS is how many records it lists. The output blocks are spread
// over the records as musters spreads them, so reads and writes interleave.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdlib>

namespace {

constexpr std::size_t RECORD_SIZE = 68;
constexpr std::size_t BLOCK_SIZE = 512;
// The console hands redirected output over in blocks of this size.
constexpr std::size_t LISTING_BLOCK_SIZE = 8192;
// The export header goes into the buffer before the first record.
constexpr std::uint64_t HEADER_BYTES = 131;

// What the blocks hold does not matter, only their sizes.
constexpr std::array<char, LISTING_BLOCK_SIZE> PREPARED = [] {
  std::array<char, LISTING_BLOCK_SIZE> bytes{};
  bytes.fill('x');
  return bytes;
}();

struct Output {
  int fd = -1;
  std::uint64_t total = 0;    // bytes this run hands to the file
  std::uint64_t handed = 0;   // bytes handed over so far
  std::uint64_t written = 0;  // bytes written to the file so far
  std::size_t block = BLOCK_SIZE;
  bool truncate_pending = true;
};

void write_block(Output& out, std::size_t length) {
  if (out.truncate_pending) {
    out.truncate_pending = false;
    if (::ftruncate(out.fd, 0) != 0) std::exit(2);
  }
  if (length == 0) return;
  if (::write(out.fd, PREPARED.data(), length) != static_cast<ssize_t>(length)) std::exit(3);
  out.written += length;
}

// A buffer is written when the byte after a full block arrives.
void hand_over(Output& out, std::uint64_t handed) {
  out.handed = handed;
  while (out.handed > out.written + out.block) write_block(out, out.block);
}

void finish(Output& out) { write_block(out, static_cast<std::size_t>(out.handed - out.written)); }

std::uint64_t argument(const char* text) { return std::strtoull(text, nullptr, 10); }

// As musters opens: without waiting, then the kind of the file learnt from
// the descriptor and the waiting put back.
int open_file(const char* name, int access) {
  const int fd = ::open(name, access | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  struct stat info {};
  if (fd < 0 || ::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || ::fcntl(fd, F_SETFL, 0) != 0) {
    return -1;
  }
  return fd;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) return 1;
  Output report{.total = argument(argv[1])};
  Output exported{.total = argument(argv[2])};
  Output listing{.total = argument(argv[3]), .block = LISTING_BLOCK_SIZE, .truncate_pending = false};
  const std::uint64_t records = argument(argv[4]);

  const int roster = open_file("soldier.dat", O_RDWR);
  report.fd = open_file("soldier.txt", O_WRONLY);
  exported.fd = open_file("soldier.cdf", O_WRONLY);
  listing.fd = STDOUT_FILENO;
  if (roster < 0 || report.fd < 0 || exported.fd < 0) return 2;

  hand_over(exported, HEADER_BYTES);
  const std::uint64_t rows = exported.total - HEADER_BYTES;
  char record[RECORD_SIZE];
  std::int64_t position = 0;
  std::uint64_t listed = 0;
  for (;;) {
    const ssize_t got = ::pread(roster, record, RECORD_SIZE, position);
    if (got < 0) return 4;
    position += got;
    if (static_cast<std::size_t>(got) < RECORD_SIZE || listed == records) break;
    ++listed;
    hand_over(listing, listing.total * listed / records);
    hand_over(report, report.total * listed / records);
    hand_over(exported, HEADER_BYTES + rows * listed / records);
  }

  ::close(roster);
  finish(report);
  ::close(report.fd);
  finish(exported);
  ::close(exported.fd);
  finish(listing);
  return 0;
}
