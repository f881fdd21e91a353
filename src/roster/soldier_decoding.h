// A record turned into the values that the three writers print.
#ifndef MUSTERS_ROSTER_SOLDIER_DECODING_H_
#define MUSTERS_ROSTER_SOLDIER_DECODING_H_

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "output/number_text.h"
#include "output/packed_text.h"
#include "roster/soldier_record.h"

namespace musters {

inline constexpr std::int16_t DEAD_RANK = -1;

struct DecodedSoldier {
  // Exactly 26 bytes, none of them 0.
  std::array<char, NAME_LENGTH> name{};
  std::int16_t rank = 0;
  std::int16_t missions = 0;
  std::int16_t kills = 0;
  // Texts of fixed tables.
  TableText rank_text;
  TableText armour_text;
  NumberText time_units_text;
  NumberText stamina_text;
  NumberText health_text;
  NumberText bravery_text;
  NumberText reactions_text;
  NumberText firing_accuracy_text;
  NumberText throwing_accuracy_text;
  NumberText strength_text;

  std::string_view name_text() const { return {name.data(), name.size()}; }
};

// Cut at the first byte 0 and filled with blanks to 26 bytes.
std::array<char, NAME_LENGTH> clean_name(std::span<const char, NAME_LENGTH> raw_name);
TableText rank_text_for(std::int16_t rank);
TableText armour_text_for(std::uint8_t armour);
DecodedSoldier decode_soldier(const SoldierRecord& record);

}  // namespace musters

#endif  // MUSTERS_ROSTER_SOLDIER_DECODING_H_
