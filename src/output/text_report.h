// soldier.txt: sixteen lines for every living soldier.
#ifndef MUSTERS_OUTPUT_TEXT_REPORT_H_
#define MUSTERS_OUTPUT_TEXT_REPORT_H_

#include <cstdint>

#include "output/print.h"
#include "roster/soldier_decoding.h"

namespace musters {

class TextReport {
 public:
  TextReport(Printer& printer, std::int16_t channel) : printer_(printer), channel_(channel) {}

  void write_block(const DecodedSoldier& soldier);

 private:
  // Each line is composed whole, then printed as a statement of its own.
  LineText& compose(std::uint16_t line);
  void print(std::uint16_t line, const LineText& text);

  Printer& printer_;
  std::int16_t channel_;
  LineText text_;
};

// The place of call of each line, as failure reports show it.
CallSite report_line_site(std::uint16_t line);

}  // namespace musters

#endif  // MUSTERS_OUTPUT_TEXT_REPORT_H_
