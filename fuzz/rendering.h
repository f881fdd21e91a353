// A second rendering of one 68-byte record, written from the file formats
// alone and sharing no code with the converter, so that the fuzz targets can
// compare the converter's bytes against it.
#ifndef MUSTERS_FUZZ_RENDERING_H_
#define MUSTERS_FUZZ_RENDERING_H_

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace fuzz_rendering {

inline constexpr std::size_t kRecordSize = 68;
inline constexpr std::size_t kNameSize = 26;

inline constexpr std::string_view kHeaderLine =
    "Name, Rank, Missions, Kills, Armour, TimeUnits, Stamina, Health, Bravery, Reactions, "
    "Firing Accuracy, Throwing Accuracy, Strength\r\n";

// The fields of a record as plain ints; `record` must hold 68 bytes.
struct Fields {
  int rank;
  int missions;
  int kills;
  std::string name;  // cleaned: 26 bytes
  int armour;
  // Display order: time units, stamina, health, bravery, reactions, firing
  // accuracy, throwing accuracy, strength.
  std::array<int, 8> stats;
};

Fields fields_of(std::string_view record);
std::string rank_text(int rank);
std::string armour_text(int armour);
// Sign position and digits.
std::string signed_text(int value);

// soldier.txt block, soldier.cdf row and the listing as a redirected standard
// output receives it, each with its line ends.
std::string block(const Fields& f);
std::string row(const Fields& f);
std::string listing(const Fields& f);

// What a whole run over `roster` must write, and how many reads it makes.
struct Run {
  std::string report;
  std::string exported;
  std::string listing;
  std::size_t reads = 0;
};
Run run_over(std::string_view roster);

}  // namespace fuzz_rendering

#endif  // MUSTERS_FUZZ_RENDERING_H_
