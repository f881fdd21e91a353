// What the page's worker calls: one run of the converter on the roster it
// was given, then the files of that run, the table of its soldiers and the
// description of the run (page_table.h), its summary (page_summary.h), and
// the glyphs to show bytes with; or, for a comparison, an earlier roster
// listed and compared with the later one's rows (page_compare.h).
#include <emscripten.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <new>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "output/terminal_glyphs.h"
#include "page_compare.h"
#include "page_summary.h"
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

// Hands the page a piece of the comparison's file, valid during the call only.
EM_JS(void, hand_comparison_text_to_page, (const char* text, double size),
      { Module["onComparisonText"](text, size); });

namespace {

using musters::platform::Piece;

// Addresses and sizes as the worker reads them: 32-bit words.
std::uint32_t word(std::size_t value) { return static_cast<std::uint32_t>(value); }
std::uint32_t word(const void* pointer) {
  // The worker finds the bytes by their address as a number.
  // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast)
  return word(reinterpret_cast<std::uintptr_t>(pointer));
}

// The rows go to the page, and are counted for the summary on the way.
class RowsToPage final : public musters::page::RowReceiver {
 public:
  explicit RowsToPage(musters::page::RosterSummary& summary) : summary_(summary) {}

  void take_rows(const musters::page::RowChunk& chunk) override {
    summary_.take_rows(chunk);
    hand_rows_to_page(static_cast<double>(chunk.rows), chunk.names.data(),
                      static_cast<double>(chunk.names.size()), chunk.numbers.data(),
                      static_cast<double>(chunk.numbers.size()), chunk.text_indexes.data(),
                      static_cast<double>(chunk.text_indexes.size()));
  }

 private:
  musters::page::RosterSummary& summary_;
};

class ComparisonToPage final : public musters::page::TextReceiver {
 public:
  void take_text(std::string_view text) override {
    hand_comparison_text_to_page(text.data(), static_cast<double>(text.size()));
  }
};

// The later roster's rows, as the page's table holds them, copied in for a
// comparison.
struct LaterRows {
  std::size_t rows = 0;
  std::vector<char> names;
  std::vector<std::int16_t> numbers;  // a column of `rows` per slot
  std::vector<std::uint8_t> text_indexes;
  std::vector<char> texts;  // each ended by a byte 0
  std::vector<std::string> split_texts;

  musters::page::RosterRows view() {
    split_texts.clear();
    const std::string_view all(texts.data(), texts.size());
    for (std::size_t at = 0; at < all.size();) {
      const std::size_t end = std::min(all.find('\0', at), all.size());
      split_texts.emplace_back(all.substr(at, end - at));
      at = end + 1;
    }
    musters::page::RosterRows view{rows, names, {}, {}, split_texts};
    for (std::size_t slot = 0; slot < musters::page::NUMBER_SLOTS; ++slot) {
      view.numbers.at(slot) = std::span<const std::int16_t>(numbers).subspan(slot * rows, rows);
    }
    for (std::size_t slot = 0; slot < musters::page::TEXT_SLOTS; ++slot) {
      view.text_indexes.at(slot) =
          std::span<const std::uint8_t>(text_indexes).subspan(slot * rows, rows);
    }
    return view;
  }
};

// What the worker reads after a call: it lives until the next call, so it
// cannot belong to the call.
struct Answers {
  musters::page::RosterSummary summary;
  RowsToPage rows{summary};
  musters::page::SoldierTable table{rows};
  std::string summary_description;
  // A comparison: the earlier roster's rows, the later one's, and what
  // they give.
  musters::page::KeptRows kept;
  musters::page::SoldierTable earlier{kept};
  LaterRows later;
  musters::page::Comparison comparison;
  musters::page::ComparedTable compared;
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
  return answers.table.start() && answers.summary.start() &&
                 musters::platform::prepare_page_roster(size)
             ? 1
             : 0;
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

// The run's summary, as JSON (musters::page::describe_summary).
std::uint32_t musters_summary() {
  answers.summary_description = musters::page::describe_summary(answers.summary);
  return word(answers.summary_description.c_str());
}

std::uint32_t musters_summary_size() { return word(answers.summary_description.size()); }

// Lists the roster given, an earlier one to compare, without a run: 1, or 0
// after a failure, which musters_description then gives.
int musters_list_roster() {
  if (!answers.earlier.start()) return 0;
  const bool listed = musters::page::list_roster(musters::platform::system_env(), answers.earlier);
  answers.earlier.hand_last_rows();
  if (!listed) {
    answers.description =
        musters::page::describe_run(answers.earlier, musters::platform::system_env().conventions());
  }
  return listed ? 1 : 0;
}

// Room for the later roster's rows, `rows` of them, and its texts: the
// addresses of the names, the numbers (a column per slot), the text
// indexes and the texts (each ended by a byte 0); 0 when memory is short.
std::uint32_t musters_later_area(std::uint32_t rows, std::uint32_t texts_size) {
  LaterRows& later = answers.later;
  try {
    later.rows = rows;
    later.names.resize(std::size_t{rows} * musters::NAME_LENGTH);
    later.numbers.resize(std::size_t{rows} * musters::page::NUMBER_SLOTS);
    later.text_indexes.resize(std::size_t{rows} * musters::page::TEXT_SLOTS);
    later.texts.resize(texts_size);
  } catch (const std::bad_alloc&) {
    return 0;
  }
  answers.pieces = {word(later.names.data()), word(later.numbers.data()),
                    word(later.text_indexes.data()), word(later.texts.data())};
  return word(answers.pieces.data());
}

// Compares the earlier roster listed with the later one's rows: the
// address of the description's address and size, then those of the table's
// names, numbers (32-bit, a column per slot) and text indexes; 0 when
// memory is short.
std::uint32_t musters_compare() {
  try {
    const musters::page::RosterRows earlier = answers.kept.rows(answers.earlier.texts());
    const musters::page::RosterRows later = answers.later.view();
    answers.comparison = musters::page::compare_rosters(earlier, later);
    answers.compared = musters::page::compared_table(answers.comparison, earlier, later);
    answers.description = musters::page::describe_comparison(answers.comparison, answers.compared);
  } catch (const std::bad_alloc&) {
    return 0;
  }
  const musters::page::ComparedTable& table = answers.compared;
  answers.pieces = {
      word(answers.description.c_str()), word(answers.description.size()),
      word(table.names.data()),          word(table.names.size()),
      word(table.numbers.data()),        word(table.numbers.size() * sizeof(std::int32_t)),
      word(table.text_indexes.data()),   word(table.text_indexes.size())};
  return word(answers.pieces.data());
}

// The comparison as a comma-delimited file, handed to Module.onComparisonText
// a piece at a time; false when memory is short.
int musters_write_comparison() {
  ComparisonToPage page;
  try {
    const musters::page::RosterRows earlier = answers.kept.rows(answers.earlier.texts());
    const musters::page::RosterRows later = answers.later.view();
    musters::page::write_comparison(answers.comparison, earlier, later, page);
  } catch (const std::bad_alloc&) {
    return 0;
  }
  return 1;
}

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
