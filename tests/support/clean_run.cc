/*
 * Runs the program once, then compares its exit status, its output and the files it leaves with
 * the expected texts.
 */
#include "support/clean_run.h"

#include <gtest/gtest.h>

#include "support/text_compare.h"

namespace musters::testing {

RunResult expect_clean_run(const ScratchDir& dir, const ModelOutputs& expected,
                           const std::string& roster) {
  const auto contents = [&dir](const char* name) {
    // A file that cannot be read shows up as this text in the comparison.
    return read_file(dir.file(name)).value_or("<missing>");
  };
  RunResult result = run_musters(dir.path());
  // EXPECT lets the remaining comparisons report as well.
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_TRUE(same_text("standard output", expected.listing, result.standard_output));
  EXPECT_TRUE(same_text("soldier.txt", expected.report, contents("soldier.txt")));
  EXPECT_TRUE(same_text("soldier.cdf", expected.exported, contents("soldier.cdf")));
  EXPECT_TRUE(same_text("soldier.dat", roster, contents("soldier.dat")));
  return result;
}

}  // namespace musters::testing
