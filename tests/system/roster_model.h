// Records for soldier.dat, and a plain rendering of what musters must make of
// them, written from the file formats and sharing no code with the program.
#ifndef MUSTERS_TESTS_SYSTEM_ROSTER_MODEL_H_
#define MUSTERS_TESTS_SYSTEM_ROSTER_MODEL_H_

#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace roster_model {

constexpr std::size_t kRecordSize = 68;
constexpr std::size_t kNameSize = 26;

// Stat order inside the record: time units, health, stamina, reactions,
// strength, firing accuracy, throwing accuracy.
enum Stat { kTimeUnits, kHealth, kStamina, kReactions, kStrength, kFiring, kThrowing };

struct Soldier {
  std::int16_t rank = 0;
  std::int16_t missions = 0;
  std::int16_t kills = 0;
  std::string name;  // raw name field, at most 26 bytes; the rest is 0
  std::uint8_t armour = 0;
  std::array<std::uint8_t, 7> base{};
  std::array<std::uint8_t, 7> increase{};
  std::uint8_t bravery_base = 0;
  std::uint8_t bravery_increase = 0;
  std::uint8_t filler = 0;  // every byte the program must ignore

  std::string record() const {
    std::string r(kRecordSize, static_cast<char>(filler));
    auto put16 = [&r](std::size_t at, std::int16_t v) {
      const auto u = static_cast<std::uint16_t>(v);
      r[at] = static_cast<char>(u & 0xFF);
      r[at + 1] = static_cast<char>(u >> 8);
    };
    put16(0, rank);
    put16(8, missions);
    put16(10, kills);
    for (std::size_t i = 0; i < kNameSize; ++i) r[16 + i] = i < name.size() ? name[i] : '\0';
    for (std::size_t i = 0; i < 7; ++i) {
      r[42 + i] = static_cast<char>(base[i]);
      r[53 + i] = static_cast<char>(increase[i]);
    }
    r[52] = static_cast<char>(bravery_base);
    r[62] = static_cast<char>(armour);
    r[63] = static_cast<char>(bravery_increase);
    return r;
  }
};

// A record of exactly 68 bytes read back into its fields.
inline Soldier parse(std::string_view r) {
  auto byte = [&r](std::size_t at) { return static_cast<std::uint8_t>(r[at]); };
  auto get16 = [&](std::size_t at) {
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(byte(at) | (byte(at + 1) << 8)));
  };
  Soldier s;
  s.rank = get16(0);
  s.missions = get16(8);
  s.kills = get16(10);
  s.name = std::string(r.substr(16, kNameSize));
  for (std::size_t i = 0; i < 7; ++i) {
    s.base[i] = byte(42 + i);
    s.increase[i] = byte(53 + i);
  }
  s.bravery_base = byte(52);
  s.armour = byte(62);
  s.bravery_increase = byte(63);
  return s;
}

inline std::string display_name(const Soldier& s) {
  std::string n = s.name.substr(0, s.name.find('\0'));
  n.resize(kNameSize, ' ');
  return n;
}

inline std::string rank_text(int rank) {
  switch (rank) {
    case -1: return "Dead";
    case 0: return "Rookie";
    case 1: return "Squaddie";
    case 2: return "Sergeant";
    case 3: return "Captain";
    default: return "Unknown";
  }
}

inline std::string armour_text(int armour) {
  return armour == 0 ? "None" : armour == 1 ? "Personal Armour" : "Unknown";
}

// A value with its sign position: a blank, or the minus sign.
inline std::string signed_text(int v) { return (v < 0 ? "-" : " ") + std::to_string(std::abs(v)); }

inline int stat(const Soldier& s, Stat which) { return s.base[which] + s.increase[which]; }
inline int bravery(const Soldier& s) { return (11 - s.bravery_base - s.bravery_increase) * 10; }

// The eight stat values in the order the report and the export show them.
inline std::array<int, 8> shown_stats(const Soldier& s) {
  return {stat(s, kTimeUnits), stat(s, kStamina), stat(s, kHealth),   bravery(s),
          stat(s, kReactions), stat(s, kFiring),  stat(s, kThrowing), stat(s, kStrength)};
}

inline std::string block(const Soldier& s) {
  static constexpr std::array<const char*, 8> kLabels = {
      "Time Units:        ", "Stamina   :        ", "Health    :        ", "Bravery   :        ",
      "Reactions:         ", "Firing Accuracy:   ", "Throwing Accuracy: ", "Strength:          "};
  std::string out = "Name: " + display_name(s) + "\r\n";
  out += "Rank: " + rank_text(s.rank) + " (" + std::to_string(s.rank) + ")\r\n";
  out += "Missions: " + std::to_string(s.missions) + "\r\n";
  out += "Kills: " + std::to_string(s.kills) + "\r\n";
  out += "Armour: " + armour_text(s.armour) + "\r\n";
  out += std::string(51, '_') + "\r\n";
  const auto values = shown_stats(s);
  for (std::size_t i = 0; i < 8; ++i) out += kLabels[i] + signed_text(values[i]) + "\r\n";
  return out + "\r\n\r\n";
}

inline const std::string kHeader =
    "Name, Rank, Missions, Kills, Armour, TimeUnits, Stamina, Health, Bravery, Reactions, "
    "Firing Accuracy, Throwing Accuracy, Strength\r\n";

inline std::string row(const Soldier& s) {
  auto quoted = [](const std::string& t) { return "\"" + t + "\""; };
  std::string out = quoted(display_name(s)) + "," + std::to_string(s.rank) + "," +
                    std::to_string(s.missions) + "," + std::to_string(s.kills) + "," +
                    quoted(armour_text(s.armour));
  for (int v : shown_stats(s)) out += "," + quoted(signed_text(v));
  return out + "\r\n";
}

// The three listing lines as they reach a redirected standard output, where
// a CR or LF byte inside the text becomes CR LF.
inline std::string listing(const Soldier& s) {
  std::string name;
  for (char c : display_name(s)) {
    if (c == '\r' || c == '\n') name += "\r\n";
    else name += c;
  }
  return rank_text(s.rank) + "\r\n" + name + "\r\n\r\n";
}

struct Outputs {
  std::string listing;  // standard output
  std::string report;   // soldier.txt
  std::string exported; // soldier.cdf
};

// What a run must produce when it lists exactly these soldiers, in order.
inline Outputs outputs_for(const std::vector<Soldier>& listed) {
  Outputs o{"", "", kHeader};
  for (const Soldier& s : listed) {
    o.listing += listing(s);
    if (s.rank == -1) continue;
    o.report += block(s);
    o.exported += row(s);
  }
  return o;
}

inline std::string roster(const std::vector<Soldier>& soldiers) {
  std::string out;
  for (const Soldier& s : soldiers) out += s.record();
  return out;
}

// The repository's top directory, found from this file's place in it.
inline std::filesystem::path source_root() {
  return std::filesystem::path(__FILE__).parent_path().parent_path().parent_path();
}

}  // namespace roster_model

#endif  // MUSTERS_TESTS_SYSTEM_ROSTER_MODEL_H_
