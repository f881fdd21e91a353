#include "output/delimited_export.h"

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
  row << "\"";
  append_doubling_quotes(row, s.name_text());
  row << "\","                                //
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
      << s.strength_text << "\"" << LINE_END;
  // One print statement with its line end.
  const std::array<std::uint16_t, 1> end{static_cast<std::uint16_t>(row.at - row_.data())};
  printer_.print_lines(channel_, {row_.data(), end[0]}, end, {&EXPORT_ROW_SITE, 1});
}

}  // namespace musters
