#include "roster/soldier_decoding.h"

#include <algorithm>
#include <bit>

#include "output/byte_scan.h"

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

constexpr std::array RANK_TEXTS{table_text("Dead"),     table_text("Rookie"),  table_text("Squaddie"),
                                table_text("Sergeant"), table_text("Captain"), table_text("Unknown")};
constexpr std::array ARMOUR_TEXTS{table_text("None"), table_text("Personal Armour"),
                                  table_text("Unknown")};

// The name is taken as four words, the last overlapping the third: where
// the first byte 0 lies is found without a branch, and each word keeps its
// bytes before that place and takes blanks from there on.
constexpr std::array<std::size_t, 4> NAME_WORDS{0, 8, 16, NAME_LENGTH - 8};
constexpr std::uint64_t BLANKS = 0x2020202020202020;

// A bit for each byte 0 of the word, bit i for byte i; as with below_flags,
// bits above the lowest may be set too, which the lowest of all the words
// together does not mind.
unsigned zero_byte_bits(std::uint64_t word) {
  return static_cast<unsigned>(((below_flags(word, 1) >> 7) * 0x0102040810204080) >> 56);
}

// The bytes of a word at offset `at` that lie before offset `end`, as a
// mask, looked up by end + 18 - at (0 to 44 for the words of the name): a
// table rather than comparisons, so that no branch hangs on where the name
// ends.
constexpr std::size_t KEPT_OFFSET = NAME_WORDS.back();
constexpr auto KEPT_BYTES = [] {
  std::array<std::uint64_t, NAME_LENGTH + KEPT_OFFSET + 1> masks{};
  for (std::size_t index = KEPT_OFFSET + 1; index < masks.size(); ++index) {
    const std::size_t count = std::min<std::size_t>(index - KEPT_OFFSET, 8);
    masks[index] = ~std::uint64_t{0} >> (64 - 8 * count);
  }
  return masks;
}();

// The word at offset `at` of the name, its bytes from offset `end` on
// blanks.
std::uint64_t blanked_from(std::uint64_t word, std::size_t at, std::size_t end) {
  const std::uint64_t kept = KEPT_BYTES[end + KEPT_OFFSET - at];
  return (word & kept) | (BLANKS & ~kept);
}

// Written out word by word: a loop here is not unrolled, and costs as much
// again.
std::array<char, NAME_LENGTH> clean_name_by_words(const char* raw) {
  const auto w0 = load_word<std::uint64_t>(raw + NAME_WORDS[0]);
  const auto w1 = load_word<std::uint64_t>(raw + NAME_WORDS[1]);
  const auto w2 = load_word<std::uint64_t>(raw + NAME_WORDS[2]);
  const auto w3 = load_word<std::uint64_t>(raw + NAME_WORDS[3]);
  // Bit i stands for byte i of the name; bit 26 is there when no byte is 0.
  const unsigned zeros = zero_byte_bits(w0) | zero_byte_bits(w1) << 8 | zero_byte_bits(w2) << 16 |
                         (zero_byte_bits(w3) >> 6) << 24 | 1U << NAME_LENGTH;
  const auto end = static_cast<std::size_t>(std::countr_zero(zeros));
  std::array<char, NAME_LENGTH> name;
  store_word(name.data() + NAME_WORDS[0], blanked_from(w0, NAME_WORDS[0], end));
  store_word(name.data() + NAME_WORDS[1], blanked_from(w1, NAME_WORDS[1], end));
  store_word(name.data() + NAME_WORDS[2], blanked_from(w2, NAME_WORDS[2], end));
  store_word(name.data() + NAME_WORDS[3], blanked_from(w3, NAME_WORDS[3], end));
  return name;
}

}  // namespace

std::array<char, NAME_LENGTH> clean_name(std::span<const char, NAME_LENGTH> raw_name) {
  if constexpr (std::endian::native == std::endian::little) {
    return clean_name_by_words(raw_name.data());
  } else {
    std::array<char, NAME_LENGTH> name;
    name.fill(' ');
    std::copy(raw_name.begin(), std::find(raw_name.begin(), raw_name.end(), '\0'), name.begin());
    return name;
  }
}

// A code outside its table takes the last entry, "Unknown"; the index is
// chosen by a conditional move, not a branch, as the codes of a roster come
// in any order.
TableText rank_text_for(std::int16_t rank) {
  const auto index = static_cast<std::size_t>(static_cast<std::uint16_t>(rank + 1));
  return RANK_TEXTS[index < RANK_TEXTS.size() - 1 ? index : RANK_TEXTS.size() - 1];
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
