// The console on a terminal, in-process: which route a terminal gets, the
// lazy wrap, the glyphs that stand for a name's bytes, and what the end of a
// run gives back to the terminal.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "output/console.h"
#include "output/terminal_glyphs.h"
#include "support/fake_env.h"

namespace musters {
namespace {

using testing::FakeEnv;

// The in-memory system with a terminal on standard output.
class TerminalEnv : public FakeEnv {
 public:
  // The defaults describe a terminal that gets the full display; a case changes only what it is
  // about.
  std::string type = "xterm";
  // The flag says whether the size could be read; columns come before rows.
  platform::TerminalSizeQuery size{true, {80, 25}};
  bool utf8 = true;

  std::string terminal_type() override { return type; }
  platform::TerminalSizeQuery terminal_size() override { return size; }
  bool locale_is_utf8() override { return utf8; }
};

// FakeEnv's flag must be set as well: type, size and locale count only when standard output is a
// terminal.
TerminalEnv display(int columns, int rows) {
  TerminalEnv env;
  env.output_is_terminal = true;
  env.size = {true, {columns, rows}};
  return env;
}

TEST(TerminalGlyphs, Cp437InUtf8) {
  struct Case {
    unsigned char byte;
    std::string_view glyph;
  };
  // Control bytes must come out as pictures, not act on the terminal; the rest samples printable
  // ASCII and the upper half up to 0xFF, a no-break space.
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
    const std::string_view glyph = terminal_glyph(GlyphSet::Cp437Utf8, static_cast<unsigned char>(byte));
    ASSERT_FALSE(glyph.empty()) << byte;
    const auto lead = static_cast<unsigned char>(glyph[0]);
    // The length that the lead byte announces. A glyph that began with a continuation byte would
    // get 0, which no glyph that passed the check above can match.
    const std::size_t expected = lead < 0x80 ? 1 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
    EXPECT_EQ(glyph.size(), expected) << "byte " << byte;
    EXPECT_GE(lead, 0x20) << "byte " << byte << " would reach the terminal as a control";
    if (byte != 0) seen.insert(glyph);
  }
  EXPECT_EQ(terminal_glyph(GlyphSet::Cp437Utf8, 0), " ");
  // Byte 0 was left out of the set as it shares the blank of byte 32, so the other 255 bytes must
  // give 255 different glyphs.
  EXPECT_EQ(seen.size(), 255u);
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
  // The text holds a line feed of its own, so on a terminal the cases can tell a byte that is
  // drawn from the line end that end_line gives. finish comes last, because what it gives back to
  // the terminal is part of the expected output.
  Console console(env);
  console.clear();
  console.write("A\x1b\n");
  console.end_line();
  console.finish();
  return env.standard_output;
}

TEST(ConsoleRoute, ChosenFromTheTerminal) {
  struct Case {
    const char* what;
    bool terminal;
    std::string type;
    platform::TerminalSizeQuery size;
    bool utf8;
    std::string expected;
  };
  // Sets the scrolling region to rows 1 to 24, one fewer than the terminal has, then homes the
  // cursor and clears the screen.
  const std::string display_25 = "\x1b[1;24r\x1b[H\x1b[2J";
  // Resetting the region moves the cursor home, so its place is saved before (ESC 7) and restored
  // after (ESC 8). The literals are split because \x1b7 would read the 7 as one more hex digit.
  const std::string restore = "\x1b" "7\x1b[r\x1b" "8";
  // Route and glyphs are separate choices: a dumb terminal gets no control sequences but still
  // draws Cp437 glyphs when the locale is UTF-8, and '?' stands for the bytes otherwise.
  const Case cases[] = {
      {"redirected: bytes unchanged", false, "xterm", {true, {80, 25}}, true, "A\x1b\r\n\r\n"},
      {"no terminal type", true, "", {true, {80, 25}}, false, "A??\r\n"},
      {"dumb terminal", true, "dumb", {true, {80, 25}}, true, "A\u2190\u25D9\r\n"},
      {"terminal gives zero size", true, "xterm", {true, {0, 0}}, false, "A??\r\n"},
      {"two rows leave no region to scroll", true, "xterm", {true, {80, 2}}, false, "A??\r\n"},
      {"three rows: a text area of two", true, "xterm", {true, {80, 3}}, false,
       "\x1b[1;2r\x1b[H\x1b[2JA??\r\n" + restore},
      {"size unreadable: 80 by 25", true, "xterm", {false, {}}, false,
       display_25 + "A??\r\n" + restore},
      {"display of 30 by 10", true, "screen", {true, {30, 10}}, true,
       "\x1b[1;9r\x1b[H\x1b[2JA\u2190\u25D9\r\n" + restore},
  };
  for (const Case& c : cases) {
    TerminalEnv env;
    env.output_is_terminal = c.terminal;
    env.type = c.type;
    env.size = c.size;
    env.utf8 = c.utf8;
    EXPECT_EQ(one_line_run(env), c.expected) << c.what;
  }
}

TEST(ConsoleDisplay, WrapsLazilyAtTheWidth) {
  struct Case {
    const char* what;
    std::vector<std::string_view> lines;  // each printed as write + end_line
    std::string expected;
  };
  // At width 4 the break waits for a fifth byte. Breaking as soon as the row is full would leave
  // an empty row after "abcd", once for the wrap and once for the line end.
  const Case cases[] = {
      {"exactly the width: one row", {"abcd"}, "abcd\r\n"},
      {"one byte more moves on", {"abcde"}, "abcd\r\ne\r\n"},
      {"twice the width: two rows, no empty one", {"abcdefgh"}, "abcd\r\nefgh\r\n"},
      {"empty line", {""}, "\r\n"},
      {"column starts again after a line end", {"abcd", "efgh", "i"}, "abcd\r\nefgh\r\ni\r\n"},
  };
  for (const Case& c : cases) {
    TerminalEnv env = display(4, 6);
    Console console(env);
    console.clear();
    // Taken after clear, so that only the text is compared and not the sequences that set up the
    // display.
    const std::size_t start = env.standard_output.size();
    for (const std::string_view line : c.lines) {
      console.write(line);
      console.end_line();
    }
    EXPECT_EQ(env.standard_output.substr(start), c.expected) << c.what;
  }
}

TEST(ConsoleDisplay, WrapCountsColumnsAcrossWritesAndGlyphBytes) {
  // Three columns and four glyphs over two writes: the second write must go on at column 2, so its
  // first glyph fills the row and its second starts the next.
  TerminalEnv env = display(3, 6);
  Console console(env);
  console.clear();
  const std::size_t start = env.standard_output.size();
  // Three-byte glyphs still take one column each.
  console.write("\x80\x81");
  console.write("\x82\x83");
  console.end_line();
  EXPECT_EQ(env.standard_output.substr(start), "\u00C7\u00FC\u00E9\r\n\u00E2\r\n");
}

TEST(ConsoleDisplay, ShowsALineWhenItEnds) {
  TerminalEnv env = display(80, 25);
  Console console(env);
  console.clear();
  // clear reaches the terminal at once, while written text is held until end_line; the checks
  // below tell the two apart.
  const std::string cleared = env.standard_output;
  EXPECT_EQ(cleared, "\x1b[1;24r\x1b[H\x1b[2J");
  console.write("Rookie");
  EXPECT_EQ(env.standard_output, cleared) << "a line is written whole, not byte by byte";
  console.end_line();
  EXPECT_EQ(env.standard_output, cleared + "Rookie\r\n");
}

}  // namespace
}  // namespace musters
