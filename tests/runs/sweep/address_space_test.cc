// The real binary under every limit of its address space (RLIMIT_AS) from
// the lowest at which the loader starts it, in steps of a page, up to the
// first at which a run succeeds: wherever memory runs out, at start-up or
// during the run, the run ends in a report ("Out of memory", status 7, or
// the start-up's, status 255) and the line that says what failed, never in
// an abort or another signal, and soldier.dat is never changed.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstddef>
#include <string>
#include <vector>

#include "runtime/failure.h"
#include "support/scratch.h"
#include "support/soldier_model.h"
#include "support/tools.h"

namespace {

using musters::testing::read_file;
using musters::testing::RunResult;

constexpr std::size_t PAGE = 4096;
// A run is far smaller than this; the sweep ends well before it.
constexpr std::size_t ENOUGH = std::size_t{256} << 20;
constexpr std::size_t MOST_STEPS = 2048;
// What the dynamic loader exits with when it cannot map the program.
constexpr int LOADER_FAILED = 127;

class AddressSpace : public ::testing::Test {
 protected:
  void SetUp() override {
    roster_ = musters::testing::roster_bytes({
        {.rank = 2, .missions = 14, .kills = 9, .name = "Ada", .armour = 1},
        {.rank = 1, .missions = 3, .name = "Bruno"},
    });
    musters::testing::write_file(dir_.file("soldier.dat"), roster_);
  }

  RunResult run_within(std::size_t bytes) const {
    return musters::testing::run_process(
        {"timeout", "-k", "5", "30", "prlimit", "--as=" + std::to_string(bytes), "--",
         musters::testing::musters_binary()},
        dir_.path());
  }

  std::string roster_;
  musters::testing::ScratchDir dir_;
};

std::string report_of(musters::FailureNumber number, musters::CallSite site = {}) {
  return std::string(musters::compose_report(number, site).view());
}

// With the advice of POSIX, the system the program runs on.
std::string line_of(musters::FailureNumber number) {
  return std::string(musters::compose_reason_line(musters::Failure{number, {}, {}, {}}, {}).view());
}

TEST_F(AddressSpace, EveryLimitEndsInAReport) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizers reserve far more address space than any limit here";
#endif
#if defined(MUSTERS_EMULATOR)
  GTEST_SKIP() << "the limit would be " MUSTERS_EMULATOR
                  "'s, which maps the program's whole address space and its own besides";
#endif
  ASSERT_TRUE(musters::testing::have_tools({"prlimit", "timeout"}));
  ASSERT_EQ(run_within(ENOUGH).exit_status, 0) << "the run needs more than " << ENOUGH << " bytes";

  // The lowest limit, in pages, at which the loader starts the program.
  std::size_t refused = 0;
  std::size_t started = ENOUGH / PAGE;
  while (started - refused > 1) {
    const std::size_t middle = refused + (started - refused) / 2;
    (run_within(middle * PAGE).exit_status == LOADER_FAILED ? refused : started) = middle;
  }

  const musters::testing::ModelOutputs converted = musters::testing::model_run(roster_);
  const std::string start_up_report = report_of(musters::STARTUP_OUT_OF_MEMORY);
  const std::string start_up_line = line_of(musters::STARTUP_OUT_OF_MEMORY);
  const std::string run_line = line_of(musters::error::OUT_OF_MEMORY);
  std::size_t pages = started;
  std::vector<int> statuses;
  for (; pages < started + MOST_STEPS; ++pages) {
    SCOPED_TRACE("limit " + std::to_string(pages * PAGE / 1024) + " KiB");
    const RunResult run = run_within(pages * PAGE);
    statuses.push_back(run.exit_status);
    EXPECT_EQ(read_file(dir_.file("soldier.dat")), roster_) << "soldier.dat changed";
    if (run.exit_status == 0) {
      EXPECT_EQ(run.standard_output, converted.listing);
      EXPECT_EQ(run.standard_error, "");
      break;
    }
    if (run.exit_status == 255) {
      EXPECT_EQ(run.standard_output, start_up_report);
      EXPECT_EQ(run.standard_error, start_up_line);
    } else if (run.exit_status == 7) {
      // After whatever of the listing came before it.
      const std::string report_start = "\r\nOut of memory in module MUSTERS  at address ";
      EXPECT_NE(run.standard_output.find(report_start), std::string::npos) << run.standard_output;
      EXPECT_EQ(run.standard_error, run_line);
    } else {
      ADD_FAILURE() << "status " << run.exit_status << ": " << run.standard_error;
    }
    if (HasFailure()) return;
  }
  ASSERT_LT(pages, started + MOST_STEPS) << "no run succeeded";
  RecordProperty("lowest_limit_kib", std::to_string(started * PAGE / 1024));
  RecordProperty("runs", std::to_string(statuses.size()));
}

// The stack limit (RLIMIT_STACK) from one at which the system always starts
// the program up to one at which every run succeeds, in steps of a page, a
// few runs at each (where the stack begins moves from run to run):
// a run either ends as it should or, before any file is touched, in the
// report of a stack too small (R6000, status 255) and its line; never in a
// fault of the system.
TEST_F(AddressSpace, EveryStackLimitEndsInAReportOrARun) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizers take far more stack than any limit here";
#endif
#if defined(MUSTERS_EMULATOR)
  GTEST_SKIP() << "the limit would be " MUSTERS_EMULATOR "'s, which keeps a stack of its own";
#endif
  ASSERT_TRUE(musters::testing::have_tools({"prlimit", "timeout"}));
  const auto run_with_stack = [&](std::size_t bytes) {
    return musters::testing::run_process(
        {"timeout", "-k", "5", "30", "prlimit", "--stack=" + std::to_string(bytes), "--",
         musters::testing::musters_binary()},
        dir_.path());
  };
  const musters::testing::ModelOutputs converted = musters::testing::model_run(roster_);
  const std::string report = report_of(musters::STARTUP_STACK_OVERFLOW);
  const std::string line = line_of(musters::STARTUP_STACK_OVERFLOW);
  // The limit of the report that pointed here.
  const RunResult small = run_with_stack(20480);
  EXPECT_EQ(small.exit_status, 255);
  EXPECT_EQ(small.standard_output, report);
  EXPECT_EQ(small.standard_error, line);
  // Below 16 KiB the system's loader itself may find too little stack, and
  // a large environment takes a few KiB more of it.
  int reports = 0;
  int runs = 0;
  for (std::size_t bytes = std::size_t{20} << 10; bytes <= std::size_t{64} << 10; bytes += PAGE) {
    for (int again = 0; again < 4; ++again) {
      SCOPED_TRACE("limit " + std::to_string(bytes / 1024) + " KiB");
      const RunResult run = run_with_stack(bytes);
      EXPECT_EQ(read_file(dir_.file("soldier.dat")), roster_) << "soldier.dat changed";
      if (run.exit_status == 255) {
        ++reports;
        EXPECT_EQ(run.standard_output, report);
        EXPECT_EQ(run.standard_error, line);
        EXPECT_FALSE(musters::testing::exists(dir_.file("soldier.txt")))
            << "a file was touched before the report";
      } else {
        ++runs;
        EXPECT_EQ(run.exit_status, 0) << run.standard_error;
        EXPECT_EQ(run.standard_output, converted.listing);
        ::unlink(dir_.file("soldier.txt").c_str());
        ::unlink(dir_.file("soldier.cdf").c_str());
      }
      if (HasFailure()) return;
    }
  }
  EXPECT_GT(reports, 0);
  EXPECT_GT(runs, 0) << "no run had stack enough at 64 KiB";
}

}  // namespace
