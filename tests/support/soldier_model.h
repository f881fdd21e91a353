// Building soldier.dat records for tests, and a second, deliberately plain
// rendering of what the converter must make of them. The rendering shares no
// code with the program: expected bytes never come from the code under test.
#ifndef MUSTERS_TESTS_SUPPORT_SOLDIER_MODEL_H_
#define MUSTERS_TESTS_SUPPORT_SOLDIER_MODEL_H_

#include <cstdint>
#include <random>
#include <string>
#include <string_view>

namespace musters::testing {

struct StatBytes {
  std::uint8_t base = 0;
  std::uint8_t increase = 0;
};

// The fields of one record; name bytes after the given ones are 0.
struct SoldierSpec {
  std::int16_t rank = 0;
  std::int16_t missions = 0;
  std::int16_t kills = 0;
  std::string name = "Ada";
  std::uint8_t armour = 0;
  StatBytes time_units, health, stamina, reactions, strength, firing_accuracy, throwing_accuracy;
  StatBytes bravery;
  // Every byte of the five stretches that carry no field.
  std::uint8_t filler = 0;
};

// The 68 bytes of the record.
std::string record_bytes(const SoldierSpec& spec);
// 68 bytes with every field random; the name's first byte is never 0.
std::string random_record(std::mt19937& random);

// What the converter writes for one raw record of 68 bytes.
std::string model_block(std::string_view record);
std::string model_row(std::string_view record);
// The listing's three lines as they reach a redirected standard output.
std::string model_listing(std::string_view record);

inline constexpr std::string_view MODEL_HEADER_LINE =
    "Name, Rank, Missions, Kills, Armour, TimeUnits, Stamina, Health, Bravery, Reactions, "
    "Firing Accuracy, Throwing Accuracy, Strength\r\n";

struct ModelOutputs {
  std::string report;    // soldier.txt
  std::string exported;  // soldier.cdf
  std::string listing;   // standard output
  int records_read = 0;  // reads made, the one that ends the roster included
};

// The whole run over the bytes of a soldier.dat.
ModelOutputs model_run(std::string_view roster);

}  // namespace musters::testing

#endif  // MUSTERS_TESTS_SUPPORT_SOLDIER_MODEL_H_
