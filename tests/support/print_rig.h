// The run's output machinery on the in-memory system, for tests of the
// writers, the print statement and the channels.
#ifndef MUSTERS_TESTS_SUPPORT_PRINT_RIG_H_
#define MUSTERS_TESTS_SUPPORT_PRINT_RIG_H_

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "output/console.h"
#include "output/print.h"
#include "runtime/channels.h"
#include "runtime/failure.h"
#include "support/fake_env.h"

namespace musters::testing {

inline constexpr CallSite TEST_SITE{0x0ABC, 0x0DEF};

struct PrintRig {
  FakeEnv env;
  ChannelTable channels{env};
  Console console{env};
  Printer printer{channels, console};

  void open(std::string_view name, std::int16_t number, ChannelMode mode) {
    channels.open_channel(name, number, mode, TEST_SITE);
  }
  // Closes the channel and gives what its file then holds.
  std::string close_and_read(std::int16_t number, std::string_view name) {
    channels.close_channels({number}, TEST_SITE);
    return env.file(name);
  }
  std::string console_bytes() {
    console.flush();
    return env.standard_output;
  }
};

// The failure number that `action` raised, or nothing when it returned.
template <typename Action>
std::optional<FailureNumber> failure_of(Action&& action) {
  try {
    std::forward<Action>(action)();
  } catch (const Failure& failure) {
    return failure.number;
  }
  return std::nullopt;
}

// The failure that `action` raised; number 0 when it returned.
template <typename Action>
Failure raised_by(Action&& action) {
  try {
    std::forward<Action>(action)();
  } catch (const Failure& failure) {
    return failure;
  }
  return Failure{0, {}, {}, {}};
}

}  // namespace musters::testing

#endif  // MUSTERS_TESTS_SUPPORT_PRINT_RIG_H_
