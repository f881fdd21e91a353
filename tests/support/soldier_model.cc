#include "support/soldier_model.h"

#include <algorithm>
#include <cstdlib>

namespace musters::testing {
namespace {

constexpr std::size_t kRecord = 68;

void put16(std::string& bytes, std::size_t offset, std::int16_t value) {
  const auto u = static_cast<std::uint16_t>(value);
  bytes[offset] = static_cast<char>(u & 0xFF);
  bytes[offset + 1] = static_cast<char>(u >> 8);
}

int byte(std::string_view record, std::size_t offset) {
  return static_cast<unsigned char>(record[offset]);
}

int int16(std::string_view record, std::size_t offset) {
  const int value = byte(record, offset) + 256 * byte(record, offset + 1);
  return value >= 32768 ? value - 65536 : value;
}

std::string signed_text(int value) {
  return (value < 0 ? "-" : " ") + std::to_string(std::abs(value));
}

std::string rank_name(int rank) {
  switch (rank) {
    case -1: return "Dead";
    case 0: return "Rookie";
    case 1: return "Squaddie";
    case 2: return "Sergeant";
    case 3: return "Captain";
    default: return "Unknown";
  }
}

std::string armour_name(int armour) {
  if (armour == 0) return "None";
  if (armour == 1) return "Personal Armour";
  return "Unknown";
}

struct Values {
  std::string name;
  int rank, missions, kills;
  std::string rank_text, armour_text;
  // Report order: time units, stamina, health, bravery, reactions, firing,
  // throwing, strength.
  std::string stats[8];
};

Values values(std::string_view record) {
  Values v;
  std::string name(record.substr(16, 26));
  const auto zero = name.find('\0');
  if (zero != std::string::npos) name = name.substr(0, zero) + std::string(26 - zero, ' ');
  v.name = name;
  v.rank = int16(record, 0);
  v.missions = int16(record, 8);
  v.kills = int16(record, 10);
  v.rank_text = rank_name(v.rank);
  v.armour_text = armour_name(byte(record, 62));
  const auto sum = [&](std::size_t base) {
    return signed_text(byte(record, base) + byte(record, base + 11));
  };
  v.stats[0] = sum(42);
  v.stats[1] = sum(44);
  v.stats[2] = sum(43);
  v.stats[3] = signed_text((11 - byte(record, 52) - byte(record, 63)) * 10);
  v.stats[4] = sum(45);
  v.stats[5] = sum(47);
  v.stats[6] = sum(48);
  v.stats[7] = sum(46);
  return v;
}

}  // namespace

std::string record_bytes(const SoldierSpec& spec) {
  std::string bytes(kRecord, static_cast<char>(spec.filler));
  put16(bytes, 0, spec.rank);
  put16(bytes, 8, spec.missions);
  put16(bytes, 10, spec.kills);
  std::fill(bytes.begin() + 16, bytes.begin() + 42, '\0');
  std::copy_n(spec.name.begin(), std::min<std::size_t>(spec.name.size(), 26), bytes.begin() + 16);
  const StatBytes* stats[] = {&spec.time_units, &spec.health,          &spec.stamina,
                              &spec.reactions,  &spec.strength,        &spec.firing_accuracy,
                              &spec.throwing_accuracy};
  for (std::size_t i = 0; i < 7; ++i) {
    bytes[42 + i] = static_cast<char>(stats[i]->base);
    bytes[53 + i] = static_cast<char>(stats[i]->increase);
  }
  bytes[52] = static_cast<char>(spec.bravery.base);
  bytes[63] = static_cast<char>(spec.bravery.increase);
  bytes[62] = static_cast<char>(spec.armour);
  return bytes;
}

std::string random_record(std::mt19937& random) {
  std::uniform_int_distribution<int> any(0, 255);
  std::string bytes(kRecord, '\0');
  for (char& b : bytes) b = static_cast<char>(any(random));
  // Small codes often enough that every rank and armour text turns up.
  std::uniform_int_distribution<int> pick(0, 3);
  if (pick(random) != 0) {
    bytes[0] = static_cast<char>(std::uniform_int_distribution<int>(-1, 4)(random));
    bytes[1] = bytes[0] == '\xFF' ? '\xFF' : '\0';
  }
  if (pick(random) != 0) bytes[62] = static_cast<char>(pick(random));
  if (bytes[16] == '\0') bytes[16] = 'X';
  return bytes;
}

std::string model_block(std::string_view record) {
  const Values v = values(record);
  static const char* const kLabels[8] = {
      "Time Units:        ", "Stamina   :        ", "Health    :        ", "Bravery   :        ",
      "Reactions:         ", "Firing Accuracy:   ", "Throwing Accuracy: ", "Strength:          "};
  std::string out;
  out += "Name: " + v.name + "\r\n";
  out += "Rank: " + v.rank_text + " (" + std::to_string(v.rank) + ")\r\n";
  out += "Missions: " + std::to_string(v.missions) + "\r\n";
  out += "Kills: " + std::to_string(v.kills) + "\r\n";
  out += "Armour: " + v.armour_text + "\r\n";
  out += std::string(51, '_') + "\r\n";
  for (int i = 0; i < 8; ++i) out += kLabels[i] + v.stats[i] + "\r\n";
  out += "\r\n\r\n";
  return out;
}

std::string model_row(std::string_view record) {
  const Values v = values(record);
  const auto quoted = [](const std::string& text) { return "\"" + text + "\""; };
  std::string out = quoted(v.name) + "," + std::to_string(v.rank) + "," +
                    std::to_string(v.missions) + "," + std::to_string(v.kills) + "," +
                    quoted(v.armour_text);
  for (const std::string& stat : v.stats) out += "," + quoted(stat);
  return out + "\r\n";
}

std::string model_listing(std::string_view record) {
  const Values v = values(record);
  std::string name;
  for (const char c : v.name) {
    if (c == '\r' || c == '\n') {
      name += "\r\n";
    } else {
      name += c;
    }
  }
  return v.rank_text + "\r\n" + name + "\r\n\r\n";
}

ModelOutputs model_run(std::string_view roster) {
  ModelOutputs out;
  out.exported = MODEL_HEADER_LINE;
  std::size_t at = 0;
  for (;;) {
    std::string record(roster.substr(std::min(at, roster.size()), kRecord));
    const bool short_read = record.size() < kRecord;
    record.resize(kRecord, '\0');
    at += kRecord;
    ++out.records_read;
    if (record[16] == '\0') break;
    out.listing += model_listing(record);
    if (int16(record, 0) != -1) {
      out.report += model_block(record);
      out.exported += model_row(record);
    }
    if (short_read) break;
  }
  return out;
}

}  // namespace musters::testing
