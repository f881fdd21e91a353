#include "output/text_report.h"

namespace musters {
namespace {

constexpr auto LINE_SITES = [] {
  std::array<CallSite, REPORT_BLOCK_LINES> sites{};
  for (std::uint16_t line = 1; line <= REPORT_BLOCK_LINES; ++line) {
    sites[line - 1] = report_line_site(line);
  }
  return sites;
}();

struct StatLine {
  std::string_view label;  // 19 bytes: the value's sign position is byte 20
  NumberText DecodedSoldier::*text;
};

constexpr std::uint16_t FIRST_STAT_LINE = 7;

// Not the order of the record's bytes; the export uses the same order.
constexpr std::array STAT_LINES{
    StatLine{"Time Units:        ", &DecodedSoldier::time_units_text},
    StatLine{"Stamina   :        ", &DecodedSoldier::stamina_text},
    StatLine{"Health    :        ", &DecodedSoldier::health_text},
    StatLine{"Bravery   :        ", &DecodedSoldier::bravery_text},
    StatLine{"Reactions:         ", &DecodedSoldier::reactions_text},
    StatLine{"Firing Accuracy:   ", &DecodedSoldier::firing_accuracy_text},
    StatLine{"Throwing Accuracy: ", &DecodedSoldier::throwing_accuracy_text},
    StatLine{"Strength:          ", &DecodedSoldier::strength_text},
};

}  // namespace

inline void TextReport::end_line(std::uint16_t line) {
  block_ << LINE_END;
  line_ends_[line - 1] = static_cast<std::uint16_t>(block_.size());
}

void TextReport::write_block(const DecodedSoldier& s) {
  // The block is far shorter than a text may be; each of its lines is a
  // print statement of its own to channel 2.
  block_.start(LINE_SITES[0]);
  block_ << "Name: " << s.name_text();
  end_line(1);
  block_ << "Rank: " << s.rank_text << " (" << bare_number_text(s.rank) << ")";
  end_line(2);
  block_ << "Missions: " << bare_number_text(s.missions);
  end_line(3);
  block_ << "Kills: " << bare_number_text(s.kills);
  end_line(4);
  block_ << "Armour: " << s.armour_text;
  end_line(5);
  block_ << "___________________________________________________";
  end_line(6);
  for (std::uint16_t i = 0; i < STAT_LINES.size(); ++i) {
    block_ << STAT_LINES[i].label << s.*STAT_LINES[i].text;
    end_line(static_cast<std::uint16_t>(FIRST_STAT_LINE + i));
  }
  end_line(15);
  end_line(16);
  printer_.print_lines(channel_, block_.view(), line_ends_, LINE_SITES);
}

}  // namespace musters
