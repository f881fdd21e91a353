/*
 * Turns raw record bytes into the expected text of the report, the export and the listing.
 * run_over cuts the roster into records and fills a short one with zeros, fields_of decodes the
 * bytes, and block, row and listing format the result. Decoding indexes fixed offsets up to 63, so
 * it relies on that filling. No state is kept between calls.
 */
#include "rendering.h"

#include <cstdlib>

namespace fuzz_rendering {
namespace {

// The cast keeps bytes from 128 up positive where char is signed.
int byte_at(std::string_view r, std::size_t at) { return static_cast<unsigned char>(r[at]); }

int int16_at(std::string_view r, std::size_t at) {
  // Low byte first: FF FF gives 65535, which the next line turns into -1.
  const int value = byte_at(r, at) + 256 * byte_at(r, at + 1);
  return value >= 32768 ? value - 65536 : value;
}

int sum_at(std::string_view r, std::size_t base) { return byte_at(r, base) + byte_at(r, base + 11); }

}  // namespace

Fields fields_of(std::string_view r) {
  Fields f;
  f.rank = int16_at(r, 0);
  f.missions = int16_at(r, 8);
  f.kills = int16_at(r, 10);
  const std::string_view raw = r.substr(16, kNameSize);
  // Without a NUL, find returns npos and all 26 bytes stay; otherwise blanks replace the NUL and
  // whatever follows it.
  f.name = std::string(raw.substr(0, raw.find('\0')));
  f.name.resize(kNameSize, ' ');
  f.armour = byte_at(r, 62);
  // Bravery falls as its bytes grow: 5 and 2 give 40, and a sum above 11 goes negative.
  const int bravery = (11 - byte_at(r, 52) - byte_at(r, 63)) * 10;
  // Bases at 42..48: time units, health, stamina, reactions, strength,
  // firing accuracy, throwing accuracy; each increase eleven bytes on.
  f.stats = {sum_at(r, 42), sum_at(r, 44), sum_at(r, 43), bravery,
             sum_at(r, 45), sum_at(r, 47), sum_at(r, 48), sum_at(r, 46)};
  return f;
}

std::string rank_text(int rank) {
  switch (rank) {
    case -1: return "Dead";
    case 0: return "Rookie";
    case 1: return "Squaddie";
    case 2: return "Sergeant";
    case 3: return "Captain";
    default: return "Unknown";
  }
}

std::string armour_text(int armour) {
  if (armour == 0) return "None";
  if (armour == 1) return "Personal Armour";
  return "Unknown";
}

std::string signed_text(int value) {
  return (value < 0 ? "-" : " ") + std::to_string(std::abs(value));
}

std::string block(const Fields& f) {
  static const char* const kLabels[8] = {
      "Time Units:        ", "Stamina   :        ", "Health    :        ", "Bravery   :        ",
      "Reactions:         ", "Firing Accuracy:   ", "Throwing Accuracy: ", "Strength:          "};
  std::string out = "Name: " + f.name + "\r\n";
  out += "Rank: " + rank_text(f.rank) + " (" + std::to_string(f.rank) + ")\r\n";
  out += "Missions: " + std::to_string(f.missions) + "\r\n";
  out += "Kills: " + std::to_string(f.kills) + "\r\n";
  out += "Armour: " + armour_text(f.armour) + "\r\n";
  out += std::string(51, '_') + "\r\n";
  for (std::size_t i = 0; i < 8; ++i) out += kLabels[i] + signed_text(f.stats[i]) + "\r\n";
  return out + "\r\n\r\n";
}

std::string row(const Fields& f) {
  std::string out = "\"" + f.name + "\"," + std::to_string(f.rank) + "," +
                    std::to_string(f.missions) + "," + std::to_string(f.kills) + ",\"" +
                    armour_text(f.armour) + "\"";
  for (const int value : f.stats) out += ",\"" + signed_text(value) + "\"";
  return out + "\r\n";
}

std::string listing(const Fields& f) {
  std::string name;
  for (const char c : f.name) {
    // A CR LF pair in a name therefore gives two line ends.
    if (c == '\r' || c == '\n') {
      name += "\r\n";
    } else {
      name += c;
    }
  }
  return rank_text(f.rank) + "\r\n" + name + "\r\n\r\n";
}

Run run_over(std::string_view roster) {
  Run run;
  run.exported = std::string(kHeaderLine);
  for (std::size_t at = 0;; at += kRecordSize) {
    ++run.reads;
    const std::string_view left = at < roster.size() ? roster.substr(at) : std::string_view{};
    std::string record(left.substr(0, kRecordSize));
    const bool short_read = record.size() < kRecordSize;
    record.resize(kRecordSize, '\0');
    // The read is already counted here. Two full named records make three reads, the last one all
    // zeros.
    if (record[16] == '\0') break;
    const Fields f = fields_of(record);
    run.listing += listing(f);
    // Rank -1 appears in the listing only.
    if (f.rank != -1) {
      run.report += block(f);
      run.exported += row(f);
    }
    // A cut record that still has a name is written before the run ends.
    if (short_read) break;
  }
  return run;
}

}  // namespace fuzz_rendering
