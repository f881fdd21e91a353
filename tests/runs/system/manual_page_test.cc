// The manual page as built: it renders without a warning, and it explains
// every report the program can print, so it cannot fall behind the code.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "runtime/failure.h"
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

// The lines of every report the program composes, without the address.
std::set<std::string> report_texts() {
  std::set<std::string> texts;
  for (unsigned number = 0; number <= 0xFFFF; ++number) {
    const std::string report(
        musters::compose_report(static_cast<musters::FailureNumber>(number), {}).view());
    std::string::size_type start = 0;
    for (auto end = report.find("\r\n"); end != std::string::npos; end = report.find("\r\n", start)) {
      std::string line = report.substr(start, end - start);
      start = end + 2;
      const auto module = line.find(" in module ");
      if (module != std::string::npos) line.erase(module);
      if (!line.empty()) texts.insert(line);
    }
  }
  return texts;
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

TEST(ManualPage, ExplainsEveryReport) {
  ASSERT_TRUE(musters::testing::have_tools({"groff"}));
  const std::string words = rendered_words();
  std::set<std::string> texts = report_texts();
  // And the sentence of the line that follows each report.
  for (unsigned number = 0; number <= 0xFFFF; ++number) {
    const auto failure = static_cast<musters::FailureNumber>(number);
    if (musters::compose_report(failure, {}).length == 0) continue;
    // The page is that of POSIX, with its advice.
    const musters::Explanation sentence = musters::failure_sentence(failure, {});
    if (!sentence.empty()) texts.insert(std::string(sentence.view()));
  }
  // Numbered errors, internal, start-up and low-level faults.
  ASSERT_GE(texts.size(), 25u);
  for (const std::string& text : texts) {
    EXPECT_NE(words.find(text), std::string::npos)
        << "the manual does not explain \"" << text << "\"";
  }
}

}  // namespace
