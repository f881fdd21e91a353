// soldier.cdf: a header line and one comma-delimited row per living soldier,
// their items those of output/export_schema.h in its order.
#ifndef MUSTERS_OUTPUT_DELIMITED_EXPORT_H_
#define MUSTERS_OUTPUT_DELIMITED_EXPORT_H_

#include <cstdint>
#include <string_view>

#include "output/export_schema.h"
#include "output/print.h"
#include "roster/soldier_decoding.h"

namespace musters {

class DelimitedExport {
 public:
  DelimitedExport(Printer& printer, std::int16_t channel) : printer_(printer), channel_(channel) {}

  void write_export_header();
  // Texts are quoted, a double quote inside them written twice; numbers
  // are bare.
  void write_export_row(const DecodedSoldier& soldier);

 private:
  Printer& printer_;
  std::int16_t channel_;
};

}  // namespace musters

#endif  // MUSTERS_OUTPUT_DELIMITED_EXPORT_H_
