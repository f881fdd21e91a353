#include "runtime/process_end.h"

#include <string_view>

namespace musters {
namespace {

void write_report(platform::Env& env, const Failure& failure) {
  const Report report = compose_report(failure.number, failure.site);
  // A report that cannot be shown must not stop the clean-up.
  env.write_standard_output(report.bytes, report.length);
}

// Only a user at a terminal can answer; with either stream redirected the
// process must not wait.
void prompt_for_key(platform::Env& env) {
  if (!env.standard_input_is_terminal() || !env.standard_output_is_terminal()) return;
  static constexpr std::string_view PROMPT = "\r\nHit any key to return to system";
  env.write_standard_output(PROMPT.data(), PROMPT.size());
  env.wait_for_key_press();
  env.write_standard_output("\r\n", 2);
}

}  // namespace

int end_program(ChannelTable& channels) {
  channels.close_all_channels(END_PROGRAM_SITE);
  return 0;
}

int end_after_failure(platform::Env& env, ChannelTable& channels, Failure failure) {
  for (;;) {
    write_report(env, failure);
    try {
      channels.close_all_channels(FAILURE_CLEAN_UP_SITE);
      break;
    } catch (const Failure& during_clean_up) {
      // The failing channel was released before it raised, so this ends.
      failure = during_clean_up;
    }
  }
  prompt_for_key(env);
  return failure_exit_status(failure.number);
}

}  // namespace musters
