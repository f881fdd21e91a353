// The two ways the process ends: the normal end and the end after a failure.
#ifndef MUSTERS_RUNTIME_PROCESS_END_H_
#define MUSTERS_RUNTIME_PROCESS_END_H_

#include "platform/platform.h"
#include "runtime/channels.h"
#include "runtime/failure.h"

namespace musters {

inline constexpr CallSite END_PROGRAM_SITE{0x1000, 0x0200};
inline constexpr CallSite FAILURE_CLEAN_UP_SITE{0x1300, 0x0010};

// Closes every channel; the caller ends the process with the status returned.
int end_program(ChannelTable& channels);

// Told of every failure as its report is written: the web page shows them
// as data.
class FailureWitness {
 public:
  virtual ~FailureWitness() = default;
  virtual void failure_reported(const Failure& failure) = 0;
};

// Reports the failure on standard output, closes every channel (reporting a
// failure of the closing in the same way and going on), and gives the exit
// status of the last failure reported.
int end_after_failure(platform::Env& env, ChannelTable& channels, Failure failure,
                      FailureWitness* witness = nullptr);

}  // namespace musters

#endif  // MUSTERS_RUNTIME_PROCESS_END_H_
