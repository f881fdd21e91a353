#include "output/console_listing.h"

namespace musters {

void ConsoleListing::list(const DecodedSoldier& soldier) {
  printer_.print_lines({soldier.rank_text.view(), soldier.name_text(), {}});
}

}  // namespace musters
