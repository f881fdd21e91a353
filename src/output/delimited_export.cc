#include "output/delimited_export.h"

namespace musters {

void DelimitedExport::write_export_header() {
  printer_.select_channel(channel_, EXPORT_HEADER_SITE);
  printer_.print_line(EXPORT_HEADER);
}

void DelimitedExport::write_export_row(const DecodedSoldier& s) {
  printer_.select_channel(channel_, EXPORT_ROW_SITE);
  printer_.print_line({"\"", s.name_text(), "\",",                          //
                       bare_number_text(s.rank).view(), ",",                  //
                       bare_number_text(s.missions).view(), ",",              //
                       bare_number_text(s.kills).view(), ",\"",               //
                       s.armour_text, "\",\"",                                //
                       s.time_units_text.view(), "\",\"",                     //
                       s.stamina_text.view(), "\",\"",                        //
                       s.health_text.view(), "\",\"",                         //
                       s.bravery_text.view(), "\",\"",                        //
                       s.reactions_text.view(), "\",\"",                      //
                       s.firing_accuracy_text.view(), "\",\"",                //
                       s.throwing_accuracy_text.view(), "\",\"",              //
                       s.strength_text.view(), "\""});
}

}  // namespace musters
