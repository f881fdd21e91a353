// What the page's worker calls: one run of the converter on the roster it
// was given, then the files of that run, the table of its soldiers (kept as
// the run lists them), its failures and the glyphs to show bytes with.
#include <emscripten.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "output/export_schema.h"
#include "output/number_text.h"
#include "output/terminal_glyphs.h"
#include "platform/platform.h"
#include "platform/platform_web.h"
#include "roster/roster_converter.h"
#include "roster/soldier_decoding.h"
#include "roster/soldier_record.h"
#include "runtime/failure.h"
#include "runtime/process_end.h"

// Hands the page a full chunk of the table's rows: their count, then the
// address and size of the names' bytes, of the numbers and of the text
// indexes, valid during the call only.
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

// The value of a number text: its sign position, then its digits.
std::int16_t number_of(const musters::NumberText& text) {
  int value = 0;
  for (const char c : text.view()) {
    if (c >= '0' && c <= '9') value = value * 10 + (c - '0');
  }
  return static_cast<std::int16_t>(text.view().front() == '-' ? -value : value);
}

// The soldiers of a run, dead and living, in the order listed, kept as the
// run lists them: for each the 26 name bytes, its numbers (those of the
// export, and the stat texts as their values) and the index of each table
// text (the armour, and the rank text last). Three arrays, never an object
// per soldier or per value, handed to the page a chunk of rows at a time as
// they fill: the engine holds only the chunk being filled, and the table
// lives once, in the page (a million soldiers' rows held here until the run
// ended were 53 MB, copied out while still held).
class SoldierTable final : public musters::RunObserver {
 public:
  static constexpr std::size_t NUMBERS = [] {
    std::size_t count = 0;
    for (const musters::ExportColumn& column : musters::EXPORT_COLUMNS) {
      count += column.form == musters::ExportForm::Number || column.form == musters::ExportForm::Stat;
    }
    return count;
  }();
  // Where the rank code is kept: it tells the dead from the living.
  static constexpr std::size_t RANK_SLOT = [] {
    std::size_t slot = 0;
    for (const musters::ExportColumn& column : musters::EXPORT_COLUMNS) {
      if (column.number == &musters::DecodedSoldier::rank) return slot;
      slot += column.form == musters::ExportForm::Number || column.form == musters::ExportForm::Stat;
    }
    return slot;
  }();
  static constexpr std::size_t TEXTS = [] {
    std::size_t count = 1;  // the rank text
    for (const musters::ExportColumn& column : musters::EXPORT_COLUMNS) {
      count += column.form == musters::ExportForm::Text;
    }
    return count;
  }();

  static constexpr std::size_t CHUNK_ROWS = 16384;

  // Room for a chunk of rows, so that nothing moves while the run fills it.
  bool reserve() {
    clear();
    try {
      names_.reserve(CHUNK_ROWS * musters::NAME_LENGTH);
      numbers_.reserve(CHUNK_ROWS * NUMBERS);
      text_indexes_.reserve(CHUNK_ROWS * TEXTS);
    } catch (const std::bad_alloc&) {
      clear();
      return false;
    }
    return true;
  }

  void soldier_listed(const musters::DecodedSoldier& soldier) override {
    for (const musters::ExportColumn& column : musters::EXPORT_COLUMNS) {
      switch (column.form) {
        case musters::ExportForm::Name:
          names_.insert(names_.end(), soldier.name.begin(), soldier.name.end());
          break;
        case musters::ExportForm::Number:
          numbers_.push_back(soldier.*column.number);
          break;
        case musters::ExportForm::Stat:
          numbers_.push_back(number_of(soldier.*column.stat));
          break;
        case musters::ExportForm::Text:
          add(soldier.*column.text);
          break;
      }
    }
    add(soldier.rank_text);
    ++rows_;
    if (soldier.rank != musters::DEAD_RANK) ++living_;
    if (++held_ == CHUNK_ROWS) hand_rows();
  }

  void failure_reported(const musters::Failure& failure) override { failures_.push_back(failure); }

