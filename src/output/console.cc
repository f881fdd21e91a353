#include "output/console.h"

#include <cstring>

namespace musters {

Console::Console(platform::Env& env) : env_(env) {}

// On a byte stream nothing shows a cleared screen.
void Console::clear() {}

void Console::write(std::string_view text) {
  // A lone CR or LF inside a text would break the line structure of a
  // captured listing; it becomes a full line end there.
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n' || text[i] == '\r') {
      put(text.substr(start, i - start));
      put("\r\n");
      start = i + 1;
    }
  }
  put(text.substr(start));
}

void Console::end_line() { put("\r\n"); }

void Console::put(std::string_view bytes) {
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

}  // namespace musters
