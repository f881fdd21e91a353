// The console: where every print statement without a channel goes.
#ifndef MUSTERS_OUTPUT_CONSOLE_H_
#define MUSTERS_OUTPUT_CONSOLE_H_

#include <array>
#include <cstddef>
#include <string_view>

#include "platform/platform.h"

namespace musters {

class Console {
 public:
  explicit Console(platform::Env& env);
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  // The console's first use: it settles the route and blanks the screen.
  void clear();
  void write(std::string_view text);
  void end_line();

  // Hands whatever the console holds to standard output, so that nothing
  // written directly afterwards can overtake it.
  void flush();

 private:
  void put(std::string_view bytes);

  platform::Env& env_;
  // Redirected output is written in blocks, not a request per line.
  std::array<char, 8192> pending_;
  std::size_t pending_length_ = 0;
};

}  // namespace musters

#endif  // MUSTERS_OUTPUT_CONSOLE_H_
