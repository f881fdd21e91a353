// soldier.txt: sixteen lines for every living soldier.
#ifndef MUSTERS_OUTPUT_TEXT_REPORT_H_
#define MUSTERS_OUTPUT_TEXT_REPORT_H_

#include <cstddef>
#include <cstdint>

#include "output/print.h"
#include "roster/soldier_decoding.h"

namespace musters {

// Each soldier is composed into a block on the stack and handed to the printer in one call, as one
// print statement per line.
inline constexpr std::size_t REPORT_BLOCK_LINES = 16;

class TextReport {
 public:
  TextReport(Printer& printer, std::int16_t channel) : printer_(printer), channel_(channel) {}

  void write_block(const DecodedSoldier& soldier);

 private:
  // Held by reference, so the printer must outlive this report.
  Printer& printer_;
  std::int16_t channel_;
};

}  // namespace musters

#endif  // MUSTERS_OUTPUT_TEXT_REPORT_H_
