// Programs that a test runs besides musters (tmux, strace, setpriv, python3,
// ...). A test that needs one checks for it first, so a missing tool fails
// the test at once with its name instead of a timeout or a puzzling result.
#ifndef MUSTERS_TESTS_SUPPORT_TOOLS_H_
#define MUSTERS_TESTS_SUPPORT_TOOLS_H_

#include <gtest/gtest.h>

#include <initializer_list>
#include <string_view>

namespace musters::testing {

// An executable of that name is in a directory of PATH.
bool tool_found(std::string_view name);

// Success when every tool is found; otherwise "NAME not found" for each
// missing one. Use as ASSERT_TRUE(have_tools({"tmux"})).
::testing::AssertionResult have_tools(std::initializer_list<std::string_view> names);

// The same for code that cannot assert: throws std::runtime_error with that
// message, which fails the test that called it.
void require_tools(std::initializer_list<std::string_view> names);

}  // namespace musters::testing

#endif  // MUSTERS_TESTS_SUPPORT_TOOLS_H_
