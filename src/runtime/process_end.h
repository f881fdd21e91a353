// The two ways the process ends: the normal end and the end after a failure.
#ifndef MUSTERS_RUNTIME_PROCESS_END_H_
#define MUSTERS_RUNTIME_PROCESS_END_H_

#include <cstddef>

#include "platform/platform.h"
#include "runtime/channels.h"
#include "runtime/failure.h"
#include "runtime/notes.h"

namespace musters {

// The stack that a run may take below main, with room to spare: runs of
// every kind (on a terminal, failing, refusing a link) took at most 17.3 KiB
// below it on x86-64. A process that cannot grow its stack so far ends at
// start, not with a fault of the system in the middle of the run.
inline constexpr std::size_t STACK_NEEDED = std::size_t{32} << 10;

// Closes every channel; the caller ends the process with the status returned.
int end_program(ChannelTable& channels);

// After the normal end, on standard error: the notes on what the run was
// given; and where the console is the program's own window, which closes
// when it ends, how many soldiers went where, and a key to close it. A note
// that cannot be had for want of memory is left out.
void tell_findings(platform::Env& env, const RunFindings& findings);

// Told of every failure as its report is written: the web page shows them
// as data.
class FailureWitness {
 public:
  virtual ~FailureWitness() = default;
  virtual void failure_reported(const Failure& failure) = 0;
};

// Reports the failure on standard output, and on standard error says what
// failed; closes every channel (reporting a failure of the closing in the
// same way and going on), telling the witness, when given, of each failure
// reported. Gives the last failure reported, whose exit status the process
// ends with.
Failure end_after_failure(platform::Env& env, ChannelTable& channels, Failure failure,
                          FailureWitness* witness = nullptr);

// The end of a program that could not start (a failure of class Startup or
// LowLevel, before any file is opened): its report and its line; gives the
// exit status.
int end_at_start(platform::Env& env, FailureNumber number);

}  // namespace musters

#endif  // MUSTERS_RUNTIME_PROCESS_END_H_
