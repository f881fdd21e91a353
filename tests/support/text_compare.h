// Comparison of long texts (whole reports, exports, listings) that fails
// small: the first differing line with its number, both versions of it and a
// few lines around, each cut to a bounded width, however long the texts are.
#ifndef MUSTERS_TESTS_SUPPORT_TEXT_COMPARE_H_
#define MUSTERS_TESTS_SUPPORT_TEXT_COMPARE_H_

#include <gtest/gtest.h>

#include <cstddef>
#include <string_view>

namespace musters::testing {

// Lines shown before and after the first differing one.
inline constexpr std::size_t CONTEXT_LINES = 3;
// Bytes of one line shown before it is cut with "...".
inline constexpr std::size_t SHOWN_LINE_BYTES = 120;

// Lines end at '\n'; a CR before it is shown as \r. `what` names the text in
// the message (a file name, "standard output").
::testing::AssertionResult same_text(std::string_view what, std::string_view expected,
                                     std::string_view actual);

}  // namespace musters::testing

#endif  // MUSTERS_TESTS_SUPPORT_TEXT_COMPARE_H_
