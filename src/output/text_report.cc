#include "output/text_report.h"

namespace musters {
namespace {

constexpr auto kLineSites = [] {
  std::array<CallSite, REPORT_BLOCK_LINES> sites{};
  for (std::uint16_t line = 1; line <= REPORT_BLOCK_LINES; ++line) {
    sites[line - 1] = report_line_site(line);
  }
  return sites;
}();

}  // namespace

inline void TextReport::end_line(std::uint16_t line) {
  block_ << "\r\n";
  line_ends_[line - 1] = static_cast<std::uint16_t>(block_.size());
}

void TextReport::write_block(const DecodedSoldier& s) {
  // The block is far shorter than a text may be; each of its lines is a
  // print statement of its own to channel 2.
  block_.start(kLineSites[0]);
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
  block_ << "Time Units:        " << s.time_units_text;
  end_line(7);
  block_ << "Stamina   :        " << s.stamina_text;
  end_line(8);
  block_ << "Health    :        " << s.health_text;
  end_line(9);
  block_ << "Bravery   :        " << s.bravery_text;
  end_line(10);
  block_ << "Reactions:         " << s.reactions_text;
  end_line(11);
  block_ << "Firing Accuracy:   " << s.firing_accuracy_text;
  end_line(12);
  block_ << "Throwing Accuracy: " << s.throwing_accuracy_text;
  end_line(13);
  block_ << "Strength:          " << s.strength_text;
  end_line(14);
  end_line(15);
  end_line(16);
  printer_.print_lines(channel_, block_.view(), line_ends_, kLineSites);
}

}  // namespace musters
