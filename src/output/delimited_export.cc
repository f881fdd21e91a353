#include "output/delimited_export.h"

namespace musters {
namespace {

// Inside a quoted item a double quote is written twice, the rule of CSV
// readers; written once it would end the item early for them.
void append_doubling_quotes(LineText& row, std::string_view text) {
  for (std::size_t quote; (quote = text.find('"')) != std::string_view::npos;) {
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
  row_.start(EXPORT_ROW_SITE) << "\"";
  append_doubling_quotes(row_, s.name_text());
  row_ << "\","                                         //
       << bare_number_text(s.rank) << ","               //
       << bare_number_text(s.missions) << ","           //
       << bare_number_text(s.kills) << ",\""            //
       << s.armour_text << "\",\""                      //
       << s.time_units_text << "\",\""                  //
       << s.stamina_text << "\",\""                     //
       << s.health_text << "\",\""                      //
       << s.bravery_text << "\",\""                     //
       << s.reactions_text << "\",\""                   //
       << s.firing_accuracy_text << "\",\""             //
       << s.throwing_accuracy_text << "\",\""           //
       << s.strength_text << "\"";
  printer_.select_channel(channel_, EXPORT_ROW_SITE);
  printer_.print_line(row_.view());
}

}  // namespace musters
