#include "roster/soldier_decoding.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace musters {
namespace {

// Every stat is a function of the sum of two bytes, 0 to 510, so its texts
// are rendered once, when compiling.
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

constexpr std::array RANK_TEXTS{table_text("Dead"), table_text("Rookie"), table_text("Squaddie"),
                                table_text("Sergeant"), table_text("Captain")};
constexpr TableText UNKNOWN_TEXT = table_text("Unknown");
constexpr std::array ARMOUR_TEXTS{table_text("None"), table_text("Personal Armour")};

// The name and blanks after it, so that the scan for a 0 looks at whole
// words and the blank filling is two stores wherever the 0 lies.
constexpr std::size_t NAME_WORK_SIZE = 64;
constexpr std::size_t SCANNED_SIZE = 32;

// The offset of the first byte 0 among the first SCANNED_SIZE bytes, or
// SCANNED_SIZE.
std::size_t first_zero(const char* bytes) {
  if constexpr (std::endian::native == std::endian::little) {
    constexpr std::uint64_t ONES = 0x0101010101010101;
    constexpr std::uint64_t HIGHS = 0x8080808080808080;
    for (std::size_t at = 0; at < SCANNED_SIZE; at += 8) {
      std::uint64_t word = 0;
      std::memcpy(&word, bytes + at, sizeof word);
      // The lowest bit set marks the first byte 0 exactly; bits above it may
      // not, and are not looked at.
      const std::uint64_t zeros = (word - ONES) & ~word & HIGHS;
      if (zeros != 0) return at + static_cast<std::size_t>(std::countr_zero(zeros)) / 8;
    }
    return SCANNED_SIZE;
  } else {
    return static_cast<std::size_t>(std::find(bytes, bytes + SCANNED_SIZE, '\0') - bytes);
  }
}

}  // namespace

std::array<char, NAME_LENGTH> clean_name(std::span<const char, NAME_LENGTH> raw_name) {
  std::array<char, NAME_WORK_SIZE> work;
  work.fill(' ');
  std::memcpy(work.data(), raw_name.data(), NAME_LENGTH);
  // Past the name the work holds blanks, so the scan stops at 26 at most.
  const std::size_t end = first_zero(work.data());
  std::memset(work.data() + end, ' ', SCANNED_SIZE);
  std::array<char, NAME_LENGTH> name;
  std::memcpy(name.data(), work.data(), NAME_LENGTH);
  return name;
}

TableText rank_text_for(std::int16_t rank) {
  const int index = rank + 1;
  if (index < 0 || index >= static_cast<int>(RANK_TEXTS.size())) return UNKNOWN_TEXT;
  return RANK_TEXTS[static_cast<std::size_t>(index)];
}

TableText armour_text_for(std::uint8_t armour) {
  return armour < ARMOUR_TEXTS.size() ? ARMOUR_TEXTS[armour] : UNKNOWN_TEXT;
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
