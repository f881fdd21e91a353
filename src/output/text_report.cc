#include "output/text_report.h"

namespace musters {

CallSite report_line_site(std::uint16_t line) {
  return CallSite{0x1100, static_cast<std::uint16_t>(0x0100 + 0x10 * line)};
}

void TextReport::line(std::uint16_t number, std::initializer_list<std::string_view> pieces) {
  printer_.select_channel(channel_, report_line_site(number));
  printer_.print_line(pieces);
}

void TextReport::write_block(const DecodedSoldier& s) {
  line(1, {"Name: ", s.name_text()});
  line(2, {"Rank: ", s.rank_text, " (", bare_number_text(s.rank).view(), ")"});
  line(3, {"Missions: ", bare_number_text(s.missions).view()});
  line(4, {"Kills: ", bare_number_text(s.kills).view()});
  line(5, {"Armour: ", s.armour_text});
  line(6, {"___________________________________________________"});
  line(7, {"Time Units:        ", s.time_units_text.view()});
  line(8, {"Stamina   :        ", s.stamina_text.view()});
  line(9, {"Health    :        ", s.health_text.view()});
  line(10, {"Bravery   :        ", s.bravery_text.view()});
  line(11, {"Reactions:         ", s.reactions_text.view()});
  line(12, {"Firing Accuracy:   ", s.firing_accuracy_text.view()});
  line(13, {"Throwing Accuracy: ", s.throwing_accuracy_text.view()});
  line(14, {"Strength:          ", s.strength_text.view()});
  line(15, {});
  line(16, {});
}

}  // namespace musters
