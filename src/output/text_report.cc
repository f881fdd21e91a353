#include "output/text_report.h"

#include <string_view>

#include "runtime/line_end.h"

namespace musters {
namespace {

constexpr auto LINE_SITES = [] {
  std::array<CallSite, REPORT_BLOCK_LINES> sites{};
  for (std::uint16_t line = 1; line <= REPORT_BLOCK_LINES; ++line) {
    sites[line - 1] = report_line_site(line);
  }
  return sites;
}();

// Each line is a print statement of its own to the channel: the block keeps
// where each line ends.
struct BlockCursor {
  TextCursor out;
  const char* start;
  std::uint16_t* line_end;

  template <typename... Pieces>
  void line(const Pieces&... pieces) {
    (out << ... << pieces) << LINE_END;
    *line_end++ = static_cast<std::uint16_t>(out.at - start);
  }
};

}  // namespace

// The stat lines are not in the order of the record's bytes; the export
// uses the same order. Each label puts the value's sign position at byte 20.
void TextReport::write_block(const DecodedSoldier& s) {
  BlockCursor block{{block_.data()}, block_.data(), line_ends_.data()};
  block.line("Name: ", s.name);
  block.line("Rank: ", s.rank_text, " (", bare_number_text(s.rank), ")");
  block.line("Missions: ", bare_number_text(s.missions));
  block.line("Kills: ", bare_number_text(s.kills));
  block.line("Armour: ", s.armour_text);
  block.line("___________________________________________________");
  block.line("Time Units:        ", s.time_units_text);
  block.line("Stamina   :        ", s.stamina_text);
  block.line("Health    :        ", s.health_text);
  block.line("Bravery   :        ", s.bravery_text);
  block.line("Reactions:         ", s.reactions_text);
  block.line("Firing Accuracy:   ", s.firing_accuracy_text);
  block.line("Throwing Accuracy: ", s.throwing_accuracy_text);
  block.line("Strength:          ", s.strength_text);
  block.line();
  block.line();
  const std::string_view lines(block_.data(), line_ends_[REPORT_BLOCK_LINES - 1]);
  printer_.print_lines(channel_, lines, line_ends_, LINE_SITES);
}

}  // namespace musters
