// A record turned into the values that the three writers print.
#ifndef MUSTERS_ROSTER_SOLDIER_DECODING_H_
#define MUSTERS_ROSTER_SOLDIER_DECODING_H_

#include <array>
#include <cstdint>
#include <limits>
#include <span>
#include <string_view>

#include "output/number_text.h"
#include "output/packed_text.h"
#include "roster/soldier_record.h"

namespace musters {

inline constexpr std::int16_t DEAD_RANK = -1;

// From rank -1 on; "Unknown" for every code outside.
inline constexpr std::array RANK_TEXTS{table_text("Dead"),     table_text("Rookie"),
                                       table_text("Squaddie"), table_text("Sergeant"),
                                       table_text("Captain"),  table_text("Unknown")};
// From armour 0 on; "Unknown" for every code outside.
inline constexpr std::array ARMOUR_TEXTS{table_text("None"), table_text("Personal Armour"),
                                         table_text("Unknown")};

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

  constexpr std::string_view name_text() const { return {name.data(), name.size()}; }
};

// No soldier makes longer texts: the longest rank and armour texts, numbers
// of six bytes and a name of double quotes, which the export writes twice.
// The writers' storage is sized by what they compose of it.
constexpr DecodedSoldier widest_soldier() {
  const auto longest = [](const auto& table) {
    TableText widest;
    for (const TableText& text : table) {
      if (text.length > widest.length) widest = text;
    }
    return widest;
  };
  DecodedSoldier s;
  s.name.fill('"');
  s.rank = s.missions = s.kills = std::numeric_limits<std::int16_t>::min();
  s.rank_text = longest(RANK_TEXTS);
  s.armour_text = longest(ARMOUR_TEXTS);
  for (NumberText* stat :
       {&s.time_units_text, &s.stamina_text, &s.health_text, &s.bravery_text, &s.reactions_text,
        &s.firing_accuracy_text, &s.throwing_accuracy_text, &s.strength_text}) {
    *stat = number_text(std::numeric_limits<std::int16_t>::min());
  }
  return s;
}

// Cut at the first byte 0 and filled with blanks to 26 bytes.
std::array<char, NAME_LENGTH> clean_name(std::span<const char, NAME_LENGTH> raw_name);
TableText rank_text_for(std::int16_t rank);
TableText armour_text_for(std::uint8_t armour);
DecodedSoldier decode_soldier(const SoldierRecord& record);

}  // namespace musters

#endif  // MUSTERS_ROSTER_SOLDIER_DECODING_H_
