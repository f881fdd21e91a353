// soldier.txt: sixteen lines for every living soldier.
#ifndef MUSTERS_OUTPUT_TEXT_REPORT_H_
#define MUSTERS_OUTPUT_TEXT_REPORT_H_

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
};

}  // namespace musters

#endif  // MUSTERS_OUTPUT_TEXT_REPORT_H_
