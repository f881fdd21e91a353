// What the page's worker calls: one run of the converter on the roster it
// was given, then the files of that run, the table of its soldiers and the
// description of the run (page_table.h), and the glyphs to show bytes with.
#include <emscripten.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "output/terminal_glyphs.h"
#include "page_table.h"
#include "platform/platform.h"
#include "platform/platform_web.h"
#include "roster/roster_converter.h"
#include "roster/soldier_record.h"
#include "runtime/failure.h"
#include "runtime/process_end.h"

// Hands the page a chunk of the table's rows (musters::page::RowChunk):
// their count, then the address and size of the names' bytes, of the
// numbers and of the text indexes, valid during the call only.
EM_JS(void, hand_rows_to_page,
      (double rows, const char* names, double names_size, const std::int16_t* numbers,
       double numbers_size, const std::uint8_t* text_indexes, double text_indexes_size),
      {
        Module["onRows"](rows, [ names, names_size ], [ numbers, numbers_size ],
                         [ text_indexes, text_indexes_size ]);
      });

namespace {

using musters::platform::Piece;

// Addresses and sizes as the worker reads them: 32-bit words.
std::uint32_t word(std::size_t value) { return static_cast<std::uint32_t>(value); }
std::uint32_t word(const void* pointer) {
  // The worker finds the bytes by their address as a number.
  // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast)
  return word(reinterpret_cast<std::uintptr_t>(pointer));
}

class RowsToPage final : public musters::page::RowReceiver {
 public:
  void take_rows(const musters::page::RowChunk& chunk) override {
    hand_rows_to_page(static_cast<double>(chunk.rows), chunk.names.data(),
                      static_cast<double>(chunk.names.size()), chunk.numbers.data(),
                      static_cast<double>(chunk.numbers.size()), chunk.text_indexes.data(),
                      static_cast<double>(chunk.text_indexes.size()));
  }
};

// What the worker reads after a call: it lives until the next call, so it
// cannot belong to the call.
struct Answers {
  RowsToPage rows;
  musters::page::SoldierTable table{rows};
  std::vector<std::uint32_t> pieces;
  std::string description;
  std::string glyphs;
};
Answers answers;  // NOLINT(cppcoreguidelines-avoid-non-const-global-variables)

}  // namespace

extern "C" {

// How many rows of the table a roster of `size` bytes gives at most: every
// record listed has a row, a last, partial one too.
std::uint32_t musters_rows_at_most(std::uint32_t size) {
  return word((std::size_t{size} + musters::SOLDIER_RECORD_SIZE - 1) / musters::SOLDIER_RECORD_SIZE);
}

// Makes ready for a run on the roster the page holds, of `size` bytes,
// which the run reads through Module.readRoster; 0 when memory is short.
int musters_prepare(std::uint32_t size) {
  return answers.table.start() && musters::platform::prepare_page_roster(size) ? 1 : 0;
}

void musters_limit_storage(std::uint32_t bytes) { musters::platform::limit_page_storage(bytes); }

// The exit status of the run.
int musters_run() {
  musters::platform::Env& env = musters::platform::system_env();
  // As main does: the memory for the way out of a failure set aside first,
  // so that memory running out during the run is reported too.
  if (!musters::set_aside_failure_memory()) {
    return musters::end_at_start(env, musters::STARTUP_OUT_OF_MEMORY);
  }
  musters::RunFindings findings;
  const int status = musters::run_musters(env, nullptr, &answers.table, &findings);
  answers.table.hand_last_rows();
  if (status == 0) answers.table.take_notes(findings);
  return status;
}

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

// The run's table and failures, as JSON (musters::page::describe_run).
std::uint32_t musters_description() {
  answers.description =
      musters::page::describe_run(answers.table, musters::platform::system_env().conventions());
  return word(answers.description.c_str());
}

std::uint32_t musters_description_size() { return word(answers.description.size()); }

// The glyph of every byte 0 to 255 in UTF-8, each ended by a byte 0.
std::uint32_t musters_glyphs() {
  answers.glyphs.clear();
  for (int byte = 0; byte < 256; ++byte) {
    answers.glyphs.append(
        musters::terminal_glyph(musters::GlyphSet::Cp437Utf8, static_cast<unsigned char>(byte)));
    answers.glyphs.push_back('\0');
  }
  return word(answers.glyphs.data());
}

std::uint32_t musters_glyphs_size() { return word(answers.glyphs.size()); }

}  // extern "C"
