// The listing on a real terminal: the cleared screen, the text area above a
// blank last row, scrolling, the lazy wrap, names shown as glyphs, and the
// screen given back so that the shell goes on right under the listing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/scratch.h"
#include "support/soldier_model.h"
#include "support/tmux_pane.h"

namespace musters::testing {
namespace {

struct Soldier {
  std::int16_t rank;
  std::string name;
};

void write_roster(const ScratchDir& work, const std::vector<Soldier>& soldiers) {
  std::string roster;
  for (const Soldier& soldier : soldiers) {
    SoldierDraft draft;
    draft.rank = soldier.rank;
    draft.name = soldier.name;
    roster += record_bytes(draft);
  }
  write_file(work.file("soldier.dat"), roster);
}

// The whole screen: the given rows from the top, every other row blank.
std::vector<std::string> screen_of(std::vector<std::string> top, int rows) {
  top.resize(static_cast<std::size_t>(rows));
  return top;
}

std::string join(const std::vector<std::string>& rows) {
  std::string text;
  for (const std::string& row : rows) text += "|" + row + "\n";
  return text;
}

// Runs musters on the roster and gives the screen when the run has ended.
std::vector<std::string> run_on_screen(TmuxPane& pane) {
  pane.go();
  EXPECT_TRUE(pane.wait_for_text(END_MARK)) << pane.screen_text();
  return pane.screen();
}

TEST(Display, ThreeRecordsFromTheTopOfAClearedScreen) {
  ScratchDir work;
  write_roster(work, {{0, "Alice Able"}, {-1, "Bob Baker"}, {3, "Carol Cole"}});
  TmuxPane pane(PaneRun{}, work.path());
  const auto screen = run_on_screen(pane);
  const auto expected = screen_of(
      {"Rookie", "Alice Able", "", "Dead", "Bob Baker", "", "Captain", "Carol Cole", "", END_MARK},
      25);
  EXPECT_EQ(join(screen), join(expected));
  EXPECT_EQ(pane.exit_status(), "0\n");

  // The whole screen scrolls again afterwards: the shell's next lines reach
  // the last row.
  pane.show_tail();
  ASSERT_TRUE(pane.wait_for_text(TAIL_MARK)) << pane.screen_text();
  EXPECT_EQ(pane.screen().back(), TAIL_MARK) << pane.screen_text();
}

// A terminal may answer with another size than its window's: 0 by 0 when
// nobody told it one (common for a pty), or a few rows. It is cleared all the
// same: 0 by 0 counts as an unknown size, 80 by 25; one or two rows are
// blanked without a scrolling region; three get a text area of two.
TEST(Display, ATerminalOfAnySizeIsCleared) {
  if (WINDOWS_CONSOLE) GTEST_SKIP() << "a Windows console's size is the console's, not the pty's";
  struct Case {
    int rows;
    int columns;
  };
  for (const Case& c : {Case{0, 0}, Case{1, 40}, Case{2, 80}, Case{3, 80}}) {
    const std::string size = std::to_string(c.rows) + "x" + std::to_string(c.columns);
    SCOPED_TRACE(size);
    ScratchDir work;
    write_roster(work, {{0, "Alice Able"}, {-1, "Bob Baker"}, {3, "Carol Cole"}});
    PaneRun run;
    run.before = "stty rows " + std::to_string(c.rows) + " cols " + std::to_string(c.columns);
    TmuxPane pane(run, work.path());
    const auto screen = run_on_screen(pane);
    EXPECT_EQ(pane.exit_status(), "0\n");
    const std::string text = pane.screen_text();
    EXPECT_EQ(text.find("filler line"), std::string::npos) << "not cleared at " << size << ":\n"
                                                           << text;
    // A text area of two rows shows the last line above the cursor's row,
    // where the shell goes on; otherwise every line from the top.
    const std::vector<std::string> top =
        c.rows == 3 ? std::vector<std::string>{"", END_MARK}
                    : std::vector<std::string>{"Rookie",  "Alice Able", "", "Dead",  "Bob Baker", "",
                                               "Captain", "Carol Cole", "", END_MARK};
    EXPECT_EQ(join({screen.begin(), screen.begin() + static_cast<long>(top.size())}), join(top));
  }
}

TEST(Display, TenRecordsScrollTheTextAreaOnly) {
  ScratchDir work;
  std::vector<Soldier> soldiers;
  std::vector<std::string> lines;
  const char* const ranks[] = {"Rookie", "Squaddie", "Sergeant", "Captain"};
  for (int i = 0; i < 10; ++i) {
    const std::string name = "Soldier " + std::to_string(i);
    soldiers.push_back({static_cast<std::int16_t>(i % 4), name});
    lines.insert(lines.end(), {ranks[i % 4], name, ""});
  }
  write_roster(work, soldiers);
  TmuxPane pane(PaneRun{}, work.path());
  const auto screen = run_on_screen(pane);
  // 30 lines in a text area of 24 rows: the last 23 above the cursor's row,
  // where the shell goes on; row 25 stays blank.
  std::vector<std::string> expected(lines.end() - 23, lines.end());
  expected.emplace_back(END_MARK);
  EXPECT_EQ(join(screen), join(screen_of(expected, 25)));
}

TEST(Display, WrapsLazilyAtTheTerminalWidth) {
  const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  struct Case {
    const char* what;
    int columns;
    int rows;
    std::vector<Soldier> soldiers;
    std::vector<std::string> expected;
    bool under_wine = true;  // wine's console loses its clearing on 6 columns
  };
  const Case cases[] = {
      {"the 26-byte name exactly fits", 26, 8, {{0, alphabet}}, {"Rookie", alphabet, "", END_MARK}},
      {"one column short: the last byte moves on",
       25,
       8,
       {{0, alphabet}},
       {"Rookie", alphabet.substr(0, 25), "Z", "", END_MARK}},
      // The name's 26 bytes, blanks included, take five rows of six.
      {"a rank text of exactly the width",
       6,
       12,
       {{0, "Ab"}},
       {"Rookie", "Ab", "", "", "", "", "", END_MARK},
       false},
      {"wrapped lines scroll inside a 4-row text area",
       25,
       5,
       {{0, alphabet}, {1, alphabet}},
       {alphabet.substr(0, 25), "Z", "", END_MARK}},
  };
  for (const Case& c : cases) {
    if (WINDOWS_CONSOLE && !c.under_wine) continue;
    ScratchDir work;
    write_roster(work, c.soldiers);
    PaneRun run;
    run.columns = c.columns;
    run.rows = c.rows;
    TmuxPane pane(run, work.path());
    EXPECT_EQ(join(run_on_screen(pane)), join(screen_of(c.expected, c.rows))) << c.what;
  }
}

// ESC ] 2 ; ... BEL would retitle the window; ESC [ 2 J and ESC [ 1 ; 1 H
// would clear the screen and write over the listing's first row.
const std::string HOSTILE_NAME = "\x1b]2;pwned\x07\x1b[2J\x1b[1;1HXY";

TEST(Display, ControlBytesInANameShowAsGlyphs) {
  struct Case {
    std::string locale;
    std::string term;
    std::string shown;
  };
  const Case cases[] = {
      {"C.UTF-8", "xterm", "\u2190]2;pwned\u2022\u2190[2J\u2190[1;1HXY"},
      {"C", "xterm", "?]2;pwned??[2J?[1;1HXY"},
  };
  for (const Case& c : cases) {
    // The Windows console shows glyphs in any locale; wine then draws them
    // in the terminal's own character set.
    if (WINDOWS_CONSOLE && c.locale != "C.UTF-8") continue;
    ScratchDir work;
    write_roster(work, {{1, HOSTILE_NAME}, {2, "After"}});
    PaneRun run;
    run.locale = c.locale;
    run.term = c.term;
    TmuxPane pane(run, work.path());
    ASSERT_EQ(pane.title(), "before-title") << "the pane's title must be settable for this test";
    const auto screen = run_on_screen(pane);
    EXPECT_EQ(join(screen),
              join(screen_of({"Squaddie", c.shown, "", "Sergeant", "After", "", END_MARK}, 25)))
        << c.locale;
    EXPECT_EQ(pane.title(), "before-title") << c.locale;
  }
}

TEST(Display, BytesAbove127ShowTheirCodePage437Glyphs) {
  std::string letters;
  std::string boxes;
  std::string pictographs;
  for (int b = 0x80; b < 0x80 + 26; ++b) letters += static_cast<char>(b);
  for (int b = 0xB0; b < 0xB0 + 16; ++b) boxes += static_cast<char>(b);
  for (int b = 0xE0; b < 0xE0 + 10; ++b) boxes += static_cast<char>(b);
  for (int b = 0x01; b <= 0x1A; ++b) pictographs += static_cast<char>(b);
  struct Case {
    std::string locale;
    std::vector<std::string> shown;
  };
  const Case cases[] = {
      {"C.UTF-8",
       {"\u00C7\u00FC\u00E9\u00E2\u00E4\u00E0\u00E5\u00E7\u00EA\u00EB\u00E8\u00EF\u00EE\u00EC\u00C4\u00C5"
        "\u00C9\u00E6\u00C6\u00F4\u00F6\u00F2\u00FB\u00F9\u00FF\u00D6",
        "\u2591\u2592\u2593\u2502\u2524\u2561\u2562\u2556\u2555\u2563\u2551\u2557\u255D\u255C\u255B\u2510"
        "\u03B1\u00DF\u0393\u03C0\u03A3\u03C3\u00B5\u03C4\u03A6\u0398",
        "\u263A\u263B\u2665\u2666\u2663\u2660\u2022\u25D8\u25CB\u25D9\u2642\u2640\u266A\u266B\u263C"
        "\u25BA\u25C4\u2195\u203C\u00B6\u00A7\u25AC\u21A8\u2191\u2193\u2192"}},
      {"C", {std::string(26, '?'), std::string(26, '?'), std::string(26, '?')}},
  };
  std::vector<Case> all(std::begin(cases), std::end(cases));
  // A locale that is not installed (en_US.UTF-8 in a container that has only
  // C.UTF-8): UTF-8 by its name.
  all.push_back({"xx_XX.UTF-8", cases[0].shown});
  for (const Case& c : all) {
    if (WINDOWS_CONSOLE && c.locale != "C.UTF-8") continue;
    ScratchDir work;
    write_roster(work, {{0, letters}, {0, boxes}, {0, pictographs}});
    PaneRun run;
    run.locale = c.locale;
    // 26 columns: each byte must take exactly one, or a name would wrap.
    run.columns = 26;
    run.rows = 12;
    TmuxPane pane(run, work.path());
    const auto expected = screen_of(
        {"Rookie", c.shown[0], "", "Rookie", c.shown[1], "", "Rookie", c.shown[2], "", END_MARK}, 12);
    EXPECT_EQ(join(run_on_screen(pane)), join(expected)) << c.locale;
  }
}

TEST(Display, DumbTerminalGetsPlainLines) {
  if (WINDOWS_CONSOLE) GTEST_SKIP() << "a Windows console has no terminal type";
  ScratchDir work;
  write_roster(work, {{0, HOSTILE_NAME}});
  PaneRun run;
  run.term = "dumb";
  TmuxPane pane(run, work.path());
  const auto screen = run_on_screen(pane);
  // Nothing is cleared: the text before the run scrolls up as on a teletype.
  const std::vector<std::string> bottom(screen.end() - 4, screen.end());
  EXPECT_EQ(join(bottom), join({std::string(READY_MARK) + "Rookie",
                                "\u2190]2;pwned\u2022\u2190[2J\u2190[1;1HXY", "", END_MARK}));
  EXPECT_EQ(screen.front().rfind("filler line", 0), 0u) << pane.screen_text();
  EXPECT_EQ(pane.title(), "before-title");
}

}  // namespace
}  // namespace musters::testing
