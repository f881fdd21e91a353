#include "output/text_report.h"

namespace musters {

CallSite report_line_site(std::uint16_t line) {
  return CallSite{0x1100, static_cast<std::uint16_t>(0x0100 + 0x10 * line)};
}

inline LineText& TextReport::compose(std::uint16_t line) {
  return text_.start(report_line_site(line));
}

inline void TextReport::print(std::uint16_t line, const LineText& text) {
  printer_.select_channel(channel_, report_line_site(line));
  printer_.print_line(text.view());
}

void TextReport::write_block(const DecodedSoldier& s) {
  print(1, compose(1) << "Name: " << s.name_text());
  print(2, compose(2) << "Rank: " << s.rank_text << " (" << bare_number_text(s.rank) << ")");
  print(3, compose(3) << "Missions: " << bare_number_text(s.missions));
  print(4, compose(4) << "Kills: " << bare_number_text(s.kills));
  print(5, compose(5) << "Armour: " << s.armour_text);
  print(6, compose(6) << "___________________________________________________");
  print(7, compose(7) << "Time Units:        " << s.time_units_text);
  print(8, compose(8) << "Stamina   :        " << s.stamina_text);
  print(9, compose(9) << "Health    :        " << s.health_text);
  print(10, compose(10) << "Bravery   :        " << s.bravery_text);
  print(11, compose(11) << "Reactions:         " << s.reactions_text);
  print(12, compose(12) << "Firing Accuracy:   " << s.firing_accuracy_text);
  print(13, compose(13) << "Throwing Accuracy: " << s.throwing_accuracy_text);
  print(14, compose(14) << "Strength:          " << s.strength_text);
  print(15, compose(15));
  print(16, compose(16));
}

}  // namespace musters
