// For the tests of each system's table of its own error codes: a code, the
// file services whose call gives it, and the refusal it means there.
#ifndef MUSTERS_TESTS_SUPPORT_CODE_SORTING_H_
#define MUSTERS_TESTS_SUPPORT_CODE_SORTING_H_

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <span>
#include <vector>

#include "platform/platform.h"
#include "support/refusal_name.h"

namespace musters::testing {

// The calls, short, for the tables of cases.
namespace calls {
inline constexpr platform::Operation OPEN = platform::Operation::Open;
inline constexpr platform::Operation CREATE = platform::Operation::Create;
inline constexpr platform::Operation READ = platform::Operation::Read;
inline constexpr platform::Operation WRITE = platform::Operation::Write;
inline constexpr platform::Operation TRUNCATE = platform::Operation::Truncate;
inline constexpr platform::Operation CLOSE = platform::Operation::Close;
inline constexpr platform::Operation HOLD = platform::Operation::Hold;
}  // namespace calls

template <typename Code>
struct CodeCase {
  Code code;
  const char* code_name;
  std::vector<platform::Operation> in;
  platform::Refusal refusal;
};

inline const char* operation_name(platform::Operation operation) {
  constexpr std::array NAMES{"open", "create", "read", "write", "truncate", "close", "hold"};
  return NAMES[static_cast<std::size_t>(operation)];
}

// Each code sorted as this system's layer sorts it for each call.
template <typename Code>
void expect_each_code(std::span<const CodeCase<Code>> cases) {
  for (const CodeCase<Code>& c : cases) {
    for (const platform::Operation operation : c.in) {
      const platform::Refusal sorted =
          platform::sort_system_error(static_cast<int>(c.code), operation);
      EXPECT_STREQ(refusal_name(sorted), refusal_name(c.refusal))
          << c.code_name << " in " << operation_name(operation);
    }
  }
}

}  // namespace musters::testing

#endif  // MUSTERS_TESTS_SUPPORT_CODE_SORTING_H_
