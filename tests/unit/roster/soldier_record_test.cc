#include "roster/soldier_record.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "roster/roster_converter.h"
#include "support/fake_env.h"
#include "support/record_rig.h"
#include "support/soldier_model.h"
#include "support/text_compare.h"

namespace musters {
namespace {

using testing::FakeEnv;
using testing::record_of;

struct Int16Field {
  const char* field;
  std::size_t offset;
  std::int16_t (SoldierRecord::*get)() const;
};

constexpr Int16Field INT16_FIELDS[] = {
    {"rank", 0, &SoldierRecord::rank},
    {"missions", 8, &SoldierRecord::missions},
    {"kills", 10, &SoldierRecord::kills},
};

TEST(SoldierRecord, TwoByteFieldsAreLittleEndianSigned) {
  struct Case {
    unsigned char low, high;
    std::int16_t value;
  };
  const Case cases[] = {
      {0xFF, 0xFF, -1},    {0x03, 0x00, 3}, {0x00, 0x80, -32768}, {0x2C, 0x01, 300},
      {0xFF, 0x7F, 32767}, {0x00, 0x00, 0}, {0x01, 0x80, -32767}, {0x00, 0x01, 256},
  };
  for (const Int16Field& field : INT16_FIELDS) {
    for (const Case& c : cases) {
      // The neighbours hold other values, so a wrong offset shows.
      std::string bytes(SOLDIER_RECORD_SIZE, '\x5A');
      bytes[field.offset] = static_cast<char>(c.low);
      bytes[field.offset + 1] = static_cast<char>(c.high);
      EXPECT_EQ((record_of(bytes).*field.get)(), c.value)
          << field.field << " bytes " << int{c.low} << " " << int{c.high};
    }
  }
}

TEST(SoldierRecord, EveryBytePairReadsAsItsTwosComplementValue) {
  std::string bytes(SOLDIER_RECORD_SIZE, '\0');
  for (int low = 0; low <= 255; ++low) {
    for (int high = 0; high <= 255; ++high) {
      const int unsigned_value = low + 256 * high;
      const int expected = unsigned_value >= 32768 ? unsigned_value - 65536 : unsigned_value;
      for (const Int16Field& field : INT16_FIELDS) {
        bytes[field.offset] = static_cast<char>(low);
        bytes[field.offset + 1] = static_cast<char>(high);
      }
      const SoldierRecord record = record_of(bytes);
      for (const Int16Field& field : INT16_FIELDS) {
        ASSERT_EQ((record.*field.get)(), expected) << field.field << " " << low << " " << high;
      }
    }
  }
}

struct ByteField {
  const char* field;
  std::size_t offset;
  std::uint8_t (SoldierRecord::*get)() const;
};

constexpr ByteField BYTE_FIELDS[] = {
    {"time_units_base", 42, &SoldierRecord::time_units_base},
    {"health_base", 43, &SoldierRecord::health_base},
    {"stamina_base", 44, &SoldierRecord::stamina_base},
    {"reactions_base", 45, &SoldierRecord::reactions_base},
    {"strength_base", 46, &SoldierRecord::strength_base},
    {"firing_accuracy_base", 47, &SoldierRecord::firing_accuracy_base},
    {"throwing_accuracy_base", 48, &SoldierRecord::throwing_accuracy_base},
    {"bravery_base", 52, &SoldierRecord::bravery_base},
    {"time_units_increase", 53, &SoldierRecord::time_units_increase},
    {"health_increase", 54, &SoldierRecord::health_increase},
    {"stamina_increase", 55, &SoldierRecord::stamina_increase},
    {"reactions_increase", 56, &SoldierRecord::reactions_increase},
    {"strength_increase", 57, &SoldierRecord::strength_increase},
    {"firing_accuracy_increase", 58, &SoldierRecord::firing_accuracy_increase},
    {"throwing_accuracy_increase", 59, &SoldierRecord::throwing_accuracy_increase},
    {"armour", 62, &SoldierRecord::armour},
    {"bravery_increase", 63, &SoldierRecord::bravery_increase},
};

TEST(SoldierRecord, OneByteFieldsAreUnsignedAtTheirOffsets) {
  // Every byte holds a value of its own: each field must find its offset's.
  std::string distinct(SOLDIER_RECORD_SIZE, '\0');
  for (std::size_t i = 0; i < distinct.size(); ++i) distinct[i] = static_cast<char>(150 + i);
  const SoldierRecord record = record_of(distinct);
  for (const ByteField& field : BYTE_FIELDS) {
    EXPECT_EQ((record.*field.get)(), 150 + field.offset) << field.field;
  }
  const SoldierRecord all_ones = record_of(std::string(SOLDIER_RECORD_SIZE, '\xFF'));
  for (const ByteField& field : BYTE_FIELDS) EXPECT_EQ((all_ones.*field.get)(), 255) << field.field;
}

TEST(SoldierRecord, NameIsTheRawBytesAtSixteen) {
  std::string bytes(SOLDIER_RECORD_SIZE, '\x11');
  const std::string name = std::string("Ab\0cd", 5) + std::string(19, '\x80') + "\r\n";
  bytes.replace(16, 26, name);
  const SoldierRecord record = record_of(bytes);
  EXPECT_EQ(record.name(), name);
  EXPECT_FALSE(record.name_is_empty());

  struct Case {
    char first, second;
    bool empty;
  };
  for (const Case c : {Case{'\0', 'A', true}, Case{'A', '\0', false}, Case{'\x80', '\0', false},
                       Case{' ', ' ', false}}) {
    std::string other(SOLDIER_RECORD_SIZE, 'Z');
    other[16] = c.first;
    other[17] = c.second;
    EXPECT_EQ(record_of(other).name_is_empty(), c.empty) << int{c.first};
  }
}

TEST(SoldierRecord, UninterpretedBytesChangeNoOutput) {
  constexpr std::pair<std::size_t, std::size_t> STRETCHES[] = {
      {2, 8}, {12, 16}, {49, 52}, {60, 62}, {64, 68}};
  std::mt19937 random(1234);
  std::string roster;
  for (int i = 0; i < 6; ++i) roster += testing::random_record(random);
  std::string scrambled = roster;
  std::uniform_int_distribution<int> any(0, 255);
  for (std::size_t at = 0; at < scrambled.size(); at += SOLDIER_RECORD_SIZE) {
    for (const auto& [from, to] : STRETCHES) {
      for (std::size_t i = from; i < to; ++i) scrambled[at + i] = static_cast<char>(any(random));
    }
  }
  ASSERT_NE(scrambled, roster);

  FakeEnv plain;
  plain.put_file("soldier.dat", roster);
  FakeEnv noisy;
  noisy.put_file("soldier.dat", scrambled);
  ASSERT_EQ(run_musters(plain), 0);
  ASSERT_EQ(run_musters(noisy), 0);
  EXPECT_TRUE(
      testing::same_text("soldier.txt", plain.file("soldier.txt"), noisy.file("soldier.txt")));
  EXPECT_TRUE(
      testing::same_text("soldier.cdf", plain.file("soldier.cdf"), noisy.file("soldier.cdf")));
  EXPECT_TRUE(testing::same_text("standard output", plain.standard_output, noisy.standard_output));
  // And the output is that of the records at all, not of nothing.
  EXPECT_TRUE(testing::same_text("soldier.cdf", testing::model_run(roster).exported,
                                 plain.file("soldier.cdf")));
}

}  // namespace
}  // namespace musters
