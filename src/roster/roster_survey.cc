#include "roster/roster_survey.h"

#include <algorithm>
#include <array>
#include <optional>

namespace musters {
namespace {

// The rest of a file is read this many records at a time.
constexpr std::size_t LOOK_RECORDS = 240;
// Where a record's name begins.
constexpr std::size_t NAME_OFFSET = 16;

bool is_control(char byte) {
  const auto value = static_cast<unsigned char>(byte);
  return value < 0x20 || value == 0x7F;
}

}  // namespace

bool looks_like_no_roster(const SoldierRecord& record) {
  if (record.rank() < DEAD_RANK || record.rank() > 255) return true;
  const std::string_view field = record.name();
  const std::string_view name = field.substr(0, std::min(field.find('\0'), field.size()));
  const auto controls = std::count_if(name.begin(), name.end(), is_control);
  return static_cast<std::size_t>(controls) * 2 > name.size();
}

bool begins_like_a_formula(const SoldierRecord& record) {
  const char first = record.name()[0];
  return first == '=' || first == '+' || first == '-' || first == '@';
}

RosterSurvey::RosterSurvey(std::string_view roster_name, std::string_view report_name,
                           std::string_view export_name) {
  findings_.roster_name = roster_name;
  findings_.report_name = report_name;
  findings_.export_name = export_name;
}

void RosterSurvey::opened(const ChannelTable& channels, std::int16_t roster) {
  findings_.roster_created = channels.was_created(roster);
}

void RosterSurvey::ended(ChannelTable& channels, std::int16_t roster, bool at_end) {
  const std::int64_t stopped = channels.read_position(roster);
  const auto record_size = static_cast<std::int64_t>(SOLDIER_RECORD_SIZE);
  if (at_end) {
    // The last read came up short: it reached the end of the file.
    findings_.length_known = true;
    findings_.length = static_cast<std::uint64_t>(stopped);
    findings_.partial_read = stopped % record_size != 0;
    return;
  }
  // A whole record with an empty name ended the roster; the file may go on.
  findings_.ending_record = static_cast<std::uint64_t>(stopped / record_size);
  std::array<char, LOOK_RECORDS * SOLDIER_RECORD_SIZE> block;
  std::uint64_t named = 0;
  for (std::int64_t at = stopped;;) {
    const std::optional<std::size_t> got =
        channels.look_ahead(roster, at, block.data(), block.size());
    // Refused: nothing is said of what could not be seen.
    if (!got) return;
    for (std::size_t record = 0; record * SOLDIER_RECORD_SIZE + NAME_OFFSET < *got; ++record) {
      if (block[record * SOLDIER_RECORD_SIZE + NAME_OFFSET] != '\0') ++named;
    }
    at += static_cast<std::int64_t>(*got);
    if (*got < block.size()) {
      findings_.named_after_end = named;
      findings_.length_known = true;
      findings_.length = static_cast<std::uint64_t>(at);
      return;
    }
  }
}

}  // namespace musters
