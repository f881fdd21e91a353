/*
 * Collects the soldiers of a run into column arrays of fixed size, hands them to a receiver a
 * chunk at a time, and describes the run in JSON. After start() succeeds, soldier_listed() fills
 * one row per call and passes on each full chunk; hand_last_rows() has to follow the last soldier
 * to deliver the rest. The column layout is worked out at compile time from the export's columns,
 * and describe_run() writes it out with the texts, so that the numbers and indexes in the chunks
 * can be read.
 */
#include "page_table.h"

#include <algorithm>
#include <new>

#include "output/number_text.h"
#include "page_json.h"

namespace musters::page {
namespace {

// Numbers and texts are counted separately, so a slot is unique only within its form. Reordering
// the export's columns moves the slots with them, and a name column takes none.
constexpr std::array<TableColumn, EXPORT_COLUMNS.size()> TABLE_COLUMNS = [] {
  std::array<TableColumn, EXPORT_COLUMNS.size()> columns{};
  std::size_t numbers = 0;
  std::size_t texts = 0;
  for (std::size_t i = 0; i < EXPORT_COLUMNS.size(); ++i) {
    const ExportColumn& column = EXPORT_COLUMNS[i];
    columns[i].heading = column.heading;
    switch (column.form) {
      case ExportForm::Name:
        columns[i].form = CellForm::Name;
        break;
      case ExportForm::Text:
        columns[i].form = CellForm::Text;
        columns[i].slot = texts++;
        break;
      case ExportForm::Number:
      case ExportForm::Stat:
        columns[i].form = CellForm::Number;
        columns[i].slot = numbers++;
        columns[i].with_rank_text = column.number == &DecodedSoldier::rank;
        break;
    }
  }
  return columns;
}();

// NUMBER_SLOTS stands for no rank column found, which the assertion below turns into a compile
// error.
constexpr std::size_t RANK_SLOT = [] {
  for (const TableColumn& column : TABLE_COLUMNS) {
    if (column.with_rank_text) return column.slot;
  }
  return NUMBER_SLOTS;
}();
static_assert(RANK_SLOT < NUMBER_SLOTS);
// Every number and text column has a slot of its own; the rank text comes last.
static_assert([] {
  std::size_t numbers = 0;
  std::size_t texts = 0;
  for (const TableColumn& column : TABLE_COLUMNS) {
    if (column.form == CellForm::Number) ++numbers;
    if (column.form == CellForm::Text) ++texts;
  }
  // The text columns take the slots below RANK_TEXT_SLOT. The rank text is no column of its own,
  // so soldier_listed() fills its slot separately.
  return numbers == NUMBER_SLOTS && texts == RANK_TEXT_SLOT && RANK_TEXT_SLOT + 1 == TEXT_SLOTS;
}());

// The value of a number text: its sign position, then its digits.
std::int16_t number_of(const NumberText& text) {
  // Characters other than digits are passed over, so a blank sign position adds nothing: "-12"
  // builds 12 and is then negated. The text needs at least one character, since front() is read in
  // any case.
  int value = 0;
  for (const char c : text.view()) {
    if (c >= '0' && c <= '9') value = value * 10 + (c - '0');
  }
  return static_cast<std::int16_t>(text.view().front() == '-' ? -value : value);
}

// The number a column holds: a stat by its value.
std::int16_t number_in(const DecodedSoldier& soldier, const ExportColumn& column) {
  // For columns kept as numbers only: the form decides which member pointer is followed.
  return column.form == ExportForm::Stat ? number_of(soldier.*column.stat) : soldier.*column.number;
}

std::string_view class_name(FailureClass failure_class) {
  switch (failure_class) {
    case FailureClass::Numbered:
      return "Numbered";
    case FailureClass::Internal:
      return "Internal";
    case FailureClass::Startup:
      return "Startup";
    case FailureClass::LowLevel:
      return "LowLevel";
  }
  return "";
}

std::string hex4(std::uint16_t value) {
  static constexpr std::string_view DIGITS = "0123456789ABCDEF";
  std::string digits(4, '0');
  // Fills from the last digit to the first, taking the lowest four bits each time: 0x1F gives F,
  // 1, 0, 0 and so "001F".
  for (std::size_t i = 4; i-- > 0; value = static_cast<std::uint16_t>(value >> 4)) {
    digits[i] = DIGITS[value & 0xF];
  }
  return digits;
}

// The report's lines as the program wrote them, without their line ends.
void add_report_lines(Json& json, const Failure& failure) {
  const Report report = compose_report(failure.number, failure.site);
  std::string_view rest = report.view();
  json.raw("[");
  while (!rest.empty()) {
    // Without a further line end, end is npos: substr() then takes all that is left, and the
    // prefix removed below is the whole rest, which ends the loop. Empty lines are dropped.
    const std::size_t end = rest.find("\r\n");
    const std::string_view line = rest.substr(0, end);
    if (!line.empty()) json.item().text(line);
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 2);
  }
  json.raw("]");
}

void add_failure(Json& json, const Failure& failure, const platform::SystemConventions& conventions) {
  json.item().raw("{");
  // The low byte only, while "value" keeps the whole number: 259 is written as number 3 and value
  // 259.
  json.key("number").number(failure.number & 0xFF);
  json.key("value").number(failure.number);
  json.key("class").text(class_name(musters::failure_class(failure.number)));
  json.key("location").text(hex4(failure.site.base) + ":" + hex4(failure.site.offset));
  json.key("message").text(failure_message(failure.number));
  // What failed in plain words, the line the program writes on standard error.
  json.key("reason").text(compose_reason_line(failure, conventions).sentence());
  // The next step, where it is clear: the line after it, without its start.
  json.key("hint").text(failure.hint.view());
  json.key("report");
  add_report_lines(json, failure);
  json.raw("}");
}

void add_columns(Json& json) {
  json.raw("[");
  for (const TableColumn& column : TABLE_COLUMNS) {
    json.item().raw("{");
    json.key("heading").text(column.heading);
    switch (column.form) {
      case CellForm::Name:
        json.key("form").text("name");
        break;
      case CellForm::Number:
        json.key("form").text("number").key("slot").number(column.slot);
        // Tells the reader which text slot to show beside this number.
        if (column.with_rank_text) json.key("withText").number(RANK_TEXT_SLOT);
        break;
      case CellForm::Text:
        json.key("form").text("text").key("slot").number(column.slot);
        break;
    }
    json.raw("}");
  }
  json.raw("]");
}

}  // namespace

