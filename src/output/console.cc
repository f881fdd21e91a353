#include "output/console.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "runtime/line_end.h"

namespace musters {
namespace {

// ESC is written \033 in the control sequences: a hex escape would take the
// 7, 8 or D after it for one of its digits.

// The text area as the scrolling region (DECSTBM), the cursor home, the
// whole screen blanked.
std::string set_up_display(int text_rows) {
  return "\033[1;" + std::to_string(text_rows) + "r\033[H\033[2J";
}

// The text area set again over whatever the screen shows now (after a stop,
// after a resize): a line feed and a step back up leave the cursor in a
// blank row inside the text area with the last row blank below it; the
// region is set between save and restore cursor, as setting it homes the
// cursor.
std::string take_display_again(int text_rows) {
  return std::string(LINE_END) + "\033[A\0337\033[1;" + std::to_string(text_rows) + "r\0338";
}

// Saves the cursor, lifts the scrolling region and restores the cursor: the
// region's reset alone would home it.
constexpr std::string_view RESTORE_DISPLAY = "\0337\033[r\0338";

// Terminals ignore a scrolling region of a single row, so the text area
// needs two rows above the blank last one.
bool can_display(platform::TerminalSize size) { return size.columns >= 1 && size.rows >= 3; }

// The screen blanked and the cursor home, without a scrolling region.
constexpr std::string_view BLANK_SCREEN = "\033[H\033[2J";

// A terminal that nobody told its size answers 0 by 0: that is no size.
bool is_size(platform::TerminalSize size) { return size.columns >= 1 && size.rows >= 1; }

bool holds_line_break(std::string_view text) {
  return std::any_of(text.begin(), text.end(),
                     [](char byte) { return byte == '\r' || byte == '\n'; });
}

}  // namespace

Console::Console(platform::Env& env) : env_(env) {}

void Console::settle() {
  route_ = Route::Stream;
  if (!env_.standard_output_is_terminal()) return;
  const platform::TerminalAbilities abilities = env_.terminal_abilities();
  glyphs_ = abilities.utf8_glyphs ? GlyphSet::Cp437Utf8 : GlyphSet::Ascii;
  route_ = Route::PlainTerminal;
  if (!abilities.escape_sequences) return;
  const platform::TerminalSizeQuery query = env_.terminal_size();
  const platform::TerminalSize size =
      query.answered && is_size(query.size) ? query.size : DEFAULT_DISPLAY_SIZE;
  // Too low for a text area above a blank row: plain lines on a screen
  // that is still blanked first.
  blank_plain_ = !can_display(size);
  if (blank_plain_) return;
  route_ = Route::Display;
  columns_ = size.columns;
  text_rows_ = size.rows - 1;
}

void Console::clear() {
  if (route_ == Route::Unsettled) settle();
  if (blank_plain_) {
    put(BLANK_SCREEN);
    flush();
    return;
  }
  // On a byte stream nothing shows a cleared screen.
  if (route_ != Route::Display) return;
  // Held before the region is set, so that no way out can leave it set.
  env_.hold_terminal(RESTORE_DISPLAY, take_display_again(text_rows_));
  put(set_up_display(text_rows_));
  column_ = 1;
  flush();
}

void Console::write(std::string_view text) {
  if (route_ == Route::Unsettled) settle();
  switch (route_) {
    case Route::Unsettled:
    case Route::Stream:
      write_stream(text);
      return;
    case Route::PlainTerminal:
      for (const char byte : text) put(terminal_glyph(glyphs_, static_cast<unsigned char>(byte)));
      return;
    case Route::Display:
      write_display(text);
      return;
  }
}

void Console::write_stream(std::string_view text) {
  // A lone CR or LF inside a text would break the line structure of a
  // captured listing; it becomes a full line end there.
  if (!holds_line_break(text)) {
    put(text);
    return;
  }
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n' || text[i] == '\r') {
      put(text.substr(start, i - start));
      put(LINE_END);
      start = i + 1;
    }
  }
  put(text.substr(start));
}

void Console::write_display(std::string_view text) {
  std::size_t next = 0;
  while (next < text.size()) {
    // The wrap is lazy: a row of exactly the width stays one row until a
    // further byte comes. The terminal's own margin is not relied on.
    if (column_ > columns_) next_row();
    const auto room = static_cast<std::size_t>(columns_) + 1 - static_cast<std::size_t>(column_);
    const std::size_t end = std::min(text.size(), next + room);
    std::size_t plain = next;
    while (plain < end && is_own_glyph(static_cast<unsigned char>(text[plain]))) ++plain;
    if (plain == next) {
      put(terminal_glyph(glyphs_, static_cast<unsigned char>(text[next])));
      plain = next + 1;
    } else {
      put(text.substr(next, plain - next));
    }
    column_ += static_cast<int>(plain - next);
    next = plain;
  }
}

void Console::end_line() {
  if (route_ == Route::Unsettled) settle();
  if (route_ == Route::Display) {
    next_row();
    follow_resize();
  } else {
    put(LINE_END);
  }
}

// A resized window is followed from the next line on: its width for the
// wrap, its height for the region. A size that leaves no text area changes
// nothing.
void Console::follow_resize() {
  if (!env_.terminal_size_changed()) return;
  const platform::TerminalSizeQuery query = env_.terminal_size();
  if (!query.answered || !can_display(query.size)) return;
  columns_ = query.size.columns;
  text_rows_ = query.size.rows - 1;
  const std::string again = take_display_again(text_rows_);
  put(again);
  env_.hold_terminal(RESTORE_DISPLAY, again);
}

// Carriage return and index (ESC D) rather than a line feed: they move the
// cursor the same way, and on the bottom row of the text area the index
// scrolls the region only, as the line feed would. But the terminal driver
// looks at every line feed on its way out (to add the carriage return) and
// hands the bytes on a line at a time, which costs more than the listing.
void Console::next_row() {
  put("\r\033D");
  column_ = 1;
}

void Console::put(std::string_view bytes) {
  if (bytes.empty()) return;  // an empty view may have no storage for memcpy
  if (pending_length_ + bytes.size() > pending_.size()) {
    flush();
    if (bytes.size() > pending_.size()) {
      env_.write_standard_output(bytes.data(), bytes.size());
      return;
    }
  }
  std::memcpy(pending_.data() + pending_length_, bytes.data(), bytes.size());
  pending_length_ += bytes.size();
}

void Console::flush() {
  if (pending_length_ == 0) return;
  // A refused or cut-short write of the console is not a failure of the run.
  env_.write_standard_output(pending_.data(), pending_length_);
  pending_length_ = 0;
}

void Console::finish() {
  if (route_ != Route::Display) {
    flush();
    return;
  }
  put(RESTORE_DISPLAY);
  flush();
  // Only now: a signal before this point must still give the terminal back.
  env_.release_terminal();
}

}  // namespace musters
