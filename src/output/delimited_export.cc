#include "output/delimited_export.h"

#include <array>
#include <cstddef>
#include <string_view>
#include <utility>

namespace musters {
namespace {

// Inside a quoted item a double quote is written twice, the rule of CSV
// readers; written once it would end the item early for them.
constexpr void append_doubling_quotes(TextCursor& row, std::string_view text) {
  for (std::size_t quote = text.find('"'); quote != std::string_view::npos; quote = text.find('"')) {
    row << text.substr(0, quote + 1) << "\"";
    text.remove_prefix(quote + 1);
  }
  row << text;
}

// Only the name can hold a double quote: the other texts are the armour
// table's and digits.
constexpr void append_value(TextCursor& row, const std::array<char, NAME_LENGTH>& name) {
  append_doubling_quotes(row, {name.data(), name.size()});
}
constexpr void append_value(TextCursor& row, std::int16_t number) { row << bare_number_text(number); }
template <std::size_t SIZE>
constexpr void append_value(TextCursor& row, const PackedText<SIZE>& text) {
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
constexpr void compose_items(TextCursor& row, const DecodedSoldier& s,
                             std::index_sequence<COLUMN...>) {
  ((row << item_lead<COLUMN>(), append_value(row, column_value<COLUMN>(s))), ...);
}

// The row into `row`, without its line end; gives its length. Composed
// whole and handed over at once: the same bytes as item by item.
constexpr std::size_t compose_row(const DecodedSoldier& s, char* row) {
  TextCursor out{row};
  compose_items(out, s, std::make_index_sequence<EXPORT_COLUMNS.size()>{});
  out << row_tail();
  return static_cast<std::size_t>(out.at - row);
}

// Composed when compiling (a row longer than this scratch stops the build),
// so that the storage follows every change of the items.
constexpr std::size_t LONGEST_ROW = [] {
  std::array<char, 512> row{};
  return compose_row(widest_soldier(), row.data());
}();
static_assert(LONGEST_ROW <= MAX_TEXT_LENGTH, "a row is one print statement");

}  // namespace

void DelimitedExport::write_export_header() {
  printer_.select_channel(channel_, EXPORT_HEADER_SITE);
  printer_.print_line(EXPORT_HEADER);
}

void DelimitedExport::write_export_row(const DecodedSoldier& s) {
  std::array<char, LONGEST_ROW + TEXT_CURSOR_OVERRUN> row;
  const std::size_t length = compose_row(s, row.data());
  // One print statement with its line end.
  printer_.select_channel(channel_, EXPORT_ROW_SITE);
  printer_.print_line({row.data(), length});
}

}  // namespace musters
