#include "output/delimited_export.h"

#include <cstddef>
#include <utility>

#include "output/byte_scan.h"
#include "runtime/line_end.h"

namespace musters {
namespace {

// Inside a quoted item a double quote is written twice, the rule of CSV
// readers; written once it would end the item early for them.
void append_doubling_quotes(TextCursor& row, std::string_view text) {
  for (std::size_t quote = text.find('"'); quote != std::string_view::npos; quote = text.find('"')) {
    row << text.substr(0, quote + 1) << "\"";
    text.remove_prefix(quote + 1);
  }
  row << text;
}

void append_value(TextCursor& row, const std::array<char, NAME_LENGTH>& name) {
  const std::string_view text(name.data(), name.size());
  if (holds_byte(text, '"')) {
    append_doubling_quotes(row, text);
  } else {
    row << name;
  }
}
void append_value(TextCursor& row, std::int16_t number) { row << bare_number_text(number); }
template <std::size_t SIZE>
void append_value(TextCursor& row, const PackedText<SIZE>& text) {
  row << text;
}

// Texts stand in double quotes, numbers bare.
constexpr auto BARE_COLUMNS = []<std::size_t... COLUMN>(std::index_sequence<COLUMN...>) {
  return std::array<bool, sizeof...(COLUMN)>{is_bare_number<COLUMN>()...};
}
(std::make_index_sequence<EXPORT_COLUMNS.size()>{});

// The bytes before an item: the closing quote of the item before it, the
// comma, and its own opening quote. Literals, which are stored as immediate
// bytes.
template <std::size_t COLUMN>
constexpr const auto& item_lead() {
  constexpr bool CLOSES = COLUMN != 0 && !BARE_COLUMNS[COLUMN == 0 ? 0 : COLUMN - 1];
  constexpr bool OPENS = !BARE_COLUMNS[COLUMN];
  if constexpr (COLUMN == 0) {
    if constexpr (OPENS) return "\"";
    if constexpr (!OPENS) return "";
  } else if constexpr (CLOSES && OPENS) {
    return "\",\"";
  } else if constexpr (CLOSES) {
    return "\",";
  } else if constexpr (OPENS) {
    return ",\"";
  } else {
    return ",";
  }
}

constexpr const auto& row_tail() {
  if constexpr (BARE_COLUMNS.back()) return "";
  if constexpr (!BARE_COLUMNS.back()) return "\"";
}

// The items in the table's order, unrolled when compiling: the same code as
// the row written out by hand (through a lambda, half a per cent more of a
// run's instructions).
template <std::size_t... COLUMN>
void compose_items(TextCursor& row, const DecodedSoldier& s, std::index_sequence<COLUMN...>) {
  ((row << item_lead<COLUMN>(), append_value(row, column_value<COLUMN>(s))), ...);
}

}  // namespace

void DelimitedExport::write_export_header() {
  printer_.select_channel(channel_, EXPORT_HEADER_SITE);
  printer_.print_line(EXPORT_HEADER);
}

void DelimitedExport::write_export_row(const DecodedSoldier& s) {
  // The row is composed whole and handed over at once: the same bytes as
  // item by item. Only the name can hold a double quote: the other texts
  // are the armour table's and digits.
  TextCursor row{row_.data()};
  compose_items(row, s, std::make_index_sequence<EXPORT_COLUMNS.size()>{});
  row << row_tail() << LINE_END;
  // One print statement with its line end.
  const std::array<std::uint16_t, 1> end{static_cast<std::uint16_t>(row.at - row_.data())};
  printer_.print_lines(channel_, {row_.data(), end[0]}, end, {&EXPORT_ROW_SITE, 1});
}

}  // namespace musters
