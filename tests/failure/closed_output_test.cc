// A standard output that refuses writes neither ends nor spoils the run: the
// files come out complete, soldier.dat unchanged, and the exit status still
// tells how the run ended.
#include <sys/stat.h>

#include <string>
#include <vector>

#include "failure/failure_rig.h"

namespace musters::failure_rig {
namespace {

struct OutputCase {
  const char* label;
  std::string command;  // run by bash with the binary as $0
  int records;
  std::string standard_output;  // what reaches the test's own pipe
};

TEST(RefusingStandardOutput, LeavesTheRunComplete) {
  const std::vector<OutputCase> cases = {
      // Far more listing than two pipe buffers: most of it meets a closed
      // pipe (EPIPE, never a fatal SIGPIPE).
      {"a pipe closed after the first line", R"("$0" | head -n 1; exit "${PIPESTATUS[0]}")", 5000,
       "Rookie\r\n"},
      // More listing than the console holds back, so it is written while
      // soldier.dat is open.
      {"standard output closed", R"(exec "$0" >&-)", 400, ""},
      {"standard output on a full device", R"(exec "$0" >/dev/full)", 400, ""},
  };
  for (const OutputCase& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string roster = joined(living_soldiers(c.records));
    const testing::ModelOutputs converted = testing::model_run(roster);
    testing::ScratchDir dir;
    write_file(dir.file("soldier.dat"), roster);

    const RunResult run =
        testing::run_process({"bash", "-c", c.command, testing::musters_binary()}, dir.path());

    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.standard_output, c.standard_output);
    expect_files(dir.path(), {roster, converted.report, converted.exported});
  }
}

TEST(RefusingStandardOutput, AFailureStillEndsWithItsStatus) {
  const std::string roster = joined(living_soldiers(3));
  testing::ScratchDir dir;
  write_file(dir.file("soldier.dat"), roster);
  ASSERT_EQ(::mkdir(dir.file("soldier.txt").c_str(), 0755), 0);

  const RunResult run = testing::run_process(
      {"bash", "-c", R"(exec "$0" >/dev/full)", testing::musters_binary()}, dir.path());

  EXPECT_EQ(run.exit_status, 75);
  EXPECT_EQ(read_file(dir.file("soldier.dat")), roster);
  EXPECT_FALSE(exists(dir.file("soldier.cdf")));
}

}  // namespace
}  // namespace musters::failure_rig
