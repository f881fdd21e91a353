// soldier.cdf: a header line and one comma-delimited row per living soldier.
#ifndef MUSTERS_OUTPUT_DELIMITED_EXPORT_H_
#define MUSTERS_OUTPUT_DELIMITED_EXPORT_H_

#include <cstdint>
#include <string_view>

#include "output/print.h"
#include "roster/soldier_decoding.h"

namespace musters {

inline constexpr std::string_view EXPORT_HEADER =
    "Name, Rank, Missions, Kills, Armour, TimeUnits, Stamina, Health, Bravery, Reactions, "
    "Firing Accuracy, Throwing Accuracy, Strength";

inline constexpr CallSite EXPORT_HEADER_SITE{0x1200, 0x0010};
inline constexpr CallSite EXPORT_ROW_SITE{0x1200, 0x0040};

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