  std::size_t rows() const { return rows_; }
  std::size_t living() const { return living_; }
  // The rows not yet handed to the page, the last of the run.
  std::size_t held() const { return held_; }
  const std::vector<char>& names() const { return names_; }
  const std::vector<std::int16_t>& numbers() const { return numbers_; }
  const std::vector<std::uint8_t>& text_indexes() const { return text_indexes_; }
  const std::vector<std::string>& texts() const { return texts_; }
  const std::vector<musters::Failure>& failures() const { return failures_; }

 private:
  void clear() {
    names_ = {};
    numbers_ = {};
    text_indexes_ = {};
    texts_.clear();
    failures_.clear();
    rows_ = 0;
    living_ = 0;
    held_ = 0;
  }

  void hand_rows() {
    hand_rows_to_page(static_cast<double>(held_), names_.data(), static_cast<double>(names_.size()),
                      numbers_.data(), static_cast<double>(numbers_.size()), text_indexes_.data(),
                      static_cast<double>(text_indexes_.size()));
    names_.clear();
    numbers_.clear();
    text_indexes_.clear();
    held_ = 0;
  }

  // The table texts are few (those of the rank and armour tables).
  void add(const musters::TableText& text) {
    std::size_t index = 0;
    while (index < texts_.size() && texts_[index] != text.view()) ++index;
    if (index == texts_.size()) texts_.emplace_back(text.view());
    text_indexes_.push_back(static_cast<std::uint8_t>(index));
  }

  std::vector<char> names_;
  std::vector<std::int16_t> numbers_;
  std::vector<std::uint8_t> text_indexes_;
  std::vector<std::string> texts_;
  std::vector<musters::Failure> failures_;
  std::size_t rows_ = 0;
  std::size_t living_ = 0;
  std::size_t held_ = 0;
};

// What the worker reads after a call: it lives until the next call, so it
// cannot belong to the call.
struct Answers {
  SoldierTable table;
  std::vector<std::uint32_t> pieces;
  std::string description;
  std::string glyphs;
};
Answers answers;  // NOLINT(cppcoreguidelines-avoid-non-const-global-variables)

// JSON, for the description the worker parses.
class Json {
 public:
  explicit Json(std::string& out) : out_(out) {}

  Json& text(std::string_view text) {
    static constexpr std::string_view HEX = "0123456789abcdef";
    out_ += '"';
    for (const char c : text) {
      const auto byte = static_cast<unsigned char>(c);
      if (c == '"' || c == '\\') {
        out_ += '\\';
        out_ += c;
      } else if (byte < 0x20) {
        out_ += "\\u00";
        out_ += HEX[byte >> 4];
        out_ += HEX[byte & 0xF];
      } else {
        out_ += c;
      }
    }
    out_ += '"';
    return *this;
  }
  template <typename Integer>
  Json& number(Integer value) {
    out_ += std::to_string(value);
    return *this;
  }
  Json& raw(std::string_view piece) {
    out_ += piece;
    return *this;
  }
  Json& key(std::string_view name) {
    if (!out_.empty() && out_.back() != '{' && out_.back() != '[') out_ += ',';
    return text(name).raw(":");
  }
  Json& item() {
    if (!out_.empty() && out_.back() != '{' && out_.back() != '[') out_ += ',';
    return *this;
  }

 private:
  std::string& out_;
};

std::string_view class_name(musters::FailureClass failure_class) {
  switch (failure_class) {
    case musters::FailureClass::Numbered:
      return "Numbered";
    case musters::FailureClass::Internal:
      return "Internal";
    case musters::FailureClass::Startup:
      return "Startup";
    case musters::FailureClass::LowLevel:
      return "LowLevel";
  }
  return "";
}

std::string hex4(std::uint16_t value) {
  static constexpr std::string_view DIGITS = "0123456789ABCDEF";
  std::string digits(4, '0');
  for (std::size_t i = 4; i-- > 0; value = static_cast<std::uint16_t>(value >> 4)) {
    digits[i] = DIGITS[value & 0xF];
  }
  return digits;
}

