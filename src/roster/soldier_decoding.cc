#include "roster/soldier_decoding.h"

#include <algorithm>

namespace musters {
namespace {

// Every stat is a function of the sum of two bytes, 0 to 510, so its texts
// are rendered once, when compiling (doc/benchmarks.md, "Stat texts
// rendered when compiling": 8.5% of a run's CPU time).
constexpr std::size_t BYTE_SUMS = 511;

template <typename Value>
constexpr std::array<NumberText, BYTE_SUMS> texts_by_byte_sum(Value value) {
  std::array<NumberText, BYTE_SUMS> texts{};
  for (std::size_t sum = 0; sum < BYTE_SUMS; ++sum) {
    texts[sum] = number_text(static_cast<std::int16_t>(value(static_cast<int>(sum))));
  }
  return texts;
}

constexpr auto STAT_SUM_TEXTS = texts_by_byte_sum([](int sum) { return sum; });
constexpr auto BRAVERY_TEXTS = texts_by_byte_sum([](int sum) { return (11 - sum) * 10; });

NumberText stat_sum(std::uint8_t base, std::uint8_t increase) {
  return STAT_SUM_TEXTS[std::size_t{base} + increase];
}

NumberText bravery(std::uint8_t base, std::uint8_t increase) {
  return BRAVERY_TEXTS[std::size_t{base} + increase];
}

}  // namespace

// The bytes before the first byte 0, then blanks: whatever follows that
// byte is dropped.
std::array<char, NAME_LENGTH> clean_name(std::span<const char, NAME_LENGTH> raw_name) {
  std::array<char, NAME_LENGTH> name;
  name.fill(' ');
  std::copy(raw_name.begin(), std::find(raw_name.begin(), raw_name.end(), '\0'), name.begin());
  return name;
}

// A code outside its table takes the last entry, "Unknown". The table
// starts at rank -1; the codes below it wrap round to large indexes.
TableText rank_text_for(std::int16_t rank) {
  const auto index = static_cast<std::size_t>(static_cast<std::uint16_t>(rank + 1));
  return RANK_TEXTS[std::min(index, RANK_TEXTS.size() - 1)];
}

TableText armour_text_for(std::uint8_t armour) {
  return ARMOUR_TEXTS[std::min<std::size_t>(armour, ARMOUR_TEXTS.size() - 1)];
}

DecodedSoldier decode_soldier(const SoldierRecord& record) {
  DecodedSoldier soldier;
  soldier.name = clean_name(std::span<const char, NAME_LENGTH>(record.name().data(), NAME_LENGTH));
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
