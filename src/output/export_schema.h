// The rows of soldier.cdf: its columns in their order, each a heading and
// the value of the soldier it holds, and the row they make. The export
// writes its header and rows from here, and the web page takes the columns
// of its table from the same table.
#ifndef MUSTERS_OUTPUT_EXPORT_SCHEMA_H_
#define MUSTERS_OUTPUT_EXPORT_SCHEMA_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>

#include "output/number_text.h"
#include "output/packed_text.h"
#include "output/print.h"
#include "roster/soldier_decoding.h"

namespace musters {

// How an item is written: the name and the texts in double quotes, the
// numbers bare. A stat is a text of the decoding that holds a number.
enum class ExportForm : std::uint8_t { Name, Number, Text, Stat };

// A column: its heading and the soldier's value, whose type gives its form.
struct ExportColumn {
  consteval ExportColumn(std::string_view title, std::array<char, NAME_LENGTH> DecodedSoldier::*value)
      : heading(title), form(ExportForm::Name), name(value) {}
  consteval ExportColumn(std::string_view title, std::int16_t DecodedSoldier::*value)
      : heading(title), form(ExportForm::Number), number(value) {}
  consteval ExportColumn(std::string_view title, TableText DecodedSoldier::*value)
      : heading(title), form(ExportForm::Text), text(value) {}
  consteval ExportColumn(std::string_view title, NumberText DecodedSoldier::*value)
      : heading(title), form(ExportForm::Stat), stat(value) {}

  std::string_view heading;
  ExportForm form;
  // The one of these that its form names.
  std::array<char, NAME_LENGTH> DecodedSoldier::*name = nullptr;
  std::int16_t DecodedSoldier::*number = nullptr;
  TableText DecodedSoldier::*text = nullptr;
  NumberText DecodedSoldier::*stat = nullptr;
};

// The stats in the report's order, not that of the record's bytes.
inline constexpr std::array EXPORT_COLUMNS{
    ExportColumn{"Name", &DecodedSoldier::name},
    ExportColumn{"Rank", &DecodedSoldier::rank},
    ExportColumn{"Missions", &DecodedSoldier::missions},
    ExportColumn{"Kills", &DecodedSoldier::kills},
    ExportColumn{"Armour", &DecodedSoldier::armour_text},
    ExportColumn{"TimeUnits", &DecodedSoldier::time_units_text},
    ExportColumn{"Stamina", &DecodedSoldier::stamina_text},
    ExportColumn{"Health", &DecodedSoldier::health_text},
    ExportColumn{"Bravery", &DecodedSoldier::bravery_text},
    ExportColumn{"Reactions", &DecodedSoldier::reactions_text},
    ExportColumn{"Firing Accuracy", &DecodedSoldier::firing_accuracy_text},
    ExportColumn{"Throwing Accuracy", &DecodedSoldier::throwing_accuracy_text},
    ExportColumn{"Strength", &DecodedSoldier::strength_text},
};

namespace detail {

constexpr bool quoted(std::size_t column) {
  return column < EXPORT_COLUMNS.size() && EXPORT_COLUMNS[column].form != ExportForm::Number;
}

// The bytes before the value of column COLUMN: the closing quote of the
// item before it, the comma and its own opening quote; past the last
// column, the row's last closing quote. Literals, which a copy stores as
// immediate bytes (doc/benchmarks.md, "The export's separators as
// literals": 3% of a run's instructions).
template <std::size_t COLUMN>
constexpr std::string_view item_lead() {
  using namespace std::string_view_literals;
  constexpr bool CLOSES = COLUMN > 0 && quoted(COLUMN - 1);
  constexpr bool OPENS = quoted(COLUMN);
  if constexpr (COLUMN == 0) {
    return OPENS ? "\""sv : ""sv;
  } else if constexpr (COLUMN == EXPORT_COLUMNS.size()) {
    return CLOSES ? "\""sv : ""sv;
  } else if constexpr (CLOSES) {
    return OPENS ? "\",\""sv : "\","sv;
  } else {
    return OPENS ? ",\""sv : ","sv;
  }
}

// Inside a quoted item a double quote is written twice, the rule of CSV
// readers; written once it would end the item early for them. Only the
// name can hold one: the other texts are the armour table's and digits.
constexpr void append_doubling_quotes(TextCursor& row, std::string_view text) {
  for (std::size_t quote = text.find('"'); quote != std::string_view::npos; quote = text.find('"')) {
    row << text.substr(0, quote + 1) << "\"";
    text.remove_prefix(quote + 1);
  }
  row << text;
}

template <std::size_t COLUMN>
constexpr void append_item(TextCursor& row, const DecodedSoldier& s) {
  constexpr ExportColumn C = EXPORT_COLUMNS[COLUMN];
  row << item_lead<COLUMN>();
  if constexpr (C.form == ExportForm::Name) {
    append_doubling_quotes(row, {(s.*C.name).data(), NAME_LENGTH});
  } else if constexpr (C.form == ExportForm::Number) {
    row << bare_number_text(s.*C.number);
  } else if constexpr (C.form == ExportForm::Text) {
    row << s.*C.text;
  } else {
    row << s.*C.stat;
  }
}

template <std::size_t... COLUMN>
constexpr void append_items(TextCursor& row, const DecodedSoldier& s,
                            std::index_sequence<COLUMN...>) {
  (append_item<COLUMN>(row, s), ...);
}

}  // namespace detail

// The row of a soldier into `row`, without its line end; gives its length.
// Its items in the columns' order, separated by commas, written out one
// after the other when compiling.
constexpr std::size_t compose_export_row(const DecodedSoldier& s, char* row) {
  TextCursor out{row};
  detail::append_items(out, s, std::make_index_sequence<EXPORT_COLUMNS.size()>{});
  out << detail::item_lead<EXPORT_COLUMNS.size()>();
  return static_cast<std::size_t>(out.at - row);
}

namespace detail {

inline constexpr std::string_view HEADING_SEPARATOR = ", ";

consteval std::size_t export_header_length() {
  std::size_t length = HEADING_SEPARATOR.size() * (EXPORT_COLUMNS.size() - 1);
  for (const ExportColumn& column : EXPORT_COLUMNS) length += column.heading.size();
  return length;
}

inline constexpr auto EXPORT_HEADER_BYTES = [] {
  std::array<char, export_header_length()> bytes{};
  std::size_t at = 0;
  for (const ExportColumn& column : EXPORT_COLUMNS) {
    if (at != 0) {
      for (const char c : HEADING_SEPARATOR) bytes[at++] = c;
    }
    for (const char c : column.heading) bytes[at++] = c;
  }
  return bytes;
}();

}  // namespace detail

// The headings joined by a comma and a blank, unquoted.
inline constexpr std::string_view EXPORT_HEADER{detail::EXPORT_HEADER_BYTES.data(),
                                                detail::EXPORT_HEADER_BYTES.size()};

}  // namespace musters

#endif  // MUSTERS_OUTPUT_EXPORT_SCHEMA_H_