// The report's lines as the program wrote them, without their line ends.
void add_report_lines(Json& json, const musters::Failure& failure) {
  const musters::Report report = musters::compose_report(failure.number, failure.site);
  std::string_view rest = report.view();
  json.raw("[");
  while (!rest.empty()) {
    const std::size_t end = rest.find("\r\n");
    const std::string_view line = rest.substr(0, end);
    if (!line.empty()) json.item().text(line);
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 2);
  }
  json.raw("]");
}

void add_failure(Json& json, const musters::Failure& failure) {
  json.item().raw("{");
  json.key("number").number(failure.number & 0xFF);
  json.key("value").number(failure.number);
  json.key("class").text(class_name(musters::failure_class(failure.number)));
  json.key("location").text(hex4(failure.site.base) + ":" + hex4(failure.site.offset));
  json.key("message").text(musters::failure_message(failure.number));
  // What failed in plain words, the line the program writes on standard error.
  json.key("reason").text(
      musters::compose_reason_line(failure, musters::platform::system_env().conventions())
          .sentence());
  json.key("report");
  add_report_lines(json, failure);
  json.raw("}");
}

// Which column of the table each export column reads, and how.
void add_columns(Json& json) {
  std::size_t number = 0;
  std::size_t text = 0;
  json.raw("[");
  for (const musters::ExportColumn& column : musters::EXPORT_COLUMNS) {
    json.item().raw("{");
    json.key("heading").text(column.heading);
    switch (column.form) {
      case musters::ExportForm::Name:
        json.key("form").text("name");
        break;
      case musters::ExportForm::Text:
        json.key("form").text("text").key("slot").number(text++);
        break;
      case musters::ExportForm::Number:
      case musters::ExportForm::Stat:
        json.key("form").text("number").key("slot").number(number++);
        // The rank code is shown with its text, as the report shows it.
        if (column.number == &musters::DecodedSoldier::rank) {
          json.key("withText").number(SoldierTable::TEXTS - 1);
        }
        break;
    }
    json.raw("}");
  }
  json.raw("]");
}

}  // namespace

extern "C" {

// How many rows of the table a roster of `size` bytes gives at most: every
// record listed has a row, a last, partial one too.
std::uint32_t musters_rows_at_most(std::uint32_t size) {
  return word((std::size_t{size} + musters::SOLDIER_RECORD_SIZE - 1) / musters::SOLDIER_RECORD_SIZE);
}

// Where the worker puts the roster's bytes; 0 when memory is short.
std::uint32_t musters_roster_area(std::uint32_t size) {
  if (!answers.table.reserve()) return 0;
  return word(musters::platform::prepare_page_roster(size));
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
  return musters::run_musters(env, nullptr, &answers.table);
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

// The run's table and failures, as JSON: the columns of the export in
// their order and where each is kept, the table texts, the counts, the
// rows not yet handed to the page (their count, and the addresses and sizes
// of their three arrays), and each failure reported.
std::uint32_t musters_description() {
  const SoldierTable& table = answers.table;
  answers.description.clear();
  Json json(answers.description);
  json.raw("{");
  json.key("columns");
  add_columns(json);
  json.key("texts").raw("[");
  for (const std::string& text : table.texts()) json.item().text(text);
  json.raw("]");
  json.key("rankSlot").number(SoldierTable::RANK_SLOT);
  json.key("deadRank").number(int{musters::DEAD_RANK});
  json.key("rows").number(table.rows());
  json.key("living").number(table.living());
  json.key("nameLength").number(musters::NAME_LENGTH);
  json.key("numbersPerRow").number(SoldierTable::NUMBERS);
  json.key("textsPerRow").number(SoldierTable::TEXTS);
  json.key("held").number(table.held());
  json.key("names").raw("[").number(word(table.names().data()));
  json.raw(",").number(table.names().size()).raw("]");
  json.key("numbers").raw("[").number(word(table.numbers().data()));
  json.raw(",").number(table.numbers().size()).raw("]");
  json.key("textIndexes").raw("[").number(word(table.text_indexes().data()));
  json.raw(",").number(table.text_indexes().size()).raw("]");
  json.key("failures").raw("[");
  for (const musters::Failure& failure : table.failures()) add_failure(json, failure);
  json.raw("]}");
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
