// The end of a failed run on a real terminal: the report, the key prompt and
// its wait, no echo, and the terminal's settings as they were.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "runtime/failure.h"
#include "runtime/failure_rules.h"
#include "support/scratch.h"
#include "support/tmux_pane.h"

namespace musters::testing {
namespace {

constexpr const char* PROMPT = "Hit any key to return to system";

// soldier.txt is a directory, so opening it for output fails even for root,
// refused as access is. The report begins so.
const std::string REPORT = std::string(failure_message(failure_of(platform::Refusal::AccessDenied,
                                                                  ChannelStep::OpenOutput))) +
                           " in module MUSTERS  at address ";
void make_report_unopenable(const ScratchDir& work) {
  ASSERT_EQ(::mkdir(work.file("soldier.txt").c_str(), 0755), 0);
}

TEST(KeyPromptOnTerminal, WaitsForAFreshKeyWithoutEchoAndRestoresTheTerminal) {
  ScratchDir work;
  make_report_unopenable(work);
  TmuxPane pane(PaneRun{}, work.path());

  // A key typed before the prompt is shown must not answer it.
  pane.type("k");
  ASSERT_TRUE(pane.wait_for_text(std::string(READY_MARK) + "k")) << pane.screen_text();
  pane.go();
  ASSERT_TRUE(pane.wait_for_text(PROMPT)) << pane.screen_text();
  EXPECT_FALSE(TmuxPane::wait_until([&] { return pane.finished(); }, std::chrono::milliseconds(1500)))
      << "the prompt did not wait for a key";

  pane.type("q");
  ASSERT_TRUE(TmuxPane::wait_until([&] { return pane.finished(); })) << pane.screen_text();
  ASSERT_TRUE(pane.wait_for_text(END_MARK)) << pane.screen_text();

  const auto screen = pane.screen();
  ASSERT_EQ(screen.size(), 25u);
  // A line end, the report line, what failed and the hint (standard error,
  // the hint over two rows), then the prompt after a line end of its own;
  // the key is not echoed and the shell goes on on the next line.
  EXPECT_EQ(screen[0], "");
  EXPECT_EQ(screen[1].rfind(REPORT, 0), 0u) << screen[1];
  EXPECT_EQ(screen[2].rfind("musters: soldier.txt: cannot open for writing: ", 0), 0u) << screen[2];
  EXPECT_EQ(screen[3].rfind("musters: hint: soldier.txt here is a folder", 0), 0u) << screen[3];
  EXPECT_EQ(screen[4].find("then run musters again"), screen[4].size() - 22) << screen[4];
  EXPECT_EQ(screen[5], "");
  EXPECT_EQ(screen[6], PROMPT);
  EXPECT_EQ(screen[7], END_MARK);
  for (std::size_t row = 8; row < screen.size(); ++row)
    EXPECT_EQ(screen[row], "") << "row " << row + 1;

  EXPECT_EQ(pane.settings_after(), pane.settings_before());

  pane.show_tail();
  ASSERT_TRUE(pane.wait_for_text(TAIL_MARK)) << pane.screen_text();
  EXPECT_EQ(pane.screen().back(), TAIL_MARK) << "the scrolling region was not lifted";
}

// A key that sends several bytes is one press: none of its bytes is left
// for the program after musters (the shell would show an arrow's "[A").
TEST(KeyPromptOnTerminal, AKeyOfSeveralBytesIsOnePress) {
  struct Case {
    const char* what;
    void (*press)(TmuxPane&);
  };
  const Case cases[] = {
      {"an arrow key", [](TmuxPane& pane) { pane.press("Up"); }},
      {"a function key", [](TmuxPane& pane) { pane.press("F5"); }},
      {"a letter beyond ASCII", [](TmuxPane& pane) { pane.type("\u00E9"); }},
  };
  // A pane each, side by side, so that they wait their second together.
  std::vector<std::unique_ptr<ScratchDir>> works;
  std::vector<std::unique_ptr<TmuxPane>> panes;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    works.push_back(std::make_unique<ScratchDir>());
    make_report_unopenable(*works.back());
    PaneRun run;
    run.read_keys_left = true;
    panes.push_back(std::make_unique<TmuxPane>(run, works.back()->path()));
    panes.back()->go();
  }
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    ASSERT_TRUE(panes[i]->wait_for_text(PROMPT)) << cases[i].what << "\n" << panes[i]->screen_text();
  }
  // Past the discarding of the keys typed before the prompt, which takes
  // half a second on Windows.
  std::this_thread::sleep_for(std::chrono::milliseconds(WINDOWS_CONSOLE ? 1000 : 200));
  for (std::size_t i = 0; i < std::size(cases); ++i) cases[i].press(*panes[i]);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    TmuxPane& pane = *panes[i];
    ASSERT_TRUE(TmuxPane::wait_until([&] { return pane.finished(); })) << cases[i].what;
    ASSERT_TRUE(pane.wait_for_text(END_MARK)) << cases[i].what << "\n" << pane.screen_text();
    EXPECT_EQ(pane.keys_left(), "") << cases[i].what;
    EXPECT_EQ(pane.settings_after(), pane.settings_before()) << cases[i].what;
  }
}

TEST(KeyPromptOnTerminal, NoPromptNorWaitWhenAStreamIsRedirected) {
  struct Case {
    std::string redirection;
    bool report_on_screen;
  };
  const Case cases[] = {{"< /dev/null", true}, {"> listing.out", false}};
  for (const Case& c : cases) {
    ScratchDir work;
    make_report_unopenable(work);
    PaneRun run;
    run.redirection = c.redirection;
    TmuxPane pane(run, work.path());
    pane.go();
    // No key is ever sent: the run must end on its own.
    ASSERT_TRUE(TmuxPane::wait_until([&] { return pane.finished(); })) << c.redirection;
    ASSERT_TRUE(pane.wait_for_text(END_MARK)) << c.redirection;
    const std::string text = pane.screen_text();
    EXPECT_EQ(text.find(PROMPT), std::string::npos) << c.redirection;
    EXPECT_EQ(text.find(REPORT) != std::string::npos, c.report_on_screen) << c.redirection << "\n"
                                                                          << text;
    if (!c.report_on_screen) {
      const std::string out = read_file(work.file("listing.out")).value_or("");
      EXPECT_NE(out.find(std::string("\r\n") + REPORT), std::string::npos) << out;
      EXPECT_EQ(out.find(PROMPT), std::string::npos);
    }
    EXPECT_EQ(pane.settings_after(), pane.settings_before()) << c.redirection;
  }
}

}  // namespace
}  // namespace musters::testing
