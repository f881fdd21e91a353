// The converter's own reading of a record held in a string of 68 bytes, for
// the unit tests of the reading itself and of the writers after it.
#ifndef MUSTERS_TESTS_SUPPORT_RECORD_RIG_H_
#define MUSTERS_TESTS_SUPPORT_RECORD_RIG_H_

#include <span>
#include <string>

#include "roster/soldier_decoding.h"
#include "roster/soldier_record.h"

namespace musters::testing {

inline SoldierRecord record_of(const std::string& bytes) {
  return parse_soldier_record(
      std::span<const char, SOLDIER_RECORD_SIZE>(bytes.data(), SOLDIER_RECORD_SIZE));
}

inline DecodedSoldier decode(const std::string& bytes) { return decode_soldier(record_of(bytes)); }

}  // namespace musters::testing

#endif  // MUSTERS_TESTS_SUPPORT_RECORD_RIG_H_
