#include "output/delimited_export.h"

#include <array>
#include <cstddef>

#include "runtime/failure_rules.h"

namespace musters {
namespace {

// Composed when compiling (a row longer than this scratch stops the build),
// so that the storage follows every change of the items.
constexpr std::size_t LONGEST_ROW = [] {
  std::array<char, 512> row{};
  return compose_export_row(widest_soldier(), row.data());
}();
static_assert(LONGEST_ROW <= MAX_TEXT_LENGTH, "a row is one print statement");

}  // namespace

void DelimitedExport::write_export_header() {
  printer_.select_channel(channel_, site::EXPORT_HEADER);
  printer_.print_line(EXPORT_HEADER);
}

void DelimitedExport::write_export_row(const DecodedSoldier& s) {
  std::array<char, LONGEST_ROW + TEXT_CURSOR_OVERRUN> row;
  const std::size_t length = compose_export_row(s, row.data());
  // One print statement with its line end.
  printer_.select_channel(channel_, site::EXPORT_ROW);
  printer_.print_line({row.data(), length});
}

}  // namespace musters
