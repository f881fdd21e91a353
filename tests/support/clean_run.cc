#include "support/clean_run.h"

#include <gtest/gtest.h>

namespace musters::testing {

RunResult expect_clean_run(const ScratchDir& dir, const ModelOutputs& expected, const std::string& roster) {
  const auto contents = [&dir](const char* name) { return read_file(dir.file(name)).value_or("<missing>"); };
  RunResult result = run_musters(dir.path());
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.standard_output, expected.listing);
  EXPECT_EQ(contents("soldier.txt"), expected.report);
  EXPECT_EQ(contents("soldier.cdf"), expected.exported);
  EXPECT_EQ(contents("soldier.dat"), roster);
  return result;
}

}  // namespace musters::testing
