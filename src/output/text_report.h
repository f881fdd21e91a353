// soldier.txt: sixteen lines for every living soldier.
#ifndef MUSTERS_OUTPUT_TEXT_REPORT_H_
#define MUSTERS_OUTPUT_TEXT_REPORT_H_

#include <array>
#include <cstddef>
#include <cstdint>

#include "output/print.h"
#include "roster/soldier_decoding.h"

namespace musters {

inline constexpr std::size_t REPORT_BLOCK_LINES = 16;

// The place of call of each line, as failure reports show it.
constexpr CallSite report_line_site(std::uint16_t line) {
  return CallSite{0x1100, static_cast<std::uint16_t>(0x0100 + 0x10 * line)};
}

class TextReport {
 public:
  TextReport(Printer& printer, std::int16_t channel) : printer_(printer), channel_(channel) {}

  void write_block(const DecodedSoldier& soldier);

 private:
  Printer& printer_;
  std::int16_t channel_;
  // The block is composed whole, then printed as its sixteen statements.
  // With the longest texts of the tables (rank 8 bytes, armour 15), the
  // 26-byte name and numbers of 6 bytes it takes 390 bytes, far below the
  // longest text; the rest is room for the last piece's sixteen-byte copy.
  std::array<char, 512> block_;
  std::array<std::uint16_t, REPORT_BLOCK_LINES> line_ends_{};
};

}  // namespace musters

#endif  // MUSTERS_OUTPUT_TEXT_REPORT_H_
