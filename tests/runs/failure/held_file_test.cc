// An output file held by another program, and a file system that cannot
// hold files: the lock of each output file, met from outside the program.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "support/failure_rig.h"
#include "support/reason_line.h"
#include "support/scratch.h"

namespace musters::failure_rig {
namespace {

const std::vector<std::string> RECORDS = living_soldiers(3);

// Another program holds soldier.cdf, as a run of musters that has written
// soldier.txt and is still writing soldier.cdf does. The run that meets it
// must not empty the soldier.txt it has just opened: that is the other
// program's work.
TEST(HeldFile, ByAnotherProgramIsTurnedAwayAndTheOtherOutputKept) {
  ASSERT_TRUE(testing::have_tools({"flock"}));
  const std::string roster = joined(RECORDS);
  const Files before{roster, "the report the other run wrote", "the export it is writing"};
  testing::ScratchDir dir;
  write_files(dir.path(), before);
  testing::StartedProcess holder(
      {"flock", "--exclusive", "soldier.cdf", "sh", "-c", "echo held; exec sleep 60"}, dir.path());
  ASSERT_TRUE(holder.wrote_output(30)) << "flock did not take soldier.cdf";

  const RunResult run = testing::run_musters_bounded(dir.path());

  const FailureNumber held = failure_for(EWOULDBLOCK, Operation::Hold, ChannelStep::OpenOutput);
  EXPECT_EQ(run.exit_status, held);
  EXPECT_EQ(run.standard_output, report_line(held, site::OPEN_EXPORT));
  EXPECT_EQ(run.standard_error,
            testing::reason_line("soldier.cdf", "cannot open for writing", testing::HELD_ELSEWHERE));
  expect_files(dir.path(), before);
}

// The system says whether it can lock: where it cannot, or has no lock to
// give (NFS without its lock service), the run goes on without the lock;
// any other refusal ends the run before anything is emptied.
TEST(HeldFile, AFileSystemThatCannotLock) {
  ASSERT_TRUE(testing::have_tools({"strace"}));
  ASSERT_TRUE(strace_works()) << "strace cannot trace a child here";
  struct Case {
    const char* error;
    int status;
    std::string standard_error;
  };
  const FailureNumber refused = failure_for(EIO, Operation::Hold, ChannelStep::OpenOutput);
  const Case cases[] = {
      {"EOPNOTSUPP", 0, ""},
      {"ENOLCK", 0, ""},
      {"EIO", refused, testing::reason_line("soldier.txt", "cannot lock", std::strerror(EIO))},
  };
  const std::string roster = joined(RECORDS);
  const testing::ModelOutputs converted = testing::model_run(roster);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    testing::ScratchDir dir;
    write_files(dir.path(), {roster, "old report", "old export"});

    const RunResult run =
        testing::run_musters(dir.path(), inject("flock", c.error, dir.file("soldier.txt")));

    EXPECT_EQ(run.exit_status, c.status);
    EXPECT_EQ(run.standard_error, c.standard_error);
    if (c.status == 0) {
      EXPECT_EQ(run.standard_output, converted.listing);
      expect_files(dir.path(), {roster, converted.report, converted.exported});
    } else {
      EXPECT_EQ(run.standard_output, report_line(refused, site::OPEN_REPORT));
      expect_files(dir.path(), {roster, "old report", "old export"});
    }
  }
}

}  // namespace
}  // namespace musters::failure_rig
