#include "output/text_report.h"

#include <array>
#include <limits>
#include <string_view>

#include "runtime/failure_rules.h"
#include "runtime/line_end.h"

namespace musters {
namespace {

constexpr auto LINE_SITES = [] {
  std::array<CallSite, REPORT_BLOCK_LINES> sites{};
  for (std::uint16_t line = 1; line <= REPORT_BLOCK_LINES; ++line) {
    sites[line - 1] = site::report_line(line);
  }
  return sites;
}();

using LineEnds = std::array<std::uint16_t, REPORT_BLOCK_LINES>;

// Each line is a print statement of its own to the channel: the block keeps
// where each line ends.
struct BlockCursor {
  TextCursor out;
  const char* start;
  LineEnds& line_ends;
  std::size_t lines = 0;

  template <typename... Pieces>
  constexpr void line(const Pieces&... pieces) {
    (out << ... << pieces) << LINE_END;
    line_ends[lines++] = static_cast<std::uint16_t>(out.at - start);
  }
};

// The sixteen lines into `block`, each followed by its line end, and the
// offset just past each line end into `line_ends`; gives the block's
// length. The stat lines are not in the order of the record's bytes; the
// export uses the same order. Each label puts the value's sign position at
// byte 20.
constexpr std::size_t compose_block(const DecodedSoldier& s, char* block, LineEnds& line_ends) {
  BlockCursor b{{block}, block, line_ends};
  b.line("Name: ", s.name_text());
  b.line("Rank: ", s.rank_text, " (", bare_number_text(s.rank), ")");
  b.line("Missions: ", bare_number_text(s.missions));
  b.line("Kills: ", bare_number_text(s.kills));
  b.line("Armour: ", s.armour_text);
  b.line("___________________________________________________");
  b.line("Time Units:        ", s.time_units_text);
  b.line("Stamina   :        ", s.stamina_text);
  b.line("Health    :        ", s.health_text);
  b.line("Bravery   :        ", s.bravery_text);
  b.line("Reactions:         ", s.reactions_text);
  b.line("Firing Accuracy:   ", s.firing_accuracy_text);
  b.line("Throwing Accuracy: ", s.throwing_accuracy_text);
  b.line("Strength:          ", s.strength_text);
  b.line();
  b.line();
  return static_cast<std::size_t>(b.out.at - block);
}

// Composed when compiling (a block longer than this scratch stops the
// build), so that the storage follows every change of the lines.
constexpr std::size_t LONGEST_BLOCK = [] {
  std::array<char, 1024> block{};
  LineEnds line_ends{};
  return compose_block(widest_soldier(), block.data(), line_ends);
}();
static_assert(LONGEST_BLOCK <= std::numeric_limits<std::uint16_t>::max(),
              "the line ends are offsets of 16 bits");

}  // namespace

void TextReport::write_block(const DecodedSoldier& s) {
  std::array<char, LONGEST_BLOCK + TEXT_CURSOR_OVERRUN> block;
  LineEnds line_ends;
  const std::size_t length = compose_block(s, block.data(), line_ends);
  printer_.print_statements(channel_, {block.data(), length}, line_ends, LINE_SITES);
}

}  // namespace musters
