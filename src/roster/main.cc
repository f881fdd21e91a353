#include <string_view>
#include <vector>

#include "platform/platform.h"
#include "roster/arguments.h"

int main(int argc, char** argv) {
  // argv[0] is the program's own name, when there is one at all.
  const std::vector<std::string_view> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  return musters::run_program(musters::platform::system_env(), arguments, MUSTERS_VERSION);
}
