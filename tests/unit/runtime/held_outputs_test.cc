// One run at a time, in process: a second run on the in-memory system while
// the channels of a first one hold the output files. The second is turned
// away at the open of the first file it finds held, with the line that says
// so, and leaves every file as the first run has it; and memory that runs
// out during a run ends it like any failure.
#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

#include "roster/roster_converter.h"
#include "runtime/channels.h"
#include "runtime/failure.h"
#include "runtime/failure_rules.h"
#include "support/fake_env.h"
#include "support/report_line.h"
#include "support/soldier_model.h"

namespace musters {
namespace {

using platform::Refusal;
using testing::FakeEnv;
using testing::location_text;
using testing::report_line;

constexpr CallSite FIRST_RUN{0x7000, 0x0001};
const std::string HELD_ELSEWHERE =
    "cannot open for writing: another run of musters, or another program, is writing it; run "
    "musters again when that has ended\n";

std::string roster() {
  testing::SoldierDraft ada;
  ada.name = "Ada";
  ada.rank = 2;
  return testing::record_bytes(ada);
}

struct HeldCase {
  const char* what;
  std::vector<const char*> held;  // by the first run
  CallSite site;                  // of the second run's report
  std::string reason;             // the second run's line on standard error
};

TEST(HeldOutputs, ASecondRunIsTurnedAwayAndChangesNothing) {
  const HeldCase cases[] = {
      {"both outputs held",
       {"soldier.txt", "soldier.cdf"},
       site::OPEN_REPORT,
       "musters: soldier.txt: " + HELD_ELSEWHERE},
      // The first run has closed soldier.txt and still writes soldier.cdf:
      // the report it finished must not be emptied by the second run's
      // way out.
      {"only the export held",
       {"soldier.cdf"},
       site::OPEN_EXPORT,
       "musters: soldier.cdf: " + HELD_ELSEWHERE},
  };
  for (const HeldCase& c : cases) {
    SCOPED_TRACE(c.what);
    FakeEnv env;
    env.put_file("soldier.dat", roster());
    env.put_file("soldier.txt", "the first run's report");
    env.put_file("soldier.cdf", "the first run's export");
    ChannelTable first(env);
    std::int16_t number = 2;
    for (const char* name : c.held)
      first.open_channel(name, number++, ChannelMode::Output, FIRST_RUN);

    // Held by another: a lock violation when the second run holds it.
    const FailureNumber held = failure_of(Refusal::LockViolation, ChannelStep::OpenOutput);
    EXPECT_EQ(run_musters(env), held);

    EXPECT_EQ(env.standard_output, report_line(held, c.site));
    EXPECT_EQ(env.standard_error, c.reason);
    EXPECT_EQ(env.file("soldier.dat"), roster());
    EXPECT_EQ(env.file("soldier.txt"), "the first run's report");
    EXPECT_EQ(env.file("soldier.cdf"), "the first run's export");
    // The second run gave back all it opened; the first still holds its own.
    EXPECT_EQ(env.open_handles(), c.held.size());

    first.close_all_channels(FIRST_RUN);
    EXPECT_EQ(run_musters(env), 0) << "a file was left held";
    EXPECT_EQ(env.file("soldier.txt"), testing::model_run(roster()).report);
  }
}

// Memory that runs out inside the run (here where soldier.cdf's name is
// resolved, as a string is made) is a failure reported like any other.
class MemoryRunsOut final : public FakeEnv {
 public:
  std::string resolve_name(std::string_view name) override {
    if (name == "soldier.cdf") throw std::bad_alloc();
    return FakeEnv::resolve_name(name);
  }
};

TEST(HeldOutputs, MemoryThatRunsOutDuringTheRunEndsInItsReport) {
  MemoryRunsOut env;
  env.put_file("soldier.dat", roster());
  env.put_file("soldier.txt", "old report");
  Failure failure;

  EXPECT_EQ(run_musters(env, &failure), 7);

  EXPECT_EQ(env.standard_output, report_line("Out of memory", location_text(site::OUT_OF_MEMORY)));
  EXPECT_EQ(env.standard_error,
            "musters: " + std::string(failure_sentence(7, env.conventions()).view()) + "\n");
  EXPECT_EQ(failure.number, 7);
  // soldier.txt was opened, so the way out empties it; soldier.dat is kept.
  EXPECT_EQ(env.file("soldier.txt"), "");
  EXPECT_EQ(env.file("soldier.dat"), roster());
  EXPECT_EQ(env.open_handles(), 0u);
}

}  // namespace
}  // namespace musters
