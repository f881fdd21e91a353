// A standard output that refuses writes, or takes fewer bytes than it was
// given, neither ends nor spoils the run: the files come out complete,
// soldier.dat unchanged, and the exit status still tells how the run ended.
#include <sys/stat.h>

#include <string>
#include <vector>

#include "support/failure_rig.h"
#include "support/reason_line.h"
#include "support/text_compare.h"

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

// A write that the system takes only part of (a pipe or a terminal may)
// goes on with the rest of the text, and with nothing beyond it. strace
// answers the listing's second write with "5 bytes taken" and writes none
// of them: those five are all that the listing lacks.
TEST(RefusingStandardOutput, AWriteCutShortGoesOnWithTheRest) {
  ASSERT_TRUE(testing::have_tools({"strace"}));
  ASSERT_TRUE(strace_works()) << "strace cannot trace a child here";
  const std::string roster = joined(living_soldiers(600));
  const testing::ModelOutputs converted = testing::model_run(roster);
  ASSERT_GT(converted.listing.size(), 2u * 8192) << "the listing must take three writes or more";
  testing::ScratchDir dir;
  write_file(dir.file("soldier.dat"), roster);
  const std::string listing = dir.file("listing");

  // The leak checker of a sanitized build cannot work under ptrace.
  const std::string command =
      R"(exec strace -f -qq -o /dev/null -E ASAN_OPTIONS=detect_leaks=0 -e trace=write )"
      R"(-e inject=write:retval=5:when=2 -P "$1" "$0" > "$1")";
  const RunResult run =
      testing::run_process({"bash", "-c", command, testing::musters_binary(), listing}, dir.path());

  EXPECT_EQ(run.exit_status, 0);
  const std::string shown = read_file(listing).value_or("");
  const std::string& expected = converted.listing;
  ASSERT_EQ(shown.size() + 5, expected.size()) << "the listing is not short by the five bytes";
  std::size_t cut = 0;
  while (cut < shown.size() && shown[cut] == expected[cut]) ++cut;
  EXPECT_TRUE(
      testing::same_text("the listing after the cut", expected.substr(cut + 5), shown.substr(cut)));
  expect_files(dir.path(), {roster, converted.report, converted.exported});
}

// Neither stream of a failure's words can change how the run ends: with
// one of them refused, the other still says its part.
TEST(RefusingStandardOutput, AFailureStillEndsWithItsStatus) {
  struct StreamCase {
    const char* redirection;
    bool report_shown, reason_shown;
  };
  const StreamCase cases[] = {
      {">/dev/full", false, true},
      {">&-", false, true},
      {"2>&-", true, false},
      {"2>/dev/full", true, false},
  };
  const std::string roster = joined(living_soldiers(3));
  const std::string reason =
      testing::reason_line("soldier.txt", "cannot open for writing", testing::A_DIRECTORY) +
      testing::folder_in_the_way("soldier.txt");
  // A directory is refused as access is.
  const FailureNumber refused = failure_of(platform::Refusal::AccessDenied, ChannelStep::OpenOutput);
  for (const StreamCase& c : cases) {
    SCOPED_TRACE(c.redirection);
    testing::ScratchDir dir;
    write_file(dir.file("soldier.dat"), roster);
    ASSERT_EQ(::mkdir(dir.file("soldier.txt").c_str(), 0755), 0);

    const RunResult run = testing::run_process(
        {"bash", "-c", std::string(R"(exec "$0" )") + c.redirection, testing::musters_binary()},
        dir.path());

    EXPECT_EQ(run.exit_status, refused);
    EXPECT_EQ(run.standard_output, c.report_shown ? report_line(refused, site::OPEN_REPORT) : "");
    EXPECT_EQ(run.standard_error, c.reason_shown ? reason : "");
    EXPECT_EQ(read_file(dir.file("soldier.dat")), roster);
    EXPECT_FALSE(exists(dir.file("soldier.cdf")));
  }
}

}  // namespace
}  // namespace musters::failure_rig
