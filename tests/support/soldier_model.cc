/*
 * Builds 68-byte soldier records from drafts or random bytes, and renders such records a second
 * way into the report, the export and the listing. Record bytes are the meeting point: drafts are
 * turned into bytes first, and the block, the row and the listing each read the bytes back through
 * model_fields. model_run cuts a whole roster into records and decides where it ends, while
 * model_listed takes the records as given; both gather their text through add_listed. The
 * functions share no state, but the offsets used in writing and in reading a record must agree.
 */
#include "support/soldier_model.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace musters::testing {
namespace {

constexpr std::size_t RECORD = MODEL_RECORD_SIZE;

// Low byte first, whatever the host's own order: 258 is stored as 02 01, and -1 as FF FF.
void put16(std::string& bytes, std::size_t offset, std::int16_t value) {
  const auto u = static_cast<std::uint16_t>(value);
  bytes[offset] = static_cast<char>(u & 0xFF);
  bytes[offset + 1] = static_cast<char>(u >> 8);
}

// Goes through unsigned char so that a stored FF reads as 255 even where char is signed.
int byte(std::string_view record, std::size_t offset) {
  return static_cast<unsigned char>(record[offset]);
}

// Undoes put16: FE FF gives 254 + 256 * 255 = 65534, which is past 32767 and so becomes -2.
int int16(std::string_view record, std::size_t offset) {
  const int value = byte(record, offset) + 256 * byte(record, offset + 1);
  return value >= 32768 ? value - 65536 : value;
}

// A value of zero or more gets a blank where the minus would stand, so 40 gives " 40" and -10
// gives "-10".
std::string signed_text(int value) {
  return (value < 0 ? "-" : " ") + std::to_string(std::abs(value));
}

// The seven summed stats in record order, through pointers into `draft`.
template <typename Draft>
auto summed_stats(Draft& draft) {
  // The position here fixes the offset in record_bytes: entry i has its base at 42 + i and its
  // increase at 53 + i. A const draft yields pointers to const.
  return std::array{&draft.time_units,       &draft.health,   &draft.stamina,
                    &draft.reactions,        &draft.strength, &draft.firing_accuracy,
                    &draft.throwing_accuracy};
}

// The block, the row and the listing of one listed record.
void add_listed(ModelOutputs& out, std::string_view record) {
  out.listing += model_listing(record);
  // A rank of -1 keeps a record out of the report and the export, though the listing has already
  // taken it.
  if (int16(record, 0) != -1) {
    out.report += model_block(record);
    out.exported += model_row(record);
  }
}

}  // namespace

void SoldierDraft::set_bases(const std::array<std::uint8_t, 7>& bases) {
  const auto stats = summed_stats(*this);
  for (std::size_t i = 0; i < 7; ++i) stats[i]->base = bases[i];
}

void SoldierDraft::set_increases(const std::array<std::uint8_t, 7>& increases) {
  const auto stats = summed_stats(*this);
  for (std::size_t i = 0; i < 7; ++i) stats[i]->increase = increases[i];
}

std::string record_bytes(const SoldierDraft& draft) {
  // The filler goes in first and the fields overwrite it, so it survives only in the bytes no
  // field claims.
  std::string bytes(RECORD, static_cast<char>(draft.filler));
  put16(bytes, 0, draft.rank);
  put16(bytes, 8, draft.missions);
  put16(bytes, 10, draft.kills);
  // Clearing the whole field first keeps the filler out of the bytes after a short name. A name of
  // 26 bytes or more fills the field and leaves no 0 at its end.
  std::fill(bytes.begin() + 16, bytes.begin() + 42, '\0');
  std::copy_n(draft.name.begin(), std::min<std::size_t>(draft.name.size(), 26), bytes.begin() + 16);
  const auto stats = summed_stats(draft);
  for (std::size_t i = 0; i < 7; ++i) {
    bytes[42 + i] = static_cast<char>(stats[i]->base);
    bytes[53 + i] = static_cast<char>(stats[i]->increase);
  }
  bytes[52] = static_cast<char>(draft.bravery.base);
  bytes[63] = static_cast<char>(draft.bravery.increase);
  bytes[62] = static_cast<char>(draft.armour);
  return bytes;
}

SoldierDraft soldier_draft(std::string name, std::int16_t rank, std::int16_t missions,
                           std::int16_t kills, std::uint8_t time_units) {
  SoldierDraft draft;
  draft.name = std::move(name);
  draft.rank = rank;
  draft.missions = missions;
  draft.kills = kills;
  draft.time_units = {time_units, 0};
  return draft;
}

std::string roster_bytes(const std::vector<SoldierDraft>& soldiers) {
  std::string bytes;
  for (const SoldierDraft& soldier : soldiers) bytes += record_bytes(soldier);
  return bytes;
}

std::string random_record(std::mt19937& random) {
  std::uniform_int_distribution<int> any(0, 255);
  std::string bytes(RECORD, '\0');
  for (char& b : bytes) b = static_cast<char>(any(random));
  // Small codes often enough that every rank and armour text turns up.
  std::uniform_int_distribution<int> pick(0, 3);
  if (pick(random) != 0) {
    // Three times in four the rank is one of -1 to 4; the high byte then follows the sign, so -1
    // becomes FF FF and 4 becomes 04 00.
    bytes[0] = static_cast<char>(std::uniform_int_distribution<int>(-1, 4)(random));
    bytes[1] = bytes[0] == '\xFF' ? '\xFF' : '\0';
  }
  if (pick(random) != 0) bytes[62] = static_cast<char>(pick(random));
  // A 0 here would end the roster in model_run.
  if (bytes[16] == '\0') bytes[16] = 'X';
  return bytes;
}

