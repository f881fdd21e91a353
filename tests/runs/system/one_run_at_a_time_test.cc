// Runs of the real binary that overlap in one directory: each output file is
// held by the run that opened it until it closes it, so a second run is
// turned away at its open, as by a lock violation, changes nothing, and
// never waits; the run that holds the files writes exactly what a run alone
// writes. A run that is killed leaves nothing held. The first run is kept in
// the middle of its work by a full pipe: its listing is not read until the
// others have ended.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdio.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/failure_rig.h"
#include "support/reason_line.h"
#include "support/scratch.h"
#include "support/soldier_model.h"

namespace musters::failure_rig {
namespace {

using testing::StartedProcess;

// Far more listing than a pipe holds.
constexpr int RECORDS = 5000;
constexpr int SECONDS = 60;

// Held by another run: a lock violation at the open.
const FailureNumber TURNED_AWAY =
    failure_of(platform::Refusal::LockViolation, ChannelStep::OpenOutput);
const std::string TURNED_AWAY_OUTPUT = report_line(TURNED_AWAY, site::OPEN_REPORT);
const std::string TURNED_AWAY_ERROR =
    testing::reason_line("soldier.txt", "cannot open for writing", testing::HELD_ELSEWHERE);

// A run started in `dir` and kept at work: it has opened its files and
// begun its listing.
std::unique_ptr<StartedProcess> run_held_at_work(const testing::ScratchDir& dir) {
  auto run = std::make_unique<StartedProcess>(std::vector<std::string>{testing::musters_binary()},
                                              dir.path());
  EXPECT_TRUE(run->wrote_output(SECONDS)) << "the first run never began its listing";
  return run;
}

void expect_turned_away(const RunResult& run) {
  EXPECT_EQ(run.exit_status, TURNED_AWAY);
  EXPECT_EQ(run.standard_output, TURNED_AWAY_OUTPUT);
  EXPECT_EQ(run.standard_error, TURNED_AWAY_ERROR);
}

void expect_complete(const RunResult& run, const testing::ModelOutputs& alone) {
  EXPECT_EQ(run.exit_status, 0) << run.standard_error;
  EXPECT_TRUE(testing::same_text("the listing", alone.listing, run.standard_output));
  EXPECT_EQ(run.standard_error, "");
}

TEST(OneRunAtATime, ASecondRunIsTurnedAwayAtItsOpen) {
  struct Case {
    const char* label;
    bool roster_replaced;  // between the starts of the two runs
  };
  const Case cases[] = {{"same roster", false}, {"roster replaced between the starts", true}};
  const std::string first = joined(living_soldiers(RECORDS));
  const std::string second = joined(living_soldiers(RECORDS / 2));
  const testing::ModelOutputs alone = testing::model_run(first);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    testing::ScratchDir dir;
    write_files(dir.path(), {first, "an old report", "an old export"});
    const auto holder = run_held_at_work(dir);
    if (c.roster_replaced) {
      write_file(dir.file("new.dat"), second);
      ASSERT_EQ(::rename(dir.file("new.dat").c_str(), dir.file("soldier.dat").c_str()), 0);
    }

    expect_turned_away(testing::run_musters_bounded(dir.path()));
    // The turned-away run emptied nothing: the holder's files are as the
    // holder leaves them.
    expect_complete(holder->finish(SECONDS), alone);
    expect_files(dir.path(), {c.roster_replaced ? second : first, alone.report, alone.exported});
  }
}

TEST(OneRunAtATime, OfTenStartedAtOnceOneCompletes) {
  constexpr int RUNS = 10;
  const std::string roster = joined(living_soldiers(100'000));
  const testing::ModelOutputs alone = testing::model_run(roster);
  testing::ScratchDir dir;
  write_file(dir.file("soldier.dat"), roster);
  std::vector<std::unique_ptr<StartedProcess>> runs;
  runs.reserve(RUNS);
  for (int i = 0; i < RUNS; ++i) {
    runs.push_back(std::make_unique<StartedProcess>(
        std::vector<std::string>{testing::musters_binary()}, dir.path()));
  }
  // The run that holds the files cannot end while its listing is not read;
  // every other one ends on its own.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(SECONDS);
  int ended = 0;
  while (ended < RUNS - 1 && std::chrono::steady_clock::now() < deadline) {
    ended = 0;
    for (const auto& run : runs) ended += run->ended() ? 1 : 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_EQ(ended, RUNS - 1) << "the turned-away runs did not end on their own";

  int completed = 0;
  for (const auto& run : runs) {
    const RunResult result = run->finish(SECONDS);
    if (result.exit_status == 0) {
      ++completed;
      expect_complete(result, alone);
    } else {
      expect_turned_away(result);
    }
  }
  EXPECT_EQ(completed, 1);
  expect_files(dir.path(), {roster, alone.report, alone.exported});
}

TEST(OneRunAtATime, ARunKilledLeavesNothingHeld) {
  const std::string roster = joined(living_soldiers(RECORDS));
  const testing::ModelOutputs alone = testing::model_run(roster);
  testing::ScratchDir dir;
  write_file(dir.file("soldier.dat"), roster);
  const auto killed = run_held_at_work(dir);
  killed->kill_group(SIGKILL);
  EXPECT_EQ(killed->finish(SECONDS).exit_status, 128 + SIGKILL);

  expect_complete(testing::run_musters_bounded(dir.path()), alone);
  expect_files(dir.path(), {roster, alone.report, alone.exported});
}

}  // namespace
}  // namespace musters::failure_rig
