#include "roster/soldier_decoding.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "support/record_rig.h"
#include "support/soldier_model.h"

namespace musters {
namespace {

using testing::decode;
using testing::SoldierDraft;

DecodedSoldier decode(const SoldierDraft& draft) { return decode(testing::record_bytes(draft)); }

// A signed value with its sign position, written out independently.
std::string signed_text(int value) {
  return (value < 0 ? "-" : " ") + std::to_string(value < 0 ? -value : value);
}

TEST(SoldierDecoding, RankTextByCode) {
  struct Case {
    std::int16_t rank;
    const char* text;
  };
  const Case cases[] = {{-1, "Dead"},       {0, "Rookie"},       {1, "Squaddie"},  {2, "Sergeant"},
                        {3, "Captain"},     {4, "Unknown"},      {-2, "Unknown"},  {7, "Unknown"},
                        {32767, "Unknown"}, {-32768, "Unknown"}, {256, "Unknown"}, {255, "Unknown"}};
  for (const Case& c : cases) {
    SoldierDraft draft;
    draft.rank = c.rank;
    const DecodedSoldier soldier = decode(draft);
    EXPECT_EQ(soldier.rank_text.view(), c.text) << c.rank;
    EXPECT_EQ(soldier.rank, c.rank);
  }
}

TEST(SoldierDecoding, ArmourTextForEveryCodeAndIndependentOfRank) {
  for (int armour = 0; armour <= 255; ++armour) {
    SoldierDraft draft;
    draft.rank = 3;
    draft.armour = static_cast<std::uint8_t>(armour);
    const DecodedSoldier soldier = decode(draft);
    const char* expected = armour == 0 ? "None" : armour == 1 ? "Personal Armour" : "Unknown";
    EXPECT_EQ(soldier.armour_text.view(), expected) << armour;
    EXPECT_EQ(soldier.rank_text.view(), "Captain") << armour;
  }
}

TEST(SoldierDecoding, NumbersPassThrough) {
  SoldierDraft draft;
  draft.rank = -32768;
  draft.missions = 300;
  draft.kills = -1;
  const DecodedSoldier soldier = decode(draft);
  EXPECT_EQ(soldier.rank, -32768);
  EXPECT_EQ(soldier.missions, 300);
  EXPECT_EQ(soldier.kills, -1);
}

struct StatField {
  const char* field;
  std::size_t base_offset;
  NumberText DecodedSoldier::*text;
};

constexpr StatField SUMMED_STATS[] = {
    {"time_units", 42, &DecodedSoldier::time_units_text},
    {"health", 43, &DecodedSoldier::health_text},
    {"stamina", 44, &DecodedSoldier::stamina_text},
    {"reactions", 45, &DecodedSoldier::reactions_text},
    {"strength", 46, &DecodedSoldier::strength_text},
    {"firing_accuracy", 47, &DecodedSoldier::firing_accuracy_text},
    {"throwing_accuracy", 48, &DecodedSoldier::throwing_accuracy_text},
};

TEST(SoldierDecoding, EveryStatIsItsBasePlusTheByteElevenLater) {
  std::string bytes = testing::record_bytes(SoldierDraft{});
  for (const StatField& stat : SUMMED_STATS) {
    for (int base = 0; base <= 255; ++base) {
      for (int increase = 0; increase <= 255; ++increase) {
        bytes[stat.base_offset] = static_cast<char>(base);
        bytes[stat.base_offset + 11] = static_cast<char>(increase);
        const DecodedSoldier soldier = decode(bytes);
        ASSERT_EQ((soldier.*stat.text).view(), signed_text(base + increase))
            << stat.field << " " << base << "+" << increase;
      }
    }
    // The other stats did not move.
    for (const StatField& other : SUMMED_STATS) {
      if (other.base_offset == stat.base_offset) continue;
      EXPECT_EQ((decode(bytes).*other.text).view(), " 0") << stat.field << " moved " << other.field;
    }
    EXPECT_EQ(decode(bytes).bravery_text.view(), " 110") << stat.field;
    bytes[stat.base_offset] = bytes[stat.base_offset + 11] = '\0';
  }
}

TEST(SoldierDecoding, BraveryTable) {
  struct Case {
    std::uint8_t base, increase;
    const char* text;
  };
  const Case cases[] = {
      {0, 0, " 110"},      {3, 2, " 60"}, {6, 5, " 0"},   {20, 5, "-140"},
      {255, 255, "-4990"}, {11, 0, " 0"}, {0, 12, "-10"},
  };
  for (const Case& c : cases) {
    SoldierDraft draft;
    draft.bravery = {c.base, c.increase};
    EXPECT_EQ(decode(draft).bravery_text.view(), c.text) << int{c.base} << "/" << int{c.increase};
  }
}

TEST(SoldierDecoding, BraveryForEveryPairOfBytes) {
  std::string bytes = testing::record_bytes(SoldierDraft{});
  for (int base = 0; base <= 255; ++base) {
    for (int increase = 0; increase <= 255; ++increase) {
      bytes[52] = static_cast<char>(base);
      bytes[63] = static_cast<char>(increase);
      ASSERT_EQ(decode(bytes).bravery_text.view(), signed_text((11 - base - increase) * 10))
          << base << "/" << increase;
    }
  }
}

TEST(SoldierDecoding, NameCleanUp) {
  const std::string letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  struct Case {
    const char* what;
    std::string raw;
    std::string clean;
  };
  const Case cases[] = {
      {"26 non-zero bytes", letters, letters},
      {"zero third", std::string("ab\0", 3) + std::string(23, 'Q'), "ab" + std::string(24, ' ')},
      {"only zero at 26", letters.substr(0, 25) + std::string(1, '\0'), letters.substr(0, 25) + " "},
      {"zeros at 5 and 10", std::string("abcd\0fghi\0", 10) + letters.substr(0, 16),
       "abcd" + std::string(22, ' ')},
      {"first byte zero", std::string(1, '\0') + letters.substr(1), std::string(26, ' ')},
      {"high and control bytes", "\x80\xFF\x01\x1B\r\n\t\x7F" + std::string(15, 'x') + "   ",
       "\x80\xFF\x01\x1B\r\n\t\x7F" + std::string(15, 'x') + "   "},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(c.raw.size(), 26u) << c.what;
    const auto cleaned = clean_name(std::span<const char, NAME_LENGTH>(c.raw.data(), NAME_LENGTH));
    EXPECT_EQ(std::string(cleaned.data(), cleaned.size()), c.clean) << c.what;

    std::string bytes = testing::record_bytes(SoldierDraft{});
    bytes.replace(16, 26, c.raw);
    EXPECT_EQ(decode(bytes).name_text(), c.clean) << c.what;
    // The record keeps its raw name.
    EXPECT_EQ(std::string(bytes, 16, 26), c.raw) << c.what;
  }
}

// The writers size their storage by the widest soldier: no record may
// decode to a longer text, nor to a name with a byte 0 in it.
TEST(SoldierDecoding, AnyRecordDecodesToBoundedTexts) {
  const DecodedSoldier widest = widest_soldier();
  std::mt19937 random(99);
  std::uniform_int_distribution<int> any(0, 255);
  for (int n = 0; n < 20000; ++n) {
    std::string bytes(SOLDIER_RECORD_SIZE, '\0');
    for (char& b : bytes) b = static_cast<char>(any(random));
    // Small codes often, so that every table text turns up: ranks -1 to 5,
    // armour 0 to 3.
    if (n % 2 == 0) {
      bytes[0] = static_cast<char>(n % 7 - 1);
      bytes[1] = n % 7 == 0 ? '\xFF' : '\0';
    }
    if (n % 3 == 0) bytes[62] = static_cast<char>(n % 4);
    const DecodedSoldier soldier = decode(bytes);
    ASSERT_EQ(soldier.name_text().find('\0'), std::string_view::npos);
    ASSERT_LE(soldier.rank_text.view().size(), widest.rank_text.view().size())
        << soldier.rank_text.view();
    ASSERT_LE(soldier.armour_text.view().size(), widest.armour_text.view().size())
        << soldier.armour_text.view();
    ASSERT_LE(soldier.bravery_text.view().size(), widest.bravery_text.view().size());
    for (const StatField& stat : SUMMED_STATS) {
      ASSERT_LE((soldier.*stat.text).view().size(), (widest.*stat.text).view().size()) << stat.field;
    }
  }
}

}  // namespace
}  // namespace musters
