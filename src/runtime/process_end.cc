#include "runtime/process_end.h"

#include <algorithm>
#include <array>
#include <new>
#include <string>
#include <string_view>

#include "runtime/failure_rules.h"
#include "runtime/line_end.h"

namespace musters {
namespace {

// The report on standard output, which other programs may read, then what
// failed in plain words on standard error. Neither can stop the clean-up.
void write_report(platform::Env& env, const Failure& failure) {
  const Report report = compose_report(failure.number, failure.site);
  env.write_standard_output(report.bytes, report.length);
  const ReasonLine line = compose_reason_line(failure, env.conventions());
  if (line.length != 0) env.write_standard_error(line.bytes, line.length);
  const HintLine hint = compose_hint_line(failure);
  if (hint.length != 0) env.write_standard_error(hint.bytes, hint.length);
}

void write_error_line(platform::Env& env, std::string_view start, std::string_view text) {
  std::string line;
  line.reserve(start.size() + text.size() + 1);
  line.append(start).append(text) += '\n';
  env.write_standard_error(line.data(), line.size());
}

// Only a user at a terminal can answer; with either stream redirected the
// process must not wait.
void prompt_for_key(platform::Env& env) {
  if (!env.standard_input_is_terminal() || !env.standard_output_is_terminal()) return;
  static constexpr std::string_view PROMPT = "Hit any key to return to system";
  // The prompt on a line of its own, in one write.
  std::array<char, LINE_END.size() + PROMPT.size()> line;
  std::copy(PROMPT.begin(), PROMPT.end(), std::copy(LINE_END.begin(), LINE_END.end(), line.begin()));
  env.write_standard_output(line.data(), line.size());
  env.wait_for_key_press();
  env.write_standard_output(LINE_END.data(), LINE_END.size());
}

}  // namespace

void tell_findings(platform::Env& env, const RunFindings& findings) {
  try {
    // Opened from Explorer, the window would close before a word could be read.
    const bool own_window =
        env.console_is_own() && env.standard_input_is_terminal() && env.standard_output_is_terminal();
    RunFindings told = findings;
    // Resolved again now that the run is over: the run itself allocates
    // nothing for its notes.
    if (told.roster_created || own_window) {
      told.folder = folder_of(env.resolve_name(told.roster_name), told.roster_name);
    }
    for (const std::string& note : compose_notes(told)) write_error_line(env, NOTE_LINE_START, note);
    if (!own_window) return;
    write_error_line(env, REASON_LINE_START, compose_run_summary(told));
    env.write_standard_error(CLOSE_WINDOW_PROMPT.data(), CLOSE_WINDOW_PROMPT.size());
    env.wait_for_key_press();
    env.write_standard_error("\n", 1);
  } catch (const std::bad_alloc&) {
    // The run is over and its files are whole; only words are lost.
  }
}

int end_program(ChannelTable& channels) {
  channels.close_all_channels(site::END_PROGRAM);
  return 0;
}

Failure end_after_failure(platform::Env& env, ChannelTable& channels, Failure failure,
                          FailureWitness* witness) {
  for (;;) {
    write_report(env, failure);
    if (witness != nullptr) witness->failure_reported(failure);
    try {
      channels.close_all_channels(site::FAILURE_CLEAN_UP);
      break;
    } catch (const Failure& during_clean_up) {
      // The failing channel was released before it raised, so this ends.
      failure = during_clean_up;
    }
  }
  prompt_for_key(env);
  return failure;
}

int end_at_start(platform::Env& env, FailureNumber number) {
  write_report(env, Failure{number, {}, {}, {}});
  return failure_exit_status(number);
}

}  // namespace musters
