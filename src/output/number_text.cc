/*
 * Skips a text's leading blanks by narrowing the view, copying nothing.
 */
#include "output/number_text.h"

namespace musters {

std::string_view without_leading_blanks(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  return text;
}

}  // namespace musters
