/*
 * Checks where a printed line goes and what bytes it becomes. Selecting a channel sends just the
 * next print there, whether that print succeeds or fails; without a selection the line goes to the
 * console. Each test starts with channel 2 open for output, and reads the file back by closing the
 * channel, so nothing can be printed to it afterwards.
 */
#include "output/print.h"

#include <gtest/gtest.h>

#include <string>

#include "support/print_rig.h"

namespace musters {
namespace {

using testing::failure_of;
using testing::PrintRig;
using testing::TEST_SITE;

class PrintStatement : public ::testing::Test {
 protected:
  void SetUp() override { rig_.open("soldier.txt", 2, ChannelMode::Output); }
  std::string file() { return rig_.close_and_read(2, "soldier.txt"); }

  // rig_ must stay declared before printer_, which is bound to a member of it during construction.
  PrintRig rig_;
  Printer& printer_ = rig_.printer;
};

TEST_F(PrintStatement, SelectionLastsOneStatement) {
  printer_.select_channel(2, TEST_SITE);
  printer_.print_line("to the file");
  printer_.print_line("to the console");
  printer_.select_channel(2, TEST_SITE);
  printer_.print_line({"jo", "ined"});
  EXPECT_EQ(file(), "to the file\r\njoined\r\n");
  EXPECT_EQ(rig_.console_bytes(), "to the console\r\n");
}

TEST_F(PrintStatement, TextsReachTheFileUnchanged) {
  struct Case {
    const char* what;
    std::string text;
  };
  // The third text is split after \x1A because the b that follows would be read as another hex
  // digit. Its length, 9, is given since the text holds a zero byte that would otherwise end it.
  const Case cases[] = {
      {"empty", ""},
      {"300 bytes", std::string(300, 'w')},
      {"0x1A and 0x0D inside", std::string("a\x1A"
                                           "b\rc\nd\0e",
                                           9)},
      {"high bytes", "\x80\xFF\xFE"},
  };
  for (const Case& c : cases) {
    PrintRig rig;
    rig.open("soldier.txt", 2, ChannelMode::Output);
    rig.printer.select_channel(2, TEST_SITE);
    rig.printer.print_line(c.text);
    EXPECT_EQ(rig.close_and_read(2, "soldier.txt"), c.text + "\r\n") << c.what;
  }
}

TEST_F(PrintStatement, LongestTextIsOneLineAndOneMoreByteFails) {
  const std::string half(16384, 'h');
  printer_.select_channel(2, TEST_SITE);
  // 16384 + 16383 = 32767 bytes: the limit holds for the pieces joined, not for each one.
  printer_.print_line({half, std::string_view(half).substr(1)});
  const std::string longest = file();
  ASSERT_EQ(longest.size(), 32767u + 2);
  EXPECT_EQ(longest.substr(32767), "\r\n");

  // A second rig is needed, because file() has closed channel 2 of the first.
  PrintRig rig;
  rig.open("soldier.txt", 2, ChannelMode::Output);
  rig.printer.select_channel(2, TEST_SITE);
  EXPECT_EQ(failure_of([&] { rig.printer.print_line({half, half}); }), error::ILLEGAL_FUNCTION_CALL);
  // Nothing of the failed statement was handed over, and its selection is gone.
  rig.printer.print_line("after");
  EXPECT_EQ(rig.close_and_read(2, "soldier.txt"), "");
  EXPECT_EQ(rig.console_bytes(), "after\r\n");
  // With no channel selected, the same limit holds for the console.
  EXPECT_EQ(failure_of([&] { rig.printer.print_line(std::string(32768, 'c')); }),
            error::ILLEGAL_FUNCTION_CALL);
}

TEST_F(PrintStatement, SelectingABadChannelFails) {
  for (const int number : {0, 3, 4, 255, 256, -1, -32768, 32767}) {
    EXPECT_EQ(
        failure_of([&] { printer_.select_channel(static_cast<std::int16_t>(number), TEST_SITE); }),
        error::BAD_FILE_NAME_OR_NUMBER)
        << number;
  }
  // A closed channel is not open any more.
  rig_.channels.close_channels({2}, TEST_SITE);
  EXPECT_EQ(failure_of([&] { printer_.select_channel(2, TEST_SITE); }),
            error::BAD_FILE_NAME_OR_NUMBER);
}

TEST_F(PrintStatement, PrintingToARecordChannelFails) {
  rig_.env.put_file("soldier.dat", "abc");
  rig_.open("soldier.dat", 1, ChannelMode::Record);
  for (const std::string& text : {std::string("x"), std::string()}) {
    // Selecting a record channel succeeds; it is the print that fails, even with an empty text.
    // The selection is made anew each time because a failed print uses it up, and the second text
    // would go to the console.
    printer_.select_channel(1, TEST_SITE);
    EXPECT_EQ(failure_of([&] { printer_.print_line(text); }), error::BAD_FILE_MODE)
        << "text of " << text.size() << " bytes";
  }
  rig_.channels.close_channels({1}, TEST_SITE);
  EXPECT_EQ(rig_.env.file("soldier.dat"), "abc");
}

TEST_F(PrintStatement, ConsoleLinesEndInCrLf) {
  printer_.print_line("");
  printer_.print_line({"a", "b"});
  EXPECT_EQ(rig_.console_bytes(), "\r\nab\r\n");
  EXPECT_EQ(file(), "");
}

}  // namespace
}  // namespace musters
