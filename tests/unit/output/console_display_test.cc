// The console on a terminal, in-process: which route a terminal gets, the
// lazy wrap, the glyphs that stand for a name's bytes, and what the end of a
// run gives back to the terminal.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "output/console.h"
#include "output/terminal_glyphs.h"
#include "support/fake_env.h"

namespace musters {
namespace {

using testing::FakeEnv;

// The in-memory system with a terminal on standard output. Holding the
// terminal is logged with the length of standard output at that moment, so
// a test sees what had reached the terminal by then.
class TerminalEnv : public FakeEnv {
 public:
  TerminalEnv() = default;
  // A display of that size.
  TerminalEnv(int columns, int rows) : size{true, {columns, rows}} { output_is_terminal = true; }

  platform::TerminalAbilities abilities{true, true};
  platform::TerminalSizeQuery size{true, {80, 25}};
  bool size_changed = false;
  std::vector<std::string> holds;
  std::vector<std::size_t> writes;  // the length of each write of standard output

  platform::TerminalAbilities terminal_abilities() override { return abilities; }
  platform::TerminalSizeQuery terminal_size() override { return size; }
  void hold_terminal(std::string_view give_back, std::string_view take_again) override {
    holds.push_back("hold " + std::string(give_back) + " | " + std::string(take_again) + " @" +
                    std::to_string(standard_output.size()));
  }
  void release_terminal() override {
    holds.push_back("release @" + std::to_string(standard_output.size()));
  }
  bool terminal_size_changed() override { return std::exchange(size_changed, false); }
  platform::Transferred write_standard_output(const char* bytes, std::size_t length) override {
    writes.push_back(length);
    return FakeEnv::write_standard_output(bytes, length);
  }
};

// How a display moves on to the next row: carriage return and index.
const std::string ROW = "\r\033D";

TEST(TerminalGlyphs, Cp437InUtf8) {
  struct Case {
    unsigned char byte;
    std::string_view glyph;
  };
  const Case cases[] = {
      {0x01, "\u263A"}, {0x0A, "\u25D9"}, {0x0D, "\u266A"}, {0x1B, "\u2190"}, {0x1F, "\u25BC"},
      {' ', " "},       {'A', "A"},       {'~', "~"},       {0x7F, "\u2302"}, {0x80, "\u00C7"},
      {0x9E, "\u20A7"}, {0xB0, "\u2591"}, {0xC5, "\u253C"}, {0xDB, "\u2588"}, {0xE1, "\u00DF"},
      {0xFB, "\u221A"}, {0xFE, "\u25A0"}, {0xFF, "\u00A0"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(terminal_glyph(GlyphSet::Cp437Utf8, c.byte), c.glyph) << "byte " << int{c.byte};
  }
}

// One character per byte keeps every byte one column wide; a glyph shared by
// two bytes would be a slip in the table (byte 0 draws as a blank, like 32).
TEST(TerminalGlyphs, EveryByteIsOneDistinctCharacter) {
  std::set<std::string_view> seen;
  for (unsigned byte = 0; byte < 256; ++byte) {
    const std::string_view glyph =
        terminal_glyph(GlyphSet::Cp437Utf8, static_cast<unsigned char>(byte));
    ASSERT_FALSE(glyph.empty()) << byte;
    const auto lead = static_cast<unsigned char>(glyph[0]);
    const std::size_t expected = lead < 0x80 ? 1 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
    EXPECT_EQ(glyph.size(), expected) << "byte " << byte;
    EXPECT_GE(lead, 0x20) << "byte " << byte << " would reach the terminal as a control";
    if (byte != 0) seen.insert(glyph);
  }
  EXPECT_EQ(terminal_glyph(GlyphSet::Cp437Utf8, 0), " ");
  EXPECT_EQ(seen.size(), 255u);
}

// The display sends runs of such bytes without looking each one up.
TEST(TerminalGlyphs, OwnGlyphsAreTheBytesThemselvesInEverySet) {
  for (unsigned byte = 0; byte < 256; ++byte) {
    const auto b = static_cast<unsigned char>(byte);
    const std::string itself(1, static_cast<char>(b));
    const bool same = terminal_glyph(GlyphSet::Cp437Utf8, b) == itself &&
                      terminal_glyph(GlyphSet::Ascii, b) == itself;
    EXPECT_EQ(is_own_glyph(b), same) << "byte " << byte;
  }
}

TEST(TerminalGlyphs, AsciiShowsOnlyPrintableBytes) {
  for (unsigned byte = 0; byte < 256; ++byte) {
    const std::string_view glyph = terminal_glyph(GlyphSet::Ascii, static_cast<unsigned char>(byte));
    const bool printable = byte >= 32 && byte < 127;
    EXPECT_EQ(glyph, printable ? std::string(1, static_cast<char>(byte)) : std::string("?"))
        << "byte " << byte;
  }
}

// clear, one line holding an ESC, and the end of the run.
std::string one_line_run(TerminalEnv& env) {
  Console console(env);
  console.clear();
  console.write("A\x1b\n");
  console.end_line();
  console.finish();
  return env.standard_output;
}

// Redirected, a CR or LF anywhere in a text becomes CR LF, and nothing else
// changes: at every place of texts long and short, among bytes that differ
// from CR and LF in one bit.
TEST(ConsoleRoute, RedirectedLineBreaksAtEveryPlace) {
  for (std::size_t length = 0; length <= 40; ++length) {
    const std::string plain(length, '\x8D');
    for (std::size_t at = 0; at <= length; ++at) {
      for (const char line_break : {'\r', '\n'}) {
        std::string text = plain;
        std::string expected = plain;
        // at == length: no break at all, and the text also has a \x0B.
        if (at < length) {
          text[at] = line_break;
          expected.replace(at, 1, "\r\n");
        } else if (length > 0) {
          text[length - 1] = expected[length - 1] = '\x0B';
        }
        FakeEnv env;
        Console console(env);
        console.write(text);
        console.flush();
        ASSERT_EQ(env.standard_output, expected) << "length " << length << ", break at " << at;
      }
    }
  }
}

TEST(ConsoleRoute, ChosenFromTheTerminal) {
  struct Case {
    const char* what;
    bool terminal;
    bool escape_sequences;
    platform::TerminalSizeQuery size;
    bool utf8;
    std::string expected;
  };
  const std::string display_25 = "\x1b[1;24r\x1b[H\x1b[2J";
  const std::string restore = "\0337\033[r\0338";
  const Case cases[] = {
      {"redirected: bytes unchanged", false, true, {true, {80, 25}}, true, "A\x1b\r\n\r\n"},
      {"no escape sequences, ASCII only", true, false, {true, {80, 25}}, false, "A??\r\n"},
      {"no escape sequences, UTF-8", true, false, {true, {80, 25}}, true, "A\u2190\u25D9\r\n"},
      // Nobody told the terminal its size.
      {"terminal gives zero size: 80 by 25",
       true,
       true,
       {true, {0, 0}},
       false,
       display_25 + "A??" + ROW + restore},
      // Blanked all the same, then plain lines.
      {"two rows leave no region to scroll",
       true,
       true,
       {true, {80, 2}},
       false,
       "\x1b[H\x1b[2JA??\r\n"},
      {"one row", true, true, {true, {40, 1}}, false, "\x1b[H\x1b[2JA??\r\n"},
      {"three rows: a text area of two",
       true,
       true,
       {true, {80, 3}},
       false,
       "\x1b[1;2r\x1b[H\x1b[2JA??" + ROW + restore},
      {"size unreadable: 80 by 25",
       true,
       true,
       {false, {}},
       false,
       display_25 + "A??" + ROW + restore},
      {"one column: a display still, a row for each byte",
       true,
       true,
       {true, {1, 3}},
       false,
       "\x1b[1;2r\x1b[H\x1b[2JA" + ROW + "?" + ROW + "?" + ROW + restore},
      {"display of 30 by 10",
       true,
       true,
       {true, {30, 10}},
       true,
       "\x1b[1;9r\x1b[H\x1b[2JA\u2190\u25D9" + ROW + restore},
  };
  for (const Case& c : cases) {
    TerminalEnv env;
    env.output_is_terminal = c.terminal;
    env.abilities = {c.escape_sequences, c.utf8};
    env.size = c.size;
    EXPECT_EQ(one_line_run(env), c.expected) << c.what;
  }
}

TEST(ConsoleDisplay, WrapsLazilyAtTheWidth) {
  struct Case {
    const char* what;
    std::vector<std::string_view> lines;  // each printed as write + end_line
    std::string expected;
    int columns = 4;
  };
  const Case cases[] = {
      {"exactly the width: one row", {"abcd"}, "abcd" + ROW},
      {"one byte more moves on", {"abcde"}, "abcd" + ROW + "e" + ROW},
      {"twice the width: two rows, no empty one", {"abcdefgh"}, "abcd" + ROW + "efgh" + ROW},
      {"empty line", {""}, ROW},
      {"column starts again after a line end",
       {"abcd", "efgh", "i"},
       "abcd" + ROW + "efgh" + ROW + "i" + ROW},
      {"one column: a byte a row", {"abc", "d"}, "a" + ROW + "b" + ROW + "c" + ROW + "d" + ROW, 1},
      {"one column, glyphs of three bytes", {"\x80\x81"}, "\u00C7" + ROW + "\u00FC" + ROW, 1},
  };
  for (const Case& c : cases) {
    TerminalEnv env(c.columns, 6);
    Console console(env);
    console.clear();
    const std::size_t start = env.standard_output.size();
    for (const std::string_view line : c.lines) {
      console.write(line);
      console.end_line();
    }
    console.flush();
    EXPECT_EQ(env.standard_output.substr(start), c.expected) << c.what;
  }
}

TEST(ConsoleDisplay, WrapCountsColumnsAcrossWritesAndGlyphBytes) {
  TerminalEnv env(3, 6);
  Console console(env);
  console.clear();
  const std::size_t start = env.standard_output.size();
  // Three-byte glyphs still take one column each.
  console.write("\x80\x81");
  console.write("\x82\x83");
  console.end_line();
  console.flush();
  EXPECT_EQ(env.standard_output.substr(start), "\u00C7\u00FC\u00E9" + ROW + "\u00E2" + ROW);
}

TEST(ConsoleDisplay, LinesReachTheTerminalInLargeWritesAtTheFlushPoints) {
  TerminalEnv env(80, 25);
  Console console(env);
  console.clear();
  // The screen is set up before any file is opened, so it goes out at once.
  ASSERT_EQ(env.standard_output, "\x1b[1;24r\x1b[H\x1b[2J");
  const std::size_t set_up = env.writes.size();
  std::string lines;
  for (int i = 0; i < 600; ++i) {
    const std::string line = "Soldier " + std::to_string(i);
    console.write(line);
    console.end_line();
    lines += line + ROW;
  }
  const std::string shown = env.standard_output.substr(env.writes.front());
  EXPECT_EQ(shown, lines.substr(0, shown.size()));
  // Full blocks only until the end.
  for (std::size_t i = set_up; i < env.writes.size(); ++i)
    EXPECT_EQ(env.writes[i], 8192u) << "write " << i;
  console.flush();
  EXPECT_EQ(env.standard_output.substr(env.writes.front()), lines);
  const std::size_t flushed = env.writes.size();
  console.finish();
  EXPECT_EQ(env.writes.size(), flushed + 1) << "the give-back is one write";
  EXPECT_EQ(env.standard_output.substr(env.standard_output.size() - env.writes.back()),
            "\0337\033[r\0338");
}

const std::string GIVE_BACK = "\0337\033[r\0338";

TEST(ConsoleHold, OnlyADisplayIsHeldFromItsSetUpToItsEnd) {
  struct Case {
    const char* what;
    bool terminal;
    bool escape_sequences;
    std::vector<std::string> holds;
  };
  const Case cases[] = {
      {"redirected", false, true, {}},
      {"no escape sequences", true, false, {}},
      // Held before the region is set (nothing written yet), released after
      // the give-back has gone out (checked below).
      {"display", true, true, {"hold " + GIVE_BACK + " | \r\n\x1b[A\0337\x1b[1;24r\0338 @0"}},
  };
  for (const Case& c : cases) {
    TerminalEnv env;
    env.output_is_terminal = c.terminal;
    env.abilities = {c.escape_sequences, true};
    Console console(env);
    console.clear();
    console.write("Rookie");
    console.end_line();
    console.finish();
    std::vector<std::string> holds = c.holds;
    if (!holds.empty()) holds.push_back("release @" + std::to_string(env.standard_output.size()));
    EXPECT_EQ(env.holds, holds) << c.what;
  }
}

TEST(ConsoleHold, AResizeIsFollowedFromTheNextLine) {
  struct Case {
    const char* what;
    platform::TerminalSizeQuery size;
    std::string expected;            // after the set-up
    std::vector<std::string> holds;  // the last one, the release, is checked below
  };
  const std::string first_hold = "hold " + GIVE_BACK + " | \r\n\x1b[A\0337\x1b[1;9r\0338 @0";
  const Case cases[] = {
      {"narrower and lower: the region of the new height, the wrap at the new width",
       {true, {4, 6}},
       "abcdef" + ROW + "\r\n\x1b[A\0337\x1b[1;5r\0338abcd" + ROW + "ef" + ROW + GIVE_BACK,
       // Held anew before the new region goes out.
       {first_hold, "hold " + GIVE_BACK + " | \r\n\x1b[A\0337\x1b[1;5r\0338 @13"}},
      {"too low for a text area: nothing changes",
       {true, {4, 2}},
       "abcdef" + ROW + "abcdef" + ROW + GIVE_BACK,
       {first_hold}},
      {"no answer: nothing changes",
       {false, {}},
       "abcdef" + ROW + "abcdef" + ROW + GIVE_BACK,
       {first_hold}},
  };
  for (const Case& c : cases) {
    TerminalEnv env(30, 10);
    Console console(env);
    console.clear();
    const std::size_t start = env.standard_output.size();
    console.write("abc");
    env.size = c.size;
    env.size_changed = true;
    // The line in progress keeps the width it started with.
    console.write("def");
    console.end_line();
    console.write("abcdef");
    console.end_line();
    console.finish();
    EXPECT_EQ(env.standard_output.substr(start), c.expected) << c.what;
    std::vector<std::string> holds = c.holds;
    holds.push_back("release @" + std::to_string(env.standard_output.size()));
    EXPECT_EQ(env.holds, holds) << c.what;
  }
}

}  // namespace
}  // namespace musters
