// A disk that fills while soldier.txt or soldier.cdf is written, on a real
// small tmpfs and under a real file-size limit: the failure of a write
// without room after the listing lines that preceded it, its number as the
// exit status, the failing file holding
// what the disk took, the other everything handed to it (or what it took,
// with a second report, when it cannot take that either), soldier.dat
// unchanged.
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "support/failure_rig.h"
#include "support/reason_line.h"

namespace musters::failure_rig {
namespace {

struct TmpfsCase {
  const char* label;
  std::size_t pages;         // size of the tmpfs
  std::size_t report_pages;  // pages left for soldier.txt and for soldier.cdf each
  bool export_fills;         // soldier.cdf, not soldier.txt, finds the disk full
};

TEST(DiskFull, OnASmallTmpfs) {
  ASSERT_TRUE(testing::have_tools({"mount", "umount"}));
  const std::vector<TmpfsCase> cases = {
      // soldier.dat, soldier.txt and soldier.cdf get a page each; the second
      // page of soldier.txt is not there.
      {"soldier.txt fills its page", 3, 1, false},
      // soldier.dat fills the disk: the first block of soldier.txt fails,
      // and so does closing soldier.cdf.
      {"full from the start", 1, 0, false},
      // soldier.txt takes the last page before soldier.cdf needs one; the
      // clean-up still closes soldier.txt with all it was handed.
      {"soldier.cdf finds no page", 2, 0, true},
  };
  const std::vector<std::string> records = living_soldiers(20);
  const std::string roster = joined(records);
  for (const TmpfsCase& c : cases) {
    SCOPED_TRACE(c.label);
    Tmpfs disk(c.pages);
    if (!disk.mounted()) {
      GTEST_SKIP() << "cannot mount a tmpfs here (needs root)";
    }
    write_file(disk.path() + "/soldier.dat", roster);
    const std::size_t room = c.report_pages * page_size();
    // Blocks are whole parts of a page: a write that does not fit is refused.
    const std::string no_space = std::strerror(ENOSPC);
    const FailureNumber failure = failure_for(ENOSPC, Operation::Write, ChannelStep::Write);
    const Outcome expected =
        c.export_fills ? after_export_fills(records, room, failure, no_space)
                       : after_report_fills(records, room, room, failure, no_space, no_space);

    const RunResult run = testing::run_musters(disk.path());

    EXPECT_EQ(run.exit_status, failure);
    EXPECT_EQ(run.standard_output, expected.standard_output);
    EXPECT_EQ(run.standard_error, expected.standard_error);
    expect_files(disk.path(), {roster, expected.report, expected.exported});
  }
}

struct LimitCase {
  const char* label;
  std::size_t limit;  // bytes any file may reach
  int reports;        // the expectation below must agree with this
  // Why the writes fail: refused at the limit, or cut short before it.
  std::string why;
  FailureNumber failure;
};

TEST(DiskFull, UnderAFileSizeLimit) {
  ASSERT_TRUE(testing::have_tools({"prlimit"}));
  const std::vector<LimitCase> cases = {
      // Two blocks fit exactly; the third is refused outright (EFBIG).
      {"limit on a block boundary", 1024, 1, std::strerror(EFBIG),
       failure_for(EFBIG, Operation::Write, ChannelStep::Write)},
      // The first block is cut short, and so is soldier.cdf at its close.
      {"limit inside the first block", 200, 2, std::string(testing::THE_DISK_IS_FULL),
       short_write_failure()},
  };
  const std::vector<std::string> records = living_soldiers(12);
  const std::string roster = joined(records);
  const std::string stale(10'000, 's');
  for (const LimitCase& c : cases) {
    SCOPED_TRACE(c.label);
    testing::ScratchDir dir;
    write_files(dir.path(), {roster, stale, stale});
    const Outcome expected = after_report_fills(records, c.limit, c.limit, c.failure, c.why, c.why);
    const std::string message(failure_message(c.failure));
    std::size_t reports = 0;
    for (auto at = expected.standard_output.find(message); at != std::string::npos;
         at = expected.standard_output.find(message, at + 1)) {
      ++reports;
    }
    ASSERT_EQ(reports, static_cast<std::size_t>(c.reports)) << "the case is not what it says";

    // A signal for the limit would end the process without a report.
    const RunResult run =
        testing::run_musters(dir.path(), {"prlimit", "--fsize=" + std::to_string(c.limit), "--"});

    EXPECT_EQ(run.exit_status, c.failure);
    EXPECT_EQ(run.standard_output, expected.standard_output);
    EXPECT_EQ(run.standard_error, expected.standard_error);
    expect_files(dir.path(), {roster, expected.report, expected.exported});
  }
}

}  // namespace
}  // namespace musters::failure_rig
