// What the page's worker calls: one run of the converter on the roster it
// was given, then the files of that run, a table of its soldiers and the
// glyphs to show their bytes with.
#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "output/delimited_export.h"
#include "output/number_text.h"
#include "output/terminal_glyphs.h"
#include "platform/platform.h"
#include "platform/platform_web.h"
#include "roster/roster_converter.h"
#include "roster/soldier_decoding.h"
#include "roster/soldier_record.h"

namespace {

using musters::platform::Piece;

// What the worker reads after a call: it lives until the next call, so it
// cannot belong to the call.
struct Answers {
  std::vector<std::uint32_t> pieces;
  std::string soldiers;
  std::string glyphs;
};
Answers answers;  // NOLINT(cppcoreguidelines-avoid-non-const-global-variables)

// Addresses and sizes as the worker reads them: 32-bit words.
std::uint32_t word(std::size_t value) { return static_cast<std::uint32_t>(value); }
std::uint32_t word(const void* pointer) {
  // The worker finds the bytes by their address as a number.
  // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast)
  return word(reinterpret_cast<std::uintptr_t>(pointer));
}

void add_field(std::string& table, std::string_view text) {
  table.append(text);
  table.push_back('\0');
}

// The export's thirteen items, as the export renders them, after a mark for
// the living (L) or the dead (D).
void add_row(std::string& table, const musters::DecodedSoldier& s) {
  add_field(table, s.rank == musters::DEAD_RANK ? "D" : "L");
  add_field(table, s.name_text());
  for (const std::int16_t number : {s.rank, s.missions, s.kills}) {
    add_field(table, musters::bare_number_text(number).view());
  }
  add_field(table, s.armour_text.view());
  for (const musters::NumberText& stat :
       {s.time_units_text, s.stamina_text, s.health_text, s.bravery_text, s.reactions_text,
        s.firing_accuracy_text, s.throwing_accuracy_text, s.strength_text}) {
    add_field(table, stat.view());
  }
}

}  // namespace

extern "C" {

// Where the worker puts the roster's bytes; 0 when memory is short.
std::uint32_t musters_roster_area(std::uint32_t size) {
  return word(musters::platform::prepare_page_roster(size));
}

void musters_limit_storage(std::uint32_t bytes) { musters::platform::limit_page_storage(bytes); }

// The exit status of the run.
int musters_run() { return musters::run_musters(musters::platform::system_env()); }

// The pieces of one output, 0 standard output, 1 soldier.txt, 2 soldier.cdf:
// a count, then an address and a size per piece.
std::uint32_t musters_pieces(int output) {
  static constexpr std::array<std::string_view, 2> OUTPUT_FILES{"soldier.txt", "soldier.cdf"};
  const std::vector<Piece> pieces = output == 0 ? musters::platform::page_output_pieces()
                                                : musters::platform::page_file_pieces(OUTPUT_FILES.at(
                                                      static_cast<std::size_t>(output - 1)));
  answers.pieces.assign(1, word(pieces.size()));
  for (const Piece& piece : pieces) {
    answers.pieces.push_back(word(piece.bytes));
    answers.pieces.push_back(word(piece.size));
  }
  return word(answers.pieces.data());
}

// The soldiers the run listed, the first `limit` living and the first
// `limit` dead, each as fields ended by a byte 0 (names hold none): first
// the counts listed, living and dead and the export's header line, then a
// row of fourteen fields each.
// The records are walked as the run reads them: 68 bytes at a time, the
// last one filled with bytes 0, up to the first empty name.
std::uint32_t musters_soldiers(std::uint32_t limit) {
  const std::string_view roster = musters::platform::page_roster();
  std::string rows;
  std::size_t living = 0;
  std::size_t dead = 0;
  for (std::size_t at = 0; at < roster.size(); at += musters::SOLDIER_RECORD_SIZE) {
    std::array<char, musters::SOLDIER_RECORD_SIZE> area{};
    roster.copy(area.data(), area.size(), at);
    const musters::SoldierRecord record = musters::parse_soldier_record(area);
    if (record.name_is_empty()) break;
    const musters::DecodedSoldier soldier = musters::decode_soldier(record);
    std::size_t& count = soldier.rank == musters::DEAD_RANK ? dead : living;
    if (count < limit) add_row(rows, soldier);
    ++count;
  }
  answers.soldiers.clear();
  for (const std::size_t count : {living + dead, living, dead})
    add_field(answers.soldiers, std::to_string(count));
  add_field(answers.soldiers, musters::EXPORT_HEADER);
  answers.soldiers += rows;
  return word(answers.soldiers.data());
}

std::uint32_t musters_soldiers_size() { return word(answers.soldiers.size()); }

// The glyph of every byte 0 to 255 in UTF-8, each ended by a byte 0.
std::uint32_t musters_glyphs() {
  answers.glyphs.clear();
  for (int byte = 0; byte < 256; ++byte) {
    add_field(answers.glyphs, musters::terminal_glyph(musters::GlyphSet::Cp437Utf8,
                                                      static_cast<unsigned char>(byte)));
  }
  return word(answers.glyphs.data());
}

std::uint32_t musters_glyphs_size() { return word(answers.glyphs.size()); }

}  // extern "C"
