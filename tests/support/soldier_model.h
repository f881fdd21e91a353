// Building soldier.dat records for tests, and a second, deliberately plain
// rendering of what the converter must make of them. The rendering shares no
// code with the program: expected bytes never come from the code under test.
// It uses neither GoogleTest nor anything of src/, so the fuzz targets
// compile it too.
#ifndef MUSTERS_TESTS_SUPPORT_SOLDIER_MODEL_H_
#define MUSTERS_TESTS_SUPPORT_SOLDIER_MODEL_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace musters::testing {

inline constexpr std::size_t MODEL_RECORD_SIZE = 68;
inline constexpr std::size_t MODEL_NAME_SIZE = 26;

struct StatBytes {
  std::uint8_t base = 0;
  std::uint8_t increase = 0;
};

// The fields of one record; name bytes after the given ones are 0.
struct SoldierDraft {
  std::int16_t rank = 0;
  std::int16_t missions = 0;
  std::int16_t kills = 0;
  std::string name = "Ada";
  std::uint8_t armour = 0;
  StatBytes time_units{}, health{}, stamina{}, reactions{}, strength{}, firing_accuracy{},
      throwing_accuracy{};
  StatBytes bravery{};
  // Every byte of the five stretches that carry no field.
  std::uint8_t filler = 0;

  // The bases or the increases of the seven summed stats at once, in the
  // order the record holds them: time units, health, stamina, reactions,
  // strength, firing accuracy, throwing accuracy.
  void set_bases(const std::array<std::uint8_t, 7>& bases);
  void set_increases(const std::array<std::uint8_t, 7>& increases);
};

// A soldier with the fields tables and comparisons sort and count by; the
// rest as a SoldierDraft leaves them.
SoldierDraft soldier_draft(std::string name, std::int16_t rank, std::int16_t missions = 0,
                           std::int16_t kills = 0, std::uint8_t time_units = 40);
// The 68 bytes of the record.
std::string record_bytes(const SoldierDraft& draft);
// The records one after another, as a soldier.dat holds them.
std::string roster_bytes(const std::vector<SoldierDraft>& soldiers);
// 68 bytes with every field random; the name's first byte is never 0.
std::string random_record(std::mt19937& random);

// A raw record of 68 bytes read back into plain values.
struct ModelFields {
  int rank = 0;
  int missions = 0;
  int kills = 0;
  std::string name_field;  // the 26 bytes as stored
  std::string name;        // as shown: up to the first 0 byte, then blanks to 26
  int armour = 0;
  // Display order: time units, stamina, health, bravery, reactions, firing
  // accuracy, throwing accuracy, strength.
  std::array<int, 8> stats{};
};
ModelFields model_fields(std::string_view record);
std::string model_rank_text(int rank);
std::string model_armour_text(int armour);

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
  int records_read = 0;  // reads made, the one that ends the roster included (model_run only)
};

// The whole run over the bytes of a soldier.dat.
ModelOutputs model_run(std::string_view roster);
// What a run writes when it lists exactly these records (or soldiers), in order.
ModelOutputs model_listed(const std::vector<std::string>& records);
ModelOutputs model_listed(const std::vector<SoldierDraft>& soldiers);

}  // namespace musters::testing

#endif  // MUSTERS_TESTS_SUPPORT_SOLDIER_MODEL_H_
