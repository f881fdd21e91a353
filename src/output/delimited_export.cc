#include "output/delimited_export.h"

#include <array>
#include <string_view>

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

// The row into `row`, without its line end; gives its length. Composed
// whole and handed over at once: the same bytes as item by item. Only the
// name can hold a double quote: the other texts are the armour table's and
// digits.
constexpr std::size_t compose_row(const DecodedSoldier& s, char* row) {
  TextCursor out{row};
  out << "\"";
  append_doubling_quotes(out, s.name_text());
  out << "\","                                //
      << bare_number_text(s.rank) << ","      //
      << bare_number_text(s.missions) << ","  //
      << bare_number_text(s.kills) << ",\""   //
      << s.armour_text << "\",\""             //
      << s.time_units_text << "\",\""         //
      << s.stamina_text << "\",\""            //
      << s.health_text << "\",\""             //
      << s.bravery_text << "\",\""            //
      << s.reactions_text << "\",\""          //
      << s.firing_accuracy_text << "\",\""    //
      << s.throwing_accuracy_text << "\",\""  //
      << s.strength_text << "\"";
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
