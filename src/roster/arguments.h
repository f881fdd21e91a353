// The command line. musters takes no arguments; only the two requests that
// every program answers are understood, and anything else is a mistake that
// must not turn into a run.
#ifndef MUSTERS_ROSTER_ARGUMENTS_H_
#define MUSTERS_ROSTER_ARGUMENTS_H_

#include <cstdint>
#include <span>
#include <string_view>

#include "platform/platform.h"

namespace musters {

enum class Request : std::uint8_t { Run, Help, Version, Mistake };

// What the arguments (without the program's own name) ask for, on a
// system with these conventions.
Request read_arguments(std::span<const std::string_view> arguments,
                       const platform::SystemConventions& conventions = {});

// The whole program: the request of the arguments, answered without touching
// a file, or else the conversion run. Returns the exit status.
int run_program(platform::Env& env, std::span<const std::string_view> arguments,
                std::string_view version);

inline constexpr int MISTAKEN_ARGUMENTS_STATUS = 2;

}  // namespace musters

#endif  // MUSTERS_ROSTER_ARGUMENTS_H_
