#include "support/text_compare.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace musters::testing {
namespace {

// A text seen as lines, walked without copying it.
class Lines {
 public:
  explicit Lines(std::string_view text) : text_(text) {}

  // Start of the line that holds byte `at` (or starts at the end).
  std::size_t start_of_line(std::size_t at) const {
    const std::size_t newline = at == 0 ? std::string_view::npos : text_.rfind('\n', at - 1);
    return newline == std::string_view::npos ? 0 : newline + 1;
  }
  std::size_t start_of_previous(std::size_t start) const { return start_of_line(start - 1); }
  // Start of the next line, or npos after the last one.
  std::size_t start_of_next(std::size_t start) const {
    const std::size_t newline = text_.find('\n', start);
    return newline == std::string_view::npos || newline + 1 == text_.size() ? std::string_view::npos
                                                                            : newline + 1;
  }
  std::string_view line_at(std::size_t start) const {
    const std::size_t newline = text_.find('\n', start);
    return text_.substr(start,
                        newline == std::string_view::npos ? std::string_view::npos : newline - start);
  }
  bool ends_at(std::size_t start) const { return start >= text_.size(); }

 private:
  std::string_view text_;
};

// Bytes of a line from `from` on, at most SHOWN_LINE_BYTES of them, quoted,
// with every byte that is not printable ASCII as an escape.
std::string shown(std::string_view line, std::size_t from = 0) {
  std::string out = from > 0 ? "...\"" : "\"";
  const std::size_t count = std::min(line.size(), from + SHOWN_LINE_BYTES);
  for (std::size_t i = from; i < count; ++i) {
    const auto c = static_cast<unsigned char>(line[i]);
    if (c == '\r') {
      out += "\\r";
    } else if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c >= 0x7F) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    } else {
      out += static_cast<char>(c);
    }
  }
  out += '"';
  if (line.size() > count) out += "... (" + std::to_string(line.size()) + " bytes)";
  return out;
}

// The differing line of one text, from a little before the differing column
// when that lies beyond what a line shows, and the few lines after it.
void show_from(std::string& message, const char* label, const Lines& lines, std::size_t start,
               std::size_t number, std::size_t column) {
  if (lines.ends_at(start)) {
    message += std::string(label) + " line " + std::to_string(number) + ": (end of text)\n";
    return;
  }
  const std::size_t from = column + 20 > SHOWN_LINE_BYTES ? column - 20 : 0;
  for (std::size_t shown_lines = 0; shown_lines <= CONTEXT_LINES && start != std::string_view::npos;
       ++shown_lines, ++number) {
    message += std::string(label) + " line " + std::to_string(number) + ": " +
               shown(lines.line_at(start), shown_lines == 0 ? from : 0) + "\n";
    start = lines.start_of_next(start);
  }
}

}  // namespace

::testing::AssertionResult same_text(std::string_view what, std::string_view expected,
                                     std::string_view actual) {
  if (expected == actual) return ::testing::AssertionSuccess();
  const std::size_t common = std::min(expected.size(), actual.size());
  const std::size_t at = static_cast<std::size_t>(
      std::mismatch(expected.begin(), expected.begin() + static_cast<std::ptrdiff_t>(common),
                    actual.begin())
          .first -
      expected.begin());
  const Lines want(expected);
  const Lines got(actual);
  // Both texts agree up to `at`, so the line starts before it are the same.
  const std::size_t start = want.start_of_line(at);
  const std::size_t number =
      static_cast<std::size_t>(
          std::count(expected.begin(), expected.begin() + static_cast<std::ptrdiff_t>(start), '\n')) +
      1;

  std::string message = std::string(what) + " differs at line " + std::to_string(number) +
                        ", column " + std::to_string(at - start + 1) + " (byte " +
                        std::to_string(at) + "); expected " + std::to_string(expected.size()) +
                        " bytes, actual " + std::to_string(actual.size()) + " bytes\n";
  std::size_t before = start;
  std::size_t before_count = 0;
  while (before > 0 && before_count < CONTEXT_LINES) {
    before = want.start_of_previous(before);
    ++before_count;
  }
  for (std::size_t line = number - before_count; line < number; ++line) {
    message += "         line " + std::to_string(line) + ": " + shown(want.line_at(before)) + "\n";
    before = want.start_of_next(before);
  }
  show_from(message, "expected", want, start, number, at - start);
  show_from(message, "  actual", got, start, number, at - start);
  return ::testing::AssertionFailure() << message;
}

}  // namespace musters::testing
