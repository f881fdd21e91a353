// The print statement: an optional channel selection, then one line.
#ifndef MUSTERS_OUTPUT_PRINT_H_
#define MUSTERS_OUTPUT_PRINT_H_

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

#include "output/console.h"
#include "output/number_text.h"
#include "output/packed_text.h"
#include "runtime/channels.h"
#include "runtime/failure.h"
#include "runtime/line_end.h"

namespace musters {

inline constexpr std::size_t MAX_TEXT_LENGTH = 32767;

// A line or a block of lines joined piece by piece (the concatenation of
// texts) into storage of the writer's own, without the heap and without a
// temporary string for every piece. The writer's storage holds its longest
// text and TEXT_CURSOR_OVERRUN bytes more, so no piece needs a check; the
// writers find their longest text by composing it when compiling, which is
// why the cursor is constexpr.
// A packed text is copied as its whole block, up to this many bytes beyond
// its end; the next piece writes over them.
inline constexpr std::size_t TEXT_CURSOR_OVERRUN = TableText::capacity();
static_assert(NumberText::capacity() <= TEXT_CURSOR_OVERRUN);

struct TextCursor {
  char* at;

  constexpr TextCursor& operator<<(std::string_view piece) {
    std::char_traits<char>::copy(at, piece.data(), piece.size());
    at += piece.size();
    return *this;
  }
  template <std::size_t SIZE>
  constexpr TextCursor& operator<<(const PackedText<SIZE>& text) {
    // The whole block at once; what lies past the text is overwritten by the
    // next piece or never read (doc/benchmarks.md, "Packed texts copied
    // whole": 5.2% of a run's CPU time).
    std::char_traits<char>::copy(at, text.bytes, text.capacity());
    at += text.length;
    return *this;
  }
};

class Printer {
 public:
  Printer(ChannelTable& channels, Console& console);

  // Sends the next print_line, and only that one, to an open channel.
  void select_channel(std::int16_t number, CallSite site) {
    if (!channels_.is_open(number)) refuse_channel(site);
    target_ = number;
    site_ = site;
  }

  // Prints the concatenation of the pieces and the target's line end. The
  // pieces go out one after another, which gives the bytes of the joined
  // text without building it.
  void print_line(std::initializer_list<std::string_view> pieces) {
    std::size_t length = 0;
    for (const std::string_view piece : pieces) length += piece.size();
    if (length > MAX_TEXT_LENGTH) refuse_length();
    if (target_ == CONSOLE) {
      print_on_console(pieces);
      return;
    }
    const std::int16_t target = target_;
    const CallSite site = site_;
    // The selection ends with this statement, also when a write fails.
    abandon_statement();
    for (const std::string_view piece : pieces) channels_.write_bytes(target, piece, site);
    channels_.write_bytes(target, LINE_END, site);
  }
  void print_line(std::string_view text) { print_line({text}); }

  // Several print statements to one channel at once, statement i selected
  // at sites[i]: `lines` holds each line followed by LINE_END, and
  // `line_ends` the offset just past each line end. The same bytes and
  // failures as select_channel and print_line for each
  // (tests/unit/output/line_batch_test.cc), with one lookup and one copy
  // (doc/benchmarks.md, "The report block handed over at once": 11% of a
  // run's CPU time).
  void print_statements(std::int16_t channel, std::string_view lines,
                        std::span<const std::uint16_t> line_ends, std::span<const CallSite> sites) {
    if (line_ends.empty()) return;
    if (!channels_.is_open(channel)) refuse_channel(sites[0]);
    channels_.write_statements(channel, lines, line_ends, sites);
  }

  // Forgets the statement under way; what it already handed over stays.
  void abandon_statement() {
    target_ = CONSOLE;
    site_ = CallSite{};
  }

 private:
  [[noreturn]] static void refuse_channel(CallSite site);
  [[noreturn]] void refuse_length();
  void print_on_console(std::initializer_list<std::string_view> pieces);

  static constexpr std::int16_t CONSOLE = 0;

  ChannelTable& channels_;
  Console& console_;
  std::int16_t target_ = CONSOLE;
  CallSite site_;
};

}  // namespace musters

#endif  // MUSTERS_OUTPUT_PRINT_H_
