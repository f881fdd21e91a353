// How a system's own error codes become refusals, read the same way on every
// system: each implementation of the platform keeps its own table of codes
// and sorts with it here. Included by the implementations only.
#ifndef MUSTERS_PLATFORM_ERROR_SORTING_H_
#define MUSTERS_PLATFORM_ERROR_SORTING_H_

#include <cstdint>
#include <initializer_list>
#include <span>

#include "platform/platform.h"

namespace musters::platform {

// The operations a row of an error table holds for.
class Operations {
 public:
  constexpr Operations(std::initializer_list<Operation> operations) {
    for (const Operation operation : operations) bits_ |= bit(operation);
  }
  static constexpr Operations every() { return Operations(ALL_BITS); }
  constexpr bool contain(Operation operation) const { return (bits_ & bit(operation)) != 0; }

 private:
  static constexpr std::uint8_t ALL_BITS = 0xFF;
  static_assert(static_cast<int>(Operation::Hold) < 8, "one bit per operation");
  constexpr explicit Operations(std::uint8_t bits) : bits_(bits) {}
  static constexpr std::uint8_t bit(Operation operation) {
    return static_cast<std::uint8_t>(1u << static_cast<unsigned>(operation));
  }
  std::uint8_t bits_ = 0;
};

// One code of the system and what it means. One code can mean different
// things by the operation it came from (no space when creating a name is a
// full directory, when writing a full disk): the rows for some operations
// only come first, then the row for the others.
template <typename Code>
struct ErrorRow {
  Code code;
  Refusal refusal;
  Operations during = Operations::every();
};

// The refusal of the first row that holds for the code and the operation;
// a code without a row is Other.
template <typename Code>
constexpr Refusal sort_by_table(std::span<const ErrorRow<Code>> table, Code code,
                                Operation operation) {
  for (const ErrorRow<Code>& row : table) {
    if (row.code == code && row.during.contain(operation)) return row.refusal;
  }
  return Refusal::Other;
}

}  // namespace musters::platform

#endif  // MUSTERS_PLATFORM_ERROR_SORTING_H_
