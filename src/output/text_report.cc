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

// The value's sign position is byte 20 of a stat line.
constexpr std::size_t STAT_LABEL_LENGTH = 19;

struct StatLine {
  std::string_view label;
  NumberText DecodedSoldier::*text;
};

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

constexpr bool labels_of_one_length() {
  for (const StatLine& stat : STAT_LINES) {
    if (stat.label.size() != STAT_LABEL_LENGTH) return false;
  }
  return true;
}
// So a label is copied as a piece of a length known when compiling.
static_assert(labels_of_one_length());

}  // namespace

void TextReport::write_block(const DecodedSoldier& s) {
  // Each line is a print statement of its own to the channel.
  TextCursor out{block_.data()};
  std::size_t line = 0;
  const auto end_line = [&] {
    out << LINE_END;
    line_ends_[line++] = static_cast<std::uint16_t>(out.at - block_.data());
  };
  out << "Name: " << s.name_text();
  end_line();
  out << "Rank: " << s.rank_text << " (" << bare_number_text(s.rank) << ")";
  end_line();
  out << "Missions: " << bare_number_text(s.missions);
  end_line();
  out << "Kills: " << bare_number_text(s.kills);
  end_line();
  out << "Armour: " << s.armour_text;
  end_line();
  out << "___________________________________________________";
  end_line();
  for (const StatLine& stat : STAT_LINES) {
    out << std::string_view(stat.label.data(), STAT_LABEL_LENGTH) << s.*stat.text;
    end_line();
  }
  end_line();
  end_line();
  const std::string_view block(block_.data(), line_ends_[REPORT_BLOCK_LINES - 1]);
  printer_.print_lines(channel_, block, line_ends_, LINE_SITES);
}

}  // namespace musters
