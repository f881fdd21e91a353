/*
 * Sends one decoded soldier to the console, one print_line call per line.
 */
#include "output/console_listing.h"

namespace musters {

void ConsoleListing::list(const DecodedSoldier& soldier) {
  printer_.print_line(soldier.rank_text.view());
  printer_.print_line(soldier.name_text());
  printer_.print_line({});
}

}  // namespace musters
