// A display run ended, stopped or resized from outside, on a real terminal:
// the screen and the terminal's settings are given back whole, the shell
// learns what ended the run, and a stopped run goes on where it was.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "support/scratch.h"
#include "support/soldier_model.h"
#include "support/tmux_pane.h"

namespace musters::testing {
namespace {

// Long enough that the listing is still scrolling by when a key or signal
// comes, even on a fast machine: the terminal, not musters, sets the pace.
constexpr int LONG_ROSTER = 600000;

// Soldiers with names of all 26 bytes, dead but for every 997th, so that the
// files get a little and the terminal most of the work.
std::string long_roster(int count) {
  std::string roster;
  roster.reserve(static_cast<std::size_t>(count) * MODEL_RECORD_SIZE);
  SoldierDraft draft;
  for (int i = 0; i < count; ++i) {
    draft.rank = static_cast<std::int16_t>(i % 997 == 0 ? i % 4 : -1);
    draft.missions = static_cast<std::int16_t>(i % 100);
    draft.name = "Soldier " + std::to_string(10000000 + i).substr(1) + " abcdefghij";
    roster += record_bytes(draft);
  }
  return roster;
}

const std::string& the_long_roster() {
  static const std::string ROSTER = long_roster(LONG_ROSTER);
  return ROSTER;
}

// A roster in a work directory of its own.
struct RosterDirectory {
  explicit RosterDirectory(const std::string& written) : roster(written) {
    write_file(work.file("soldier.dat"), roster);
  }
  const std::string& roster;
  ScratchDir work;
};

// musters started on a roster in a pane, its listing scrolling by, every
// byte the terminal gets recorded.
struct ListingRun : RosterDirectory {
  explicit ListingRun(const PaneRun& run, const std::string& written = the_long_roster())
      : RosterDirectory(written), pane(run, work.path()) {
    pane.start_recording();
    pane.go();
    if (!pane.wait_for_text("Soldier")) ADD_FAILURE() << "no listing:\n" << pane.screen_text();
    if (pane.finished()) ADD_FAILURE() << "the run ended before anything could interrupt it";
  }
  TmuxPane pane;
};

PaneRun with_job_control() {
  PaneRun run;
  run.job_control = true;
  return run;
}

// The rows of the last record's listing, as a screen shows them when the
// name fits on one row.
std::vector<std::string> last_listed(const std::string& roster) {
  const std::string_view last(roster.data() + roster.size() - MODEL_RECORD_SIZE, MODEL_RECORD_SIZE);
  const ModelFields fields = model_fields(last);
  return {model_rank_text(fields.rank), fields.name, ""};
}

// Large texts are compared whole but reported by their first difference.
std::string first_difference(const std::string& actual, const std::string& expected) {
  if (actual == expected) return {};
  std::size_t at = 0;
  while (at < actual.size() && at < expected.size() && actual[at] == expected[at]) ++at;
  const std::size_t from = at < 40 ? 0 : at - 40;
  return "differs at byte " + std::to_string(at) + " of " + std::to_string(actual.size()) +
         " (expected " + std::to_string(expected.size()) +
         "): " + ::testing::PrintToString(actual.substr(from, 80)) + " against " +
         ::testing::PrintToString(expected.substr(from, 80));
}

std::string join(const std::vector<std::string>& rows) {
  std::string text;
  for (const std::string& row : rows) text += "|" + row + "\n";
  return text;
}

// A whole run of the long roster ends with status 0, its last record listed
// on the bottom row of the text area and the last row blank below.
void expect_normal_end(TmuxPane& pane, const std::string& roster, std::size_t rows) {
  ASSERT_TRUE(TmuxPane::wait_until([&] { return pane.finished(); }, std::chrono::seconds(60)))
      << pane.screen_text();
  EXPECT_EQ(pane.exit_status(), "0\n");
  ASSERT_TRUE(pane.wait_for_text(END_MARK)) << pane.screen_text();
  EXPECT_EQ(pane.settings_after(), pane.settings_before());
  const auto screen = pane.screen();
  ASSERT_EQ(screen.size(), rows) << pane.screen_text();
  std::vector<std::string> bottom = last_listed(roster);
  bottom.insert(bottom.end(), {END_MARK, ""});
  EXPECT_EQ(join({screen.end() - 5, screen.end()}), join(bottom));
}

// After the run: the shell's next lines reach the last row again.
void expect_whole_screen_afterwards(TmuxPane& pane) {
  pane.show_tail();
  ASSERT_TRUE(pane.wait_for_text(TAIL_MARK)) << pane.screen_text();
  EXPECT_EQ(pane.screen().back(), TAIL_MARK) << "the scrolling region was left set\n"
                                             << pane.screen_text();
}

TEST(WayOut, EndedInTheMiddleOfTheListingGivesTheTerminalBack) {
  struct Case {
    const char* what;
    std::string key;     // pressed on the terminal, or else
    int signal;          // sent to musters
    std::string status;  // the shell's; a Windows program's in full under wine
    bool windows;        // a Windows console has its break key, no signals
  };
  const Case cases[] = {
      // Windows ends a program broken off with STATUS_CONTROL_C_EXIT.
      {"break key", "C-c", 0, WINDOWS_CONSOLE ? "0xC000013A\n" : "130\n", true},
      {"quit key", "C-\\", 0, "131\n", false},
      {"termination", "", SIGTERM, "143\n", false},
      {"hang-up", "", SIGHUP, "129\n", false},
      // Every other signal that ends a program unless it is caught.
      {"user's signal 1", "", SIGUSR1, "138\n", false},
      {"user's signal 2", "", SIGUSR2, "140\n", false},
      {"alarm", "", SIGALRM, "142\n", false},
      {"virtual timer", "", SIGVTALRM, "154\n", false},
      {"profiling timer", "", SIGPROF, "155\n", false},
      {"processor time limit", "", SIGXCPU, "152\n", false},
      {"power failure", "", SIGPWR, "158\n", false},
      {"real-time signal", "", SIGRTMIN + 1, std::to_string(128 + SIGRTMIN + 1) + "\n", false},
  };
  for (const Case& c : cases) {
    if (WINDOWS_CONSOLE && !c.windows) continue;
#if defined(MUSTERS_EMULATOR)
    // The emulator numbers its program's real-time signals apart from the
    // system's, so a test under it cannot send one by number.
    if (c.signal >= SIGRTMIN) continue;
#endif
    SCOPED_TRACE(c.what);
    PaneRun run = with_job_control();
    run.windows_status = true;
    ListingRun listing(run);
    TmuxPane& pane = listing.pane;
    if (c.key.empty()) {
      const int pid = pane.child_pid();
      ASSERT_GT(pid, 0);
      ASSERT_EQ(::kill(pid, c.signal), 0);
    } else {
      pane.press(c.key);
    }
    ASSERT_TRUE(TmuxPane::wait_until([&] { return pane.finished(); })) << pane.screen_text();
    EXPECT_EQ(WINDOWS_CONSOLE ? pane.windows_status() : pane.exit_status(), c.status);
    EXPECT_EQ(
        first_difference(read_file(listing.work.file("soldier.dat")).value_or(""), listing.roster),
        "");
    // No report: the run just ends where it was.
    ASSERT_TRUE(pane.wait_for_text(END_MARK)) << pane.screen_text();
    EXPECT_EQ(pane.settings_after(), pane.settings_before());
    EXPECT_EQ(pane.screen_text().find("in module MUSTERS"), std::string::npos) << pane.screen_text();
    expect_whole_screen_afterwards(pane);
  }
}

// Process 1 of a PID namespace (a container's first process) is ended by no
// signal it does not catch; musters is still ended by each, with the status
// a shell gives a program a signal ended, on a terminal and off one.
TEST(WayOut, AsProcessOneASignalStillEndsTheRun) {
  if (WINDOWS_CONSOLE) GTEST_SKIP() << "POSIX signals and PID namespaces; Windows has neither";
#if defined(MUSTERS_EMULATOR)
  GTEST_SKIP() << "process 1 would be " MUSTERS_EMULATOR
                  ", which acts out a signal's default action itself, and the system ignores "
                  "that for process 1";
#endif
  ASSERT_TRUE(have_tools({"unshare"}));
  ASSERT_EQ(shell("unshare --pid --fork true 2>/dev/null"), 0)
      << "cannot make a PID namespace here (needs root)";
  for (const int signal : {SIGTERM, SIGUSR1}) {
    SCOPED_TRACE(signal);
    PaneRun run = with_job_control();
    run.under = "unshare --pid --fork";
    ListingRun listing(run);
    TmuxPane& pane = listing.pane;
    const int musters_pid = TmuxPane::first_child_of(pane.child_pid());
    ASSERT_GT(musters_pid, 0);
    ASSERT_EQ(::kill(musters_pid, signal), 0);
    ASSERT_TRUE(TmuxPane::wait_until([&] { return pane.finished(); })) << pane.screen_text();
    EXPECT_EQ(pane.exit_status(), std::to_string(128 + signal) + "\n");
    ASSERT_TRUE(pane.wait_for_text(END_MARK)) << pane.screen_text();
    EXPECT_EQ(pane.settings_after(), pane.settings_before());
    expect_whole_screen_afterwards(pane);
  }
  // Off a terminal, held up writing the listing into a pipe that nobody reads.
  RosterDirectory roster(the_long_roster());
  StartedProcess run({"unshare", "--pid", "--fork", musters_binary()}, roster.work.path());
  ASSERT_TRUE(run.wrote_output(30));
  int musters_pid = 0;
  ASSERT_TRUE(TmuxPane::wait_until([&] {
    musters_pid = TmuxPane::first_child_of(run.pid());
    return musters_pid > 0;
  }));
  ASSERT_EQ(::kill(musters_pid, SIGTERM), 0);
  EXPECT_EQ(run.finish().exit_status, 143);
}

TEST(WayOut, StoppedAndBroughtBackTheRunEndsAsIfNeverStopped) {
  if (WINDOWS_CONSOLE) GTEST_SKIP() << "POSIX signals and job control; a Windows console has neither";
  ListingRun listing(with_job_control());
  TmuxPane& pane = listing.pane;
  pane.press("C-z");
  // While it is stopped the shell has the whole screen.
  ASSERT_TRUE(pane.wait_for_text(STOP_MARK)) << pane.screen_text();
  EXPECT_EQ(pane.screen().back(), STOP_MARK) << pane.screen_text();
  EXPECT_FALSE(pane.finished());

  pane.resume();
  // The text area was set again: the listing went on above a blank last row.
  expect_normal_end(pane, listing.roster, 25);
  const ModelOutputs expected = model_run(listing.roster);
  const auto contents = [&](const char* name) {
    return read_file(listing.work.file(name)).value_or("");
  };
  EXPECT_EQ(first_difference(contents("soldier.txt"), expected.report), "");
  EXPECT_EQ(first_difference(contents("soldier.cdf"), expected.exported), "");
  EXPECT_EQ(first_difference(contents("soldier.dat"), listing.roster), "");
  expect_whole_screen_afterwards(pane);
}

TEST(WayOut, AResizedWindowIsFollowed) {
  // 20 columns: every name takes two rows until the window is widened.
  PaneRun run;
  run.columns = 20;
  run.rows = 12;
  run.resized = true;
  // Wine's console draws a few times slower: a shorter run still lasts
  // several seconds there.
  static const std::string SHORTER = long_roster(LONG_ROSTER / 6);
  ListingRun listing(run, WINDOWS_CONSOLE ? SHORTER : the_long_roster());
  TmuxPane& pane = listing.pane;
  pane.resize(60, 20);
  // The names on one row each, the text area 19 rows above a blank one.
  expect_normal_end(pane, listing.roster, 20);
  const std::string recorded = pane.recorded();
  const std::size_t region = recorded.rfind("\033[1;19r");
  ASSERT_NE(region, std::string::npos) << "the text area was never set for 20 rows";
  EXPECT_NE(recorded.find("abcdefghij", region), std::string::npos)
      << "no name on one row after the text area was set again";
  expect_whole_screen_afterwards(pane);
}

TEST(WayOut, EndedDuringTheKeyPromptPutsTheSettingsBack) {
  if (WINDOWS_CONSOLE) GTEST_SKIP() << "POSIX signals and job control; a Windows console has neither";
  ScratchDir work;
  // soldier.txt is a directory: the run fails and, on a terminal, prompts.
  ASSERT_EQ(::mkdir(work.file("soldier.txt").c_str(), 0755), 0);
  TmuxPane pane(PaneRun{}, work.path());
  pane.go();
  ASSERT_TRUE(pane.wait_for_text("Hit any key to return to system")) << pane.screen_text();
  const int pid = pane.child_pid();
  ASSERT_GT(pid, 0);
  // The prompt has turned echo off; the signal must not leave it so.
  ASSERT_EQ(::kill(pid, SIGTERM), 0);
  ASSERT_TRUE(TmuxPane::wait_until([&] { return pane.finished(); })) << pane.screen_text();
  EXPECT_EQ(pane.exit_status(), "143\n");
  ASSERT_TRUE(pane.wait_for_text(END_MARK)) << pane.screen_text();
  EXPECT_EQ(pane.settings_after(), pane.settings_before());
  expect_whole_screen_afterwards(pane);
}

}  // namespace
}  // namespace musters::testing
