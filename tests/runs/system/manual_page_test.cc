// The manual page as built: it renders without a warning, and it shows the
// sentences a run writes on standard error as the program words them. (Its
// list of messages is held to the program by unit/runtime/manual_messages_test.cc.)
#include <gtest/gtest.h>

#include <string>

#include "runtime/failure.h"
#include "runtime/notes.h"
#include "support/scratch.h"
#include "support/tools.h"

namespace {

using musters::testing::read_file;
using musters::testing::run_process;
using musters::testing::ScratchDir;

const std::string PAGE = MUSTERS_MANUAL_PATH;

// The page as plain text in lines wide enough never to break a message,
// without hyphenation or emphasis, each run of white space one blank.
std::string rendered_words() {
  ScratchDir dir;
  const auto run =
      run_process({"groff", "-man", "-Tascii", "-rLL=400n", "-rHY=0", "-P-cbou", PAGE}, dir.path());
  EXPECT_EQ(run.exit_status, 0) << run.standard_error;
  std::string words;
  for (char c : run.standard_output) {
    const bool blank = c == ' ' || c == '\n' || c == '\t';
    if (!blank) {
      words += c;
    } else if (!words.empty() && words.back() != ' ') {
      words += ' ';
    }
  }
  return words;
}

TEST(ManualPage, RendersWithoutWarnings) {
  ASSERT_TRUE(musters::testing::have_tools({"groff"}));
  ASSERT_TRUE(read_file(PAGE).has_value()) << PAGE;
  ScratchDir dir;
  const auto groff = run_process({"groff", "-man", "-ww", "-z", PAGE}, dir.path());
  EXPECT_EQ(groff.exit_status, 0);
  EXPECT_EQ(groff.standard_error, "");
  if (musters::testing::tool_found("mandoc")) {
    const auto mandoc = run_process({"mandoc", "-Tlint", "-W", "warning", PAGE}, dir.path());
    EXPECT_EQ(mandoc.exit_status, 0);
    EXPECT_EQ(mandoc.standard_output + mandoc.standard_error, "");
  }
}

// The sentences of the program's own that a run writes: a line of their own
// when memory runs out, and why a roster past 2 GiB or a disk that took too
// little was refused.
TEST(ManualPage, ShowsTheSentencesOfARun) {
  ASSERT_TRUE(musters::testing::have_tools({"groff"}));
  const std::string words = rendered_words();
  for (const musters::FailureNumber number :
       {musters::error::OUT_OF_MEMORY, musters::STARTUP_OUT_OF_MEMORY,
        musters::error::BAD_RECORD_NUMBER, musters::error::DISK_FULL}) {
    // The page is that of POSIX, with its advice.
    const std::string sentence(musters::failure_sentence(number, {}).view());
    ASSERT_FALSE(sentence.empty()) << number;
    EXPECT_NE(words.find(sentence), std::string::npos)
        << "the manual does not show \"" << sentence << "\"";
  }
}

// Every hint, word for word, on the file it is met with most.
TEST(ManualPage, GivesEveryHint) {
  ASSERT_TRUE(musters::testing::have_tools({"groff"}));
  const std::string words = rendered_words();
  struct Hint {
    musters::HintKind kind;
    const char* file;
  };
  const Hint hints[] = {
      {musters::HintKind::RosterCannotBeCreated, "soldier.dat"},
      {musters::HintKind::OutputCannotBeCreated, "soldier.txt"},
      {musters::HintKind::HeldByAnotherProgram, "soldier.cdf"},
      {musters::HintKind::RosterIsAFolder, "soldier.dat"},
      {musters::HintKind::OutputIsAFolder, "soldier.txt"},
  };
  for (const Hint& hint : hints) {
    const std::string text(musters::compose_hint(hint.kind, hint.file).view());
    ASSERT_FALSE(text.empty());
    EXPECT_NE(words.find(text), std::string::npos) << "the manual does not give \"" << text << "\"";
  }
}

}  // namespace
