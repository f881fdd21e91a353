// The print statement: an optional channel selection, then one line.
#ifndef MUSTERS_OUTPUT_PRINT_H_
#define MUSTERS_OUTPUT_PRINT_H_

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string_view>

#include "output/console.h"
#include "runtime/channels.h"
#include "runtime/failure.h"

namespace musters {

inline constexpr std::size_t MAX_TEXT_LENGTH = 32767;

class Printer {
 public:
  Printer(ChannelTable& channels, Console& console);

  // Sends the next print_line, and only that one, to an open channel.
  void select_channel(std::int16_t number, CallSite site);

  // Prints the concatenation of the pieces and the target's line end. The
  // pieces go out one after another, which gives the bytes of the joined
  // text without building it.
  void print_line(std::initializer_list<std::string_view> pieces);
  void print_line(std::string_view text) { print_line({text}); }

  // Forgets the statement under way; what it already handed over stays.
  void abandon_statement();

 private:
  static constexpr std::int16_t kConsole = 0;

  ChannelTable& channels_;
  Console& console_;
  std::int16_t target_ = kConsole;
  CallSite site_;
};

}  // namespace musters

#endif  // MUSTERS_OUTPUT_PRINT_H_
