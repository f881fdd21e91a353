// A failed check in a fuzz target: say what did not hold, then abort, which
// libFuzzer reports as a finding and saves the input for.
#ifndef MUSTERS_FUZZ_CHECK_H_
#define MUSTERS_FUZZ_CHECK_H_

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace fuzz_check {

[[noreturn]] inline void fail(const char* file, int line, const char* what) {
  std::fprintf(stderr, "%s:%d: check failed: %s\n", file, line, what);
  std::abort();
}

// Shows both byte strings, escaped, before failing.
[[noreturn]] inline void fail_equal(const char* file, int line, const char* what,
                                    std::string_view got, std::string_view want) {
  auto escaped = [](std::string_view s) {
    std::string out;
    for (const char c : s) {
      const auto b = static_cast<unsigned char>(c);
      if (b >= 0x20 && b < 0x7F && b != '\\') {
        out += c;
      } else {
        char hex[5];
        std::snprintf(hex, sizeof hex, "\\x%02X", b);
        out += hex;
      }
    }
    return out;
  };
  std::fprintf(stderr, "%s:%d: check failed: %s\n  got:  %s\n  want: %s\n", file, line, what,
               escaped(got).c_str(), escaped(want).c_str());
  std::abort();
}

inline void check_equal(const char* file, int line, const char* what, std::string_view got,
                        std::string_view want) {
  if (got != want) fail_equal(file, line, what, got, want);
}

}  // namespace fuzz_check

#define FUZZ_CHECK(condition) \
  ((condition) ? static_cast<void>(0) : ::fuzz_check::fail(__FILE__, __LINE__, #condition))

// The operands may be temporaries: they live until the call returns.
#define FUZZ_CHECK_BYTES(got, want) \
  ::fuzz_check::check_equal(__FILE__, __LINE__, #got " == " #want, (got), (want))

#endif  // MUSTERS_FUZZ_CHECK_H_
