// The real binary asked for help, for its version, or given an argument by
// mistake, in a directory where a run would do harm: an old report and no
// roster. Nothing may be created, emptied or changed.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "support/scratch.h"

namespace {

using musters::testing::read_file;
using musters::testing::RunResult;
using musters::testing::ScratchDir;
using musters::testing::write_file;

const std::string OLD_REPORT = "last week's report\r\n";

struct ArgumentCase {
  std::vector<std::string> arguments;
  int status;
  bool usage;          // the usage on standard output
  std::string output;  // else exactly this on standard output
  bool complaint;      // one line on standard error
};

std::set<std::string> entries(const std::string& dir) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

// musters.exe under wine: "/?" and "-?" are Windows' ways of asking for
// help, and the papers are beside the program.
#ifdef MUSTERS_WINDOWS_EXE
constexpr bool WINDOWS = true;
#else
constexpr bool WINDOWS = false;
#endif

TEST(CommandLine, RequestsAndMistakesTouchNoFile) {
  const std::string version_line = std::string("musters ") + MUSTERS_BUILT_VERSION + "\n";
  const ArgumentCase cases[] = {
      {{"--help"}, 0, true, "", false},
      {{"-h"}, 0, true, "", false},
      {{"/?"}, WINDOWS ? 0 : 2, WINDOWS, "", !WINDOWS},
      {{"-?"}, WINDOWS ? 0 : 2, WINDOWS, "", !WINDOWS},
      {{"--version"}, 0, false, version_line, false},
      {{"soldier.dat"}, 2, false, "", true},
      {{"--verbose"}, 2, false, "", true},
      {{"--help", "now"}, 2, false, "", true},
  };
  for (const ArgumentCase& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.arguments));
    ScratchDir dir;
    write_file(dir.file("soldier.txt"), OLD_REPORT);
    const RunResult result = musters::testing::run_musters_bounded(dir.path(), c.arguments);
    EXPECT_EQ(result.exit_status, c.status);
    if (c.usage) {
      EXPECT_EQ(result.standard_output.rfind("Usage: musters\n", 0), 0u) << result.standard_output;
      EXPECT_NE(result.standard_output.find(WINDOWS ? "README.txt" : "man musters"),
                std::string::npos)
          << result.standard_output;
    } else {
      EXPECT_EQ(result.standard_output, c.output);
    }
    if (c.complaint) {
      EXPECT_NE(result.standard_error.find("--help"), std::string::npos) << result.standard_error;
      EXPECT_EQ(result.standard_error.find('\n'), result.standard_error.size() - 1)
          << result.standard_error;
    } else {
      EXPECT_EQ(result.standard_error, "");
    }
    EXPECT_EQ(entries(dir.path()), std::set<std::string>{"soldier.txt"});
    EXPECT_EQ(read_file(dir.file("soldier.txt")).value_or("<missing>"), OLD_REPORT);
  }
}

// The usage or the version is the whole answer: when it cannot be written,
// closed or on a full device, the request failed.
TEST(CommandLine, AnAnswerThatCannotBeWrittenFails) {
  for (const char* request : {"--help", "--version"}) {
    for (const char* redirection : {">&-", ">/dev/full"}) {
      SCOPED_TRACE(std::string(request) + " " + redirection);
      ScratchDir dir;
      write_file(dir.file("soldier.txt"), OLD_REPORT);
      const RunResult result = musters::testing::run_process(
          {"timeout", "30", "sh", "-c", std::string(R"(exec "$0" "$1" )") + redirection,
           musters::testing::musters_binary(), request},
          dir.path());
      EXPECT_EQ(result.exit_status, 1);
      EXPECT_EQ(result.standard_error, "");
      EXPECT_EQ(entries(dir.path()), std::set<std::string>{"soldier.txt"});
    }
  }
}

TEST(CommandLine, NoArgumentsIsTheRun) {
  ScratchDir dir;
  write_file(dir.file("soldier.txt"), OLD_REPORT);
  const RunResult result = musters::testing::run_musters_bounded(dir.path());
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(entries(dir.path()),
            (std::set<std::string>{"soldier.dat", "soldier.txt", "soldier.cdf"}));
  EXPECT_EQ(read_file(dir.file("soldier.txt")).value_or("<missing>"), "");
}

}  // namespace
