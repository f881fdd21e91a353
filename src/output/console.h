// The console: where every print statement without a channel goes.
#ifndef MUSTERS_OUTPUT_CONSOLE_H_
#define MUSTERS_OUTPUT_CONSOLE_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "output/terminal_glyphs.h"
#include "platform/platform.h"

namespace musters {

// Used when a terminal does not say how big it is.
inline constexpr platform::TerminalSize DEFAULT_DISPLAY_SIZE{80, 25};

class Console {
 public:
  explicit Console(platform::Env& env);
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;
  ~Console() = default;

  // The console's first use: it settles the route and blanks the screen.
  void clear();
  void write(std::string_view text);
  void end_line();

  // Hands whatever the console holds to standard output, so that nothing
  // written directly afterwards can overtake it.
  void flush();

  // The end of the run, normal or failed: flushes, and gives a terminal its
  // whole screen back without moving the cursor, so that what comes next
  // appears right under the listing. On a display, from clear() to here the
  // platform gives the screen back the same way when the process is ended or
  // stopped from outside.
  void finish();

 private:
  enum class Route : std::uint8_t {
    Unsettled,
    // Standard output is a file, a pipe or a device: bytes as they are.
    Stream,
    // A terminal that takes no control sequences, or too few rows for a
    // text area: lines of glyphs (the latter on a blanked screen).
    PlainTerminal,
    // A terminal driven as a display: text area, lazy wrap, scrolling.
    Display,
  };

  void settle();
  void write_stream(std::string_view text);
  void write_display(std::string_view text);
  void next_row();
  void follow_resize();
  void put(std::string_view bytes);

  platform::Env& env_;
  Route route_ = Route::Unsettled;
  // A terminal of one or two rows: blanked, then plain lines.
  bool blank_plain_ = false;
  GlyphSet glyphs_ = GlyphSet::Ascii;
  // Display geometry. The text area is every row but the last. The cursor's
  // column, counted from 1, can stand one beyond the last until the next
  // byte wraps it; its row is the terminal's matter, inside the region.
  int columns_ = 0;
  int text_rows_ = 0;
  int column_ = 1;
  // Output is written in blocks, not a request per line: a terminal takes a
  // large write in about the time of a small one. What is held is written
  // before anything else reaches standard output (a report, the key
  // prompt) and at the end.
  alignas(64) std::array<char, 8192> pending_;
  std::size_t pending_length_ = 0;
};

}  // namespace musters

#endif  // MUSTERS_OUTPUT_CONSOLE_H_
