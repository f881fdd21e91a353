// One run of the real binary that must succeed, checked against what the
// model says it writes.
#ifndef MUSTERS_TESTS_SUPPORT_CLEAN_RUN_H_
#define MUSTERS_TESTS_SUPPORT_CLEAN_RUN_H_

#include <string>

#include "support/scratch.h"
#include "support/soldier_model.h"

namespace musters::testing {

// Runs musters in `dir` and expects exit status 0, `expected`'s listing on
// standard output, its report and export in soldier.txt and soldier.cdf, and
// soldier.dat holding `roster` afterwards. Gives the run for further checks.
RunResult expect_clean_run(const ScratchDir& dir, const ModelOutputs& expected,
                           const std::string& roster);

}  // namespace musters::testing

#endif  // MUSTERS_TESTS_SUPPORT_CLEAN_RUN_H_