const std::array<TableColumn, EXPORT_COLUMNS.size()>& table_columns() { return TABLE_COLUMNS; }

std::size_t rank_slot() { return RANK_SLOT; }

void SoldierTable::take_notes(const RunFindings& findings) {
  try {
    // A copy, so that the caller's findings keep their own roster name.
    RunFindings shown = findings;
    shown.roster_name = "the file";
    notes_ = compose_notes(shown);
  } catch (const std::bad_alloc&) {
    notes_.clear();
  }
}

bool SoldierTable::start() {
  names_ = {};
  numbers_ = {};
  text_indexes_ = {};
  texts_.clear();
  failures_.clear();
  notes_.clear();
  held_ = 0;
  rows_ = 0;
  living_ = 0;
  try {
    // Sized in full at once, because soldier_listed() writes by index and does not grow the
    // arrays. They keep this size between chunks; held_ alone tells how many rows are filled.
    names_.resize(CHUNK_ROWS * NAME_LENGTH);
    numbers_.resize(CHUNK_ROWS * NUMBER_SLOTS);
    text_indexes_.resize(CHUNK_ROWS * TEXT_SLOTS);
  } catch (const std::bad_alloc&) {
    names_ = {};
    numbers_ = {};
    text_indexes_ = {};
    return false;
  }
  return true;
}

