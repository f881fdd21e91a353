#include "output/delimited_export.h"

namespace musters {

void DelimitedExport::write_export_header() {
  printer_.select_channel(channel_, EXPORT_HEADER_SITE);
  printer_.print_line(EXPORT_HEADER);
}

void DelimitedExport::write_export_row(const DecodedSoldier& s) {
  // The row is composed whole and handed over at once: the same bytes as
  // item by item.
  row_.start(EXPORT_ROW_SITE) << "\"" << s.name_text() << "\","  //
                              << bare_number_text(s.rank) << ","                 //
                              << bare_number_text(s.missions) << ","             //
                              << bare_number_text(s.kills) << ",\""              //
                              << s.armour_text << "\",\""                        //
                              << s.time_units_text << "\",\""                    //
                              << s.stamina_text << "\",\""                       //
                              << s.health_text << "\",\""                        //
                              << s.bravery_text << "\",\""                       //
                              << s.reactions_text << "\",\""                     //
                              << s.firing_accuracy_text << "\",\""               //
                              << s.throwing_accuracy_text << "\",\""             //
                              << s.strength_text << "\"";
  printer_.select_channel(channel_, EXPORT_ROW_SITE);
  printer_.print_line(row_.view());
}

}  // namespace musters
