#include "roster/soldier_decoding.h"

#include <algorithm>

namespace musters {
namespace {

NumberText stat_sum(std::uint8_t base, std::uint8_t increase) {
  return number_text(static_cast<std::int16_t>(base + increase));
}

NumberText bravery(std::uint8_t base, std::uint8_t increase) {
  return number_text(static_cast<std::int16_t>((11 - base - increase) * 10));
}

}  // namespace

std::array<char, NAME_LENGTH> clean_name(std::string_view raw_name) {
  std::array<char, NAME_LENGTH> name;
  name.fill(' ');
  const std::string_view field = raw_name.substr(0, NAME_LENGTH);
  const std::size_t end = std::min(field.find('\0'), field.size());
  std::copy_n(field.begin(), end, name.begin());
  return name;
}

std::string_view rank_text_for(std::int16_t rank) {
  switch (rank) {
    case -1:
      return "Dead";
    case 0:
      return "Rookie";
    case 1:
      return "Squaddie";
    case 2:
      return "Sergeant";
    case 3:
      return "Captain";
    default:
      return "Unknown";
  }
}

std::string_view armour_text_for(std::uint8_t armour) {
  switch (armour) {
    case 0:
      return "None";
    case 1:
      return "Personal Armour";
    default:
      return "Unknown";
  }
}

DecodedSoldier decode_soldier(const SoldierRecord& record) {
  DecodedSoldier soldier;
  soldier.name = clean_name(record.name());
  soldier.rank = record.rank();
  soldier.missions = record.missions();
  soldier.kills = record.kills();
  soldier.rank_text = rank_text_for(record.rank());
  soldier.armour_text = armour_text_for(record.armour());
  soldier.time_units_text = stat_sum(record.time_units_base(), record.time_units_increase());
  soldier.stamina_text = stat_sum(record.stamina_base(), record.stamina_increase());
  soldier.health_text = stat_sum(record.health_base(), record.health_increase());
  soldier.bravery_text = bravery(record.bravery_base(), record.bravery_increase());
  soldier.reactions_text = stat_sum(record.reactions_base(), record.reactions_increase());
  soldier.firing_accuracy_text =
      stat_sum(record.firing_accuracy_base(), record.firing_accuracy_increase());
  soldier.throwing_accuracy_text =
      stat_sum(record.throwing_accuracy_base(), record.throwing_accuracy_increase());
  soldier.strength_text = stat_sum(record.strength_base(), record.strength_increase());
  return soldier;
}

}  // namespace musters