void SoldierTable::soldier_listed(const DecodedSoldier& soldier) {
  std::copy(soldier.name.begin(), soldier.name.end(),
            names_.begin() + static_cast<std::ptrdiff_t>(held_ * NAME_LENGTH));
  for (std::size_t i = 0; i < TABLE_COLUMNS.size(); ++i) {
    const TableColumn& column = TABLE_COLUMNS[i];
    if (column.form == CellForm::Number) {
      // While a chunk fills, each slot has CHUNK_ROWS cells whatever the number of rows: row 5 of
      // slot 2 is at 2 * 16384 + 5 = 32773.
      numbers_[column.slot * CHUNK_ROWS + held_] = number_in(soldier, EXPORT_COLUMNS[i]);
    } else if (column.form == CellForm::Text) {
      text_indexes_[column.slot * CHUNK_ROWS + held_] =
          text_index((soldier.*EXPORT_COLUMNS[i].text).view());
    }
  }
  text_indexes_[RANK_TEXT_SLOT * CHUNK_ROWS + held_] = text_index(soldier.rank_text.view());
  ++rows_;
  if (soldier.rank != DEAD_RANK) ++living_;
  // A full chunk needs no packing, since its columns already lie exactly held_ cells apart.
  if (++held_ == CHUNK_ROWS) hand_rows();
}

void SoldierTable::hand_last_rows() {
  // Nothing is left when the run had no soldiers or ended on a full chunk, so the receiver is not
  // called with an empty chunk.
  if (held_ == 0) return;
  // Each slot's column moved down to follow the one before.
  for (std::size_t slot = 1; slot < NUMBER_SLOTS; ++slot) {
    // With 3 rows held, slot 1 moves from 16384 to 3 and slot 2 from 32768 to 6. Going upwards
    // matters: a column lands below its old place and never on one still to be moved. Slot 0 is in
    // place already, and the names lie row by row without gaps.
    const auto from = numbers_.begin() + static_cast<std::ptrdiff_t>(slot * CHUNK_ROWS);
    std::copy(from, from + static_cast<std::ptrdiff_t>(held_),
              numbers_.begin() + static_cast<std::ptrdiff_t>(slot * held_));
  }
  for (std::size_t slot = 1; slot < TEXT_SLOTS; ++slot) {
    const auto from = text_indexes_.begin() + static_cast<std::ptrdiff_t>(slot * CHUNK_ROWS);
    std::copy(from, from + static_cast<std::ptrdiff_t>(held_),
              text_indexes_.begin() + static_cast<std::ptrdiff_t>(slot * held_));
  }
  hand_rows();
}

void SoldierTable::hand_rows() {
  // The columns have to be held_ cells apart by now, as RowChunk promises. The spans point into
  // this table's own arrays, which the next soldiers overwrite, so the receiver has to take what
  // it needs before it returns.
  receiver_.take_rows(RowChunk{held_,
                               {names_.data(), held_ * NAME_LENGTH},
                               {numbers_.data(), held_ * NUMBER_SLOTS},
                               {text_indexes_.data(), held_ * TEXT_SLOTS}});
  held_ = 0;
}

// The table texts are few (those of the rank and armour tables).
std::uint8_t SoldierTable::text_index(std::string_view text) {
  std::size_t index = 0;
  while (index < texts_.size() && texts_[index] != text) ++index;
  // Texts are only added at the end during a run, so indexes in chunks already handed over stay
  // right. An index has to fit in eight bits, which allows 256 different texts.
  if (index == texts_.size()) texts_.emplace_back(text);
  return static_cast<std::uint8_t>(index);
}

std::string describe_run(const SoldierTable& table, const platform::SystemConventions& conventions) {
  std::string description;
  Json json(description);
  json.raw("{");
  json.key("columns");
  add_columns(json);
  json.key("texts").raw("[");
  // In the order of texts_, so that a text's place in this list is the index the chunks carry. The
  // list is complete only once the last soldier has been listed.
  for (const std::string& text : table.texts()) json.item().text(text);
  json.raw("]");
  json.key("rankSlot").number(rank_slot());
  json.key("deadRank").number(int{DEAD_RANK});
  // Counted as soldiers are listed, not as chunks are handed over, so rows still held are
  // included.
  json.key("rows").number(table.rows());
  json.key("living").number(table.living());
  json.key("nameLength").number(NAME_LENGTH);
  json.key("numberSlots").number(NUMBER_SLOTS);
  json.key("textSlots").number(TEXT_SLOTS);
  json.key("failures").raw("[");
  for (const Failure& failure : table.failures()) add_failure(json, failure, conventions);
  json.raw("]");
  // What the run found of its roster, as the program's notes say it.
  json.key("notes").raw("[");
  for (const std::string& note : table.notes()) json.item().text(note);
  json.raw("]}");
  return description;
}

}  // namespace musters::page