ModelFields model_fields(std::string_view record) {
  ModelFields f;
  f.rank = int16(record, 0);
  f.missions = int16(record, 8);
  f.kills = int16(record, 10);
  f.name_field = std::string(record.substr(16, MODEL_NAME_SIZE));
  // With no 0 in the field, find gives npos and substr keeps all 26 bytes.
  f.name = f.name_field.substr(0, f.name_field.find('\0'));
  f.name.resize(MODEL_NAME_SIZE, ' ');
  f.armour = byte(record, 62);
  // Bases at 42..48: time units, health, stamina, reactions, strength,
  // firing accuracy, throwing accuracy; each increase eleven bytes on.
  const auto sum = [&](std::size_t base) { return byte(record, base) + byte(record, base + 11); };
  // Bravery is stored inverted: base 5 and increase 2 give (11 - 7) * 10 = 40. Stored bytes that
  // add up to more than 11 make it negative.
  const int bravery = (11 - byte(record, 52) - byte(record, 63)) * 10;
  // Display order differs from record order: stamina (44) comes before health (43), and strength
  // (46) goes last.
  f.stats = {sum(42), sum(44), sum(43), bravery, sum(45), sum(47), sum(48), sum(46)};
  return f;
}

std::string model_rank_text(int rank) {
  switch (rank) {
    case -1:
      return "Dead";
    case 0:
      return "Rookie";
    case 1:
      return "Squaddie";
    case 2:
      return "Sergeant";
    case 3:
      return "Captain";
    default:
      return "Unknown";
  }
}

std::string model_armour_text(int armour) {
  if (armour == 0) return "None";
  if (armour == 1) return "Personal Armour";
  return "Unknown";
}

std::string model_block(std::string_view record) {
  const ModelFields f = model_fields(record);
  static const char* const LABELS[8] = {
      "Time Units:        ", "Stamina   :        ", "Health    :        ", "Bravery   :        ",
      "Reactions:         ", "Firing Accuracy:   ", "Throwing Accuracy: ", "Strength:          "};
  std::string out;
  out += "Name: " + f.name + "\r\n";
  out += "Rank: " + model_rank_text(f.rank) + " (" + std::to_string(f.rank) + ")\r\n";
  out += "Missions: " + std::to_string(f.missions) + "\r\n";
  out += "Kills: " + std::to_string(f.kills) + "\r\n";
  out += "Armour: " + model_armour_text(f.armour) + "\r\n";
  out += std::string(51, '_') + "\r\n";
  // LABELS and the stats are paired by index, so a change to the order of one needs the same
  // change in the other.
  for (std::size_t i = 0; i < 8; ++i) out += LABELS[i] + signed_text(f.stats[i]) + "\r\n";
  out += "\r\n\r\n";
  return out;
}

std::string model_row(std::string_view record) {
  const ModelFields f = model_fields(record);
  // A double quote inside a quoted item is written twice.
  const auto quoted = [](const std::string& text) {
    std::string item = "\"";
    for (const char c : text) {
      if (c == '"') item += '"';
      item += c;
    }
    return item + "\"";
  };
  std::string out = quoted(f.name) + "," + std::to_string(f.rank) + "," + std::to_string(f.missions) +
                    "," + std::to_string(f.kills) + "," + quoted(model_armour_text(f.armour));
  // Stats are quoted with their sign column, as in " 40", while rank, missions and kills stand
  // bare.
  for (const int stat : f.stats) out += "," + quoted(signed_text(stat));
  return out + "\r\n";
}

std::string model_listing(std::string_view record) {
  const ModelFields f = model_fields(record);
  std::string name;
  for (const char c : f.name) {
    // Each CR or LF in a name becomes a full line end, so a CR LF pair gives two. The block and
    // the row keep these bytes as stored.
    if (c == '\r' || c == '\n') {
      name += "\r\n";
    } else {
      name += c;
    }
  }
  return model_rank_text(f.rank) + "\r\n" + name + "\r\n\r\n";
}

ModelOutputs model_run(std::string_view roster) {
  ModelOutputs out;
  out.exported = MODEL_HEADER_LINE;
  std::size_t at = 0;
  for (;;) {
    std::string record(roster.substr(std::min(at, roster.size()), RECORD));
    const bool short_read = record.size() < RECORD;
    // Zeros fill up a short read, so an empty one has a 0 as its first name byte and ends the loop
    // below.
    record.resize(RECORD, '\0');
    at += RECORD;
    // Counted before the end test: a roster of 136 bytes with two named soldiers takes three
    // reads, the last one empty.
    ++out.records_read;
    if (record[16] == '\0') break;
    add_listed(out, record);
    // A cut-off last record is still listed if its name has begun: of 100 bytes, the second read
    // gets 32 and is listed, and no third read follows.
    if (short_read) break;
  }
  return out;
}

// An empty name does not stop this one, and records_read stays 0.
ModelOutputs model_listed(const std::vector<std::string>& records) {
  ModelOutputs out;
  out.exported = MODEL_HEADER_LINE;
  for (const std::string& record : records) add_listed(out, record);
  return out;
}

ModelOutputs model_listed(const std::vector<SoldierDraft>& soldiers) {
  std::vector<std::string> records;
  records.reserve(soldiers.size());
  for (const SoldierDraft& soldier : soldiers) records.push_back(record_bytes(soldier));
  return model_listed(records);
}

}  // namespace musters::testing
