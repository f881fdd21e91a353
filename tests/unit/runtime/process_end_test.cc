// The key prompt after a failure, and how it meets the console's end of run,
// on the in-memory system.
#include <gtest/gtest.h>

#include <string>

#include "roster/roster_converter.h"
#include "runtime/failure_rules.h"
#include "support/fake_env.h"

namespace musters {
namespace {

using platform::Operation;
using platform::Refusal;
using testing::FakeEnv;

constexpr std::string_view PROMPT = "\r\nHit any key to return to system";
constexpr std::string_view KEY = "<key>";

// Marks in standard output where the key was waited for.
class PromptEnv : public FakeEnv {
 public:
  bool escape_sequences = false;
  int waits = 0;

  platform::TerminalAbilities terminal_abilities() override { return {escape_sequences, false}; }
  platform::TerminalSizeQuery terminal_size() override { return {true, {80, 25}}; }
  void wait_for_key_press() override {
    ++waits;
    standard_output += KEY;
  }
};

// soldier.txt cannot be opened for output: the run fails after soldier.dat
// was opened, with the message of the report below.
void make_report_unwritable(PromptEnv& env) {
  env.put_file("soldier.dat", std::string(68, 'x'));
  env.put_file("soldier.txt", "", /*read_only=*/true);
}

std::string report_refused() {
  return std::string(failure_message(failure_of(Refusal::AccessDenied, ChannelStep::OpenOutput)));
}

std::size_t count(const std::string& haystack, std::string_view needle) {
  std::size_t found = 0;
  for (auto at = haystack.find(needle); at != std::string::npos; at = haystack.find(needle, at + 1)) {
    ++found;
  }
  return found;
}

TEST(KeyPrompt, OnlyWhenBothStreamsAreTerminals) {
  struct Case {
    bool input_terminal;
    bool output_terminal;
    bool prompts;
  };
  const Case cases[] = {
      {true, true, true}, {false, true, false}, {true, false, false}, {false, false, false}};
  for (const Case& c : cases) {
    PromptEnv env;
    make_report_unwritable(env);
    env.input_is_terminal = c.input_terminal;
    env.output_is_terminal = c.output_terminal;
    run_musters(env);
    const std::string situation = std::string("input terminal ") + (c.input_terminal ? "yes" : "no") +
                                  ", output terminal " + (c.output_terminal ? "yes" : "no");
    const auto report =
        env.standard_output.find("\r\n" + report_refused() + " in module MUSTERS  at address ");
    ASSERT_NE(report, std::string::npos) << situation;
    EXPECT_EQ(env.waits, c.prompts ? 1 : 0) << situation;
    if (c.prompts) {
      const std::string tail = std::string(PROMPT) + std::string(KEY) + "\r\n";
      ASSERT_GE(env.standard_output.size(), tail.size());
      EXPECT_EQ(env.standard_output.substr(env.standard_output.size() - tail.size()), tail)
          << situation;
      EXPECT_GT(env.standard_output.size() - tail.size(), report) << "the prompt follows the report";
    } else {
      EXPECT_EQ(env.standard_output.find("Hit any key"), std::string::npos) << situation;
    }
  }
}

TEST(KeyPrompt, ShownOnceAfterASecondReport) {
  PromptEnv env;
  make_report_unwritable(env);
  env.fail_every(Operation::Close, "soldier.dat", Refusal::DiskFull);
  env.input_is_terminal = true;
  env.output_is_terminal = true;
  run_musters(env);
  const std::string& out = env.standard_output;
  const auto first = out.find(report_refused());
  ASSERT_NE(first, std::string::npos);
  const auto second =
      out.find(failure_message(failure_of(Refusal::DiskFull, ChannelStep::Close)), first + 1);
  ASSERT_NE(first, std::string::npos);
  ASSERT_NE(second, std::string::npos);
  EXPECT_LT(first, second);
  EXPECT_EQ(count(out, "Hit any key"), 1u);
  EXPECT_EQ(env.waits, 1);
  EXPECT_GT(out.find(PROMPT), second) << "the prompt comes after both reports";
}

// On a display the scrolling region is kept until the prompt is answered,
// then lifted: the report and the prompt scroll inside the text area, and
// the region is the very last thing written.
TEST(KeyPrompt, DisplayIsGivenBackAfterThePrompt) {
  PromptEnv env;
  make_report_unwritable(env);
  env.escape_sequences = true;
  env.input_is_terminal = true;
  env.output_is_terminal = true;
  run_musters(env);
  const std::string& out = env.standard_output;
  const std::string restore = "\0337\033[r\0338";  // ESC 7, ESC [ r, ESC 8
  const auto region = out.find("\x1b[1;24r");
  const auto report = out.find(report_refused());
  const auto key = out.find(KEY);
  ASSERT_NE(region, std::string::npos);
  ASSERT_NE(report, std::string::npos);
  ASSERT_NE(key, std::string::npos);
  EXPECT_LT(region, report);
  EXPECT_LT(report, key);
  ASSERT_GE(out.size(), restore.size());
  EXPECT_EQ(out.substr(out.size() - restore.size()), restore);
  EXPECT_EQ(count(out, restore), 1u);
}

TEST(ConsoleEnd, NormalRunGivesTheDisplayBack) {
  PromptEnv env;
  env.put_file("soldier.dat", std::string(68, 'x'));
  env.escape_sequences = true;
  env.input_is_terminal = true;
  env.output_is_terminal = true;
  EXPECT_EQ(run_musters(env), 0);
  const std::string restore = "\0337\033[r\0338";  // ESC 7, ESC [ r, ESC 8
  ASSERT_GE(env.standard_output.size(), restore.size());
  EXPECT_EQ(env.standard_output.substr(env.standard_output.size() - restore.size()), restore);
  EXPECT_EQ(env.waits, 0) << "a normal run never waits";
}

}  // namespace
}  // namespace musters
