/*
 * Copies a record's 68 bytes into an object of its own, so the source buffer may be reused
 * afterwards.
 */
#include "roster/soldier_record.h"

#include <algorithm>

namespace musters {

SoldierRecord::SoldierRecord(std::span<const char, SOLDIER_RECORD_SIZE> bytes) {
  std::copy(bytes.begin(), bytes.end(), bytes_.begin());
}

SoldierRecord parse_soldier_record(std::span<const char, SOLDIER_RECORD_SIZE> bytes) {
  return SoldierRecord(bytes);
}

}  // namespace musters
