#include <new>
#include <string_view>
#include <vector>

#include "platform/platform.h"
#include "roster/arguments.h"
#include "runtime/failure.h"
#include "runtime/process_end.h"

int main(int argc, char** argv) {
  musters::platform::Env& env = musters::platform::system_env();
  // Before anything that can fail, so that every failure can be reported.
  if (!musters::set_aside_failure_memory()) {
    return musters::end_at_start(env, musters::STARTUP_OUT_OF_MEMORY);
  }
  if (env.stack_room() < musters::STACK_NEEDED) {
    return musters::end_at_start(env, musters::STARTUP_STACK_OVERFLOW);
  }
  try {
    // argv[0] is the program's own name, when there is one at all.
    const std::vector<std::string_view> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    return musters::run_program(env, arguments, MUSTERS_VERSION);
  } catch (const std::bad_alloc&) {
    // Only before the run: the run reports its own.
    return musters::end_at_start(env, musters::STARTUP_OUT_OF_MEMORY);
  }
}
