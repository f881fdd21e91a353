// A device that fails in the middle of the run, brought about by strace on
// the real binary: the failure of EIO at the place of the failing operation,
// after the listing lines that preceded it, everything handed to the two
// output files before it in those files, soldier.dat unchanged.
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "support/failure_rig.h"
#include "support/reason_line.h"

namespace musters::failure_rig {
namespace {

TEST(DeviceError, EndsTheRunWhereItHappens) {
  ASSERT_TRUE(testing::have_tools({"strace"}));
  ASSERT_TRUE(strace_works()) << "strace cannot trace a child here";
  const std::string stale(10'000, 's');
  const auto device_error = [](const char* file, const char* doing) {
    return testing::reason_line(file, doing, std::strerror(EIO));
  };

  {
    SCOPED_TRACE("reading the second record");
    const std::vector<std::string> records = living_soldiers(3);
    const std::string roster = joined(records);
    testing::ScratchDir dir;
    write_files(dir.path(), {roster, stale, stale});

    const RunResult run =
        testing::run_musters(dir.path(), inject("pread64", "EIO", dir.file("soldier.dat"), 2));

    const FailureNumber failure = failure_for(EIO, Operation::Read, ChannelStep::Read);
    EXPECT_EQ(run.exit_status, failure);
    EXPECT_EQ(run.standard_output,
              testing::model_listing(records[0]) + report_line(failure, site::READ_RECORD));
    EXPECT_EQ(run.standard_error, device_error("soldier.dat", "cannot read"));
    expect_files(dir.path(),
                 {roster, testing::model_block(records[0]),
                  std::string(testing::MODEL_HEADER_LINE) + testing::model_row(records[0])});
  }
  {
    SCOPED_TRACE("writing the second block of soldier.txt");
    const std::vector<std::string> records = living_soldiers(12);
    const std::string roster = joined(records);
    testing::ScratchDir dir;
    write_files(dir.path(), {roster, stale, stale});
    // The first 512 bytes were stored; the block after them is lost.
    const FailureNumber failure = failure_for(EIO, Operation::Write, ChannelStep::Write);
    const Outcome expected = after_report_fills(records, 512, 1 << 20, failure);

    const RunResult run =
        testing::run_musters(dir.path(), inject("write", "EIO", dir.file("soldier.txt"), 2));

    EXPECT_EQ(run.exit_status, failure);
    EXPECT_EQ(run.standard_output, expected.standard_output);
    EXPECT_EQ(run.standard_error, device_error("soldier.txt", "cannot write"));
    expect_files(dir.path(), {roster, expected.report, expected.exported});
  }
  {
    SCOPED_TRACE("closing soldier.cdf at the end of the run");
    const std::vector<std::string> records = living_soldiers(3);
    const std::string roster = joined(records);
    const testing::ModelOutputs converted = testing::model_run(roster);
    testing::ScratchDir dir;
    write_files(dir.path(), {roster, stale, stale});

    const RunResult run =
        testing::run_musters(dir.path(), inject("close", "EIO", dir.file("soldier.cdf")));

    const FailureNumber failure = failure_for(EIO, Operation::Close, ChannelStep::Close);
    EXPECT_EQ(run.exit_status, failure);
    EXPECT_EQ(run.standard_output, converted.listing + report_line(failure, site::CLOSE_EXPORT));
    EXPECT_EQ(run.standard_error, device_error("soldier.cdf", "cannot close"));
    expect_files(dir.path(), {roster, converted.report, converted.exported});
  }
}

}  // namespace
}  // namespace musters::failure_rig
