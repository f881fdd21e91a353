#include "runtime/process_end.h"

namespace musters {
namespace {

void write_report(platform::Env& env, const Failure& failure) {
  const Report report = compose_report(failure.number, failure.site);
  // A report that cannot be shown must not stop the clean-up.
  env.write_standard_output(report.bytes, report.length);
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
  return failure_exit_status(failure.number);
}

}  // namespace musters
