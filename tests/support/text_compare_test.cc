/*
 * Feeds same_text pairs of texts, most of them built by numbered_lines, and checks its verdict and
 * the wording of its message. A table holds, for each differing pair, fragments the message must
 * and must not contain, in the escaped form in which bytes are shown. The remaining tests cover
 * equal texts and the bounds on the message for very long lines.
 */
#include "support/text_compare.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace musters::testing {
namespace {

// A line with a one-digit number is 8 bytes with its CR LF, which gives the 32 and 24 bytes
// expected below for four and three lines.
std::string numbered_lines(int count, const char* line_end = "\r\n") {
  std::string text;
  for (int i = 1; i <= count; ++i) text += "line " + std::to_string(i) + line_end;
  return text;
}

struct DifferenceCase {
  const char* what;
  std::string expected;
  std::string actual;
  std::vector<std::string> shown;  // in the message
  std::vector<std::string> not_shown;
};

TEST(SameText, NamesTheFirstDifferingLineAndItsSurroundings) {
  std::string changed = numbered_lines(20);
  changed.replace(changed.find("line 12\r"), 7, "line XII");
  std::string first_changed = numbered_lines(5);
  first_changed[0] = 'L';
  const std::vector<DifferenceCase> cases = {
      {"a line in the middle",
       numbered_lines(20),
       changed,
       {"differs at line 12, column 6 ", "line 9: \"line 9\\r\"", "line 11: \"line 11\\r\"",
        "expected line 12: \"line 12\\r\"", "actual line 12: \"line XII\\r\"",
        "expected line 15: \"line 15\\r\"", "actual line 15: \"line 15\\r\""},
       {"line 8\\r", "line 16\\r"}},
      {"the first line",
       numbered_lines(5),
       first_changed,
       {"differs at line 1, column 1 (byte 0)", "actual line 1: \"Line 1\\r\""},
       {"line 0"}},
      {"a missing last line",
       numbered_lines(4),
       numbered_lines(3),
       {"differs at line 4, column 1 ", "expected line 4: \"line 4\\r\"",
        "actual line 4: (end of text)", "expected 32 bytes, actual 24 bytes"},
       {}},
      {"a line more",
       numbered_lines(3),
       numbered_lines(4),
       {"expected line 4: (end of text)", "actual line 4: \"line 4\\r\""},
       {}},
      {"a line end without its CR",
       numbered_lines(3),
       "line 1\r\nline 2\nline 3\r\n",
       {"differs at line 2, column 7 ", "expected line 2: \"line 2\\r\"",
        "actual line 2: \"line 2\""},
       {}},
      {"bytes that are not printable",
       "name \x1b[2J\xe9\r\n",
       "name \x1b[2K\xe9\r\n",
       {"\"name \\x1B[2J\\xE9\\r\"", "\"name \\x1B[2K\\xE9\\r\""},
       {"\x1b"}},
  };
  for (const DifferenceCase& c : cases) {
    SCOPED_TRACE(c.what);
    const ::testing::AssertionResult result = same_text("soldier.txt", c.expected, c.actual);
    ASSERT_FALSE(result);
    const std::string message = result.message();
    // Searching backwards from position 0 can only match at the very start of the message.
    EXPECT_EQ(message.rfind("soldier.txt differs", 0), 0u) << message;
    for (const std::string& text : c.shown)
      EXPECT_NE(message.find(text), std::string::npos) << text << "\n" << message;
    for (const std::string& text : c.not_shown)
      EXPECT_EQ(message.find(text), std::string::npos) << text << "\n" << message;
  }
}

TEST(SameText, EqualTextsPass) {
  EXPECT_TRUE(same_text("empty", "", ""));
  EXPECT_TRUE(same_text("lines", numbered_lines(1000), numbered_lines(1000)));
}

TEST(SameText, StaysSmallForLongTextsAndLongLines) {
  // Eight megabytes in lines of a megabyte: the message holds a bounded part.
  const std::string long_line(1 << 20, 'a');
  std::string expected;
  for (int i = 0; i < 8; ++i) expected += long_line + "\n";
  std::string actual = expected;
  actual[5 * ((1 << 20) + 1) + 700] = 'b';
  const ::testing::AssertionResult result = same_text("soldier.cdf", expected, actual);
  ASSERT_FALSE(result);
  const std::string message = result.message();
  EXPECT_NE(message.find("differs at line 6, column 701 "), std::string::npos)
      << message.substr(0, 200);
  // The differing line is shown from a little before the difference.
  EXPECT_NE(message.find("actual line 6: ...\"" + std::string(20, 'a') + "b"), std::string::npos)
      << message.substr(0, 400);
  EXPECT_NE(message.find("... (1048576 bytes)"), std::string::npos) << message.substr(0, 200);
  EXPECT_LT(message.size(), 8 * 1024u);
}

}  // namespace
}  // namespace musters::testing
