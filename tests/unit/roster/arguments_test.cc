/*
 * Checks how a command line is sorted into a run, a request for help or the version, or a mistake,
 * and what the program then does about it. The sorting is tested alone through read_arguments; the
 * other tests go through run_program with a fake environment that keeps its files, its output and
 * a log of calls in memory. Help and version end with status 0, a mistake with 2, and an answer
 * that cannot be written with 1, none of them touching a file. Only an empty command line reaches
 * the roster.
 */
#include "roster/arguments.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/fake_env.h"

namespace musters {
namespace {

using testing::FakeEnv;

// Windows' own ways of asking for help, played on any system.
constexpr std::string_view WINDOWS_HELP[] = {"/?", "-?"};
// Holds the extra help arguments and the closing line of the help text, which takes the place of
// the pointer to the manual page.
const platform::SystemConventions WINDOWS_LIKE{WINDOWS_HELP, "More in README.txt beside musters.exe"};

TEST(Arguments, WhatEachCommandLineAsksFor) {
  struct Case {
    std::vector<std::string_view> arguments;
    Request request;
    // Where the system's own help arguments are "/?" and "-?"; as `request`
    // when unset.
    std::optional<Request> on_windows = std::nullopt;
  };
  // A request counts only as the single argument, spelled exactly: other letter case, a missing
  // dash, an added value or a second argument makes it a mistake. "/?" followed by a file name is
  // therefore a mistake under both conventions.
  const Case cases[] = {
      {{}, Request::Run},
      {{"--help"}, Request::Help},
      {{"-h"}, Request::Help},
      {{"--version"}, Request::Version},
      {{"/?"}, Request::Mistake, Request::Help},
      {{"/?", "soldier.dat"}, Request::Mistake},
      {{"-?"}, Request::Mistake, Request::Help},
      {{"-?", "/?"}, Request::Mistake},
      {{"/h"}, Request::Mistake},
      {{"/"}, Request::Mistake},
      // The roster named on the command line, as a user might try.
      {{"soldier.dat"}, Request::Mistake},
      {{""}, Request::Mistake},
      {{"-"}, Request::Mistake},
      {{"--"}, Request::Mistake},
      {{"--HELP"}, Request::Mistake},
      {{"-help"}, Request::Mistake},
      {{"--version=2"}, Request::Mistake},
      {{"-v"}, Request::Mistake},
      {{"--help", "soldier.dat"}, Request::Mistake},
      {{"--version", "--version"}, Request::Mistake},
  };
  for (const Case& c : cases) {
    const std::string shown =
        ::testing::PrintToString(std::vector<std::string>(c.arguments.begin(), c.arguments.end()));
    EXPECT_EQ(read_arguments(c.arguments), c.request) << shown;
    // For "/?" the first check expects Mistake and this one Help; for "-h", which sets no
    // on_windows, both expect Help.
    EXPECT_EQ(read_arguments(c.arguments, WINDOWS_LIKE), c.on_windows.value_or(c.request)) << shown;
  }
}

// A directory where a run would do harm: an old report and no roster, so a
// run would create soldier.dat and empty soldier.txt.
struct Answered {
  int status;
  std::string output;
  std::string error;
};

// Each call builds a fresh environment, so no answer can depend on an earlier one. The checks on
// the files sit here and so hold for every request sent through this helper.
Answered answer(std::vector<std::string_view> arguments,
                const platform::SystemConventions& conventions = {}) {
  FakeEnv env;
  env.system_conventions = conventions;
  env.put_file("soldier.txt", "last week's report");
  // An unlikely version number, so that the version test can only pass if the number given here is
  // the one printed.
  const int status = run_program(env, arguments, "9.8.7");
  EXPECT_TRUE(env.call_log().empty()) << "a file was touched";
  EXPECT_FALSE(env.has_file("soldier.dat"));
  EXPECT_EQ(env.file("soldier.txt"), "last week's report");
  return {status, env.standard_output, env.standard_error};
}

TEST(Arguments, RequestsAreAnsweredWithoutTouchingAFile) {
  const Answered help = answer({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.error, "");
  for (const char* told : {"Usage: musters\n", "soldier.dat", "soldier.txt", "soldier.cdf",
                           "current directory", "takes no arguments", "README", "man musters"}) {
    EXPECT_NE(help.output.find(told), std::string::npos) << told;
  }
  EXPECT_EQ(answer({"-h"}).output, help.output);

  // Where "/?" asks for help the usage names it, and the papers are where
  // that system keeps them.
  const Answered windows = answer({"/?"}, WINDOWS_LIKE);
  EXPECT_EQ(windows.status, 0);
  EXPECT_EQ(windows.error, "");
  // The line break straight after "-?" shows that the list of help arguments ends there.
  EXPECT_NE(windows.output.find("musters --help | -h | /? | -?\n"), std::string::npos)
      << windows.output;
  EXPECT_NE(windows.output.find("\nMore in README.txt beside musters.exe\n"), std::string::npos)
      << windows.output;
  EXPECT_EQ(windows.output.find("man musters"), std::string::npos) << windows.output;
  EXPECT_EQ(answer({"--help"}, WINDOWS_LIKE).output, windows.output);
  EXPECT_EQ(answer({"-?"}, WINDOWS_LIKE).output, windows.output);
  // The other way round: where "/?" is not a help argument, the help must not offer it.
  EXPECT_EQ(help.output.find("/?"), std::string::npos) << help.output;

  const Answered version = answer({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.output, "musters 9.8.7\n");
  EXPECT_EQ(version.error, "");

  // "/?" and "-?" are mistakes here because answer is called without conventions, and the default
  // ones do not include them.
  const std::vector<std::vector<std::string_view>> mistakes = {
      {"soldier.dat"}, {"--help", "x"}, {"--verbose"}, {"/?"}, {"-?"}};
  for (const auto& mistaken : mistakes) {
    const Answered mistake = answer(mistaken);
    EXPECT_EQ(mistake.status, 2);
    EXPECT_EQ(mistake.output, "");
    // One line, pointing to the help.
    EXPECT_EQ(mistake.error.find('\n'), mistake.error.size() - 1) << mistake.error;
    EXPECT_NE(mistake.error.find("takes no arguments"), std::string::npos) << mistake.error;
    EXPECT_NE(mistake.error.find("--help"), std::string::npos) << mistake.error;
  }
}

TEST(Arguments, AnAnswerThatCannotBeWrittenIsNoSuccess) {
  for (const std::string_view request : {"--help", "--version"}) {
    FakeEnv env;
    // Makes writing to standard output fail, which must turn an otherwise good request into status
    // 1.
    env.standard_output_refusal = platform::Refusal::DiskFull;
    const std::vector<std::string_view> arguments = {request};
    EXPECT_EQ(run_program(env, arguments, "1.0.0"), 1) << request;
    EXPECT_TRUE(env.call_log().empty());
  }
}

TEST(Arguments, NoArgumentsIsTheRun) {
  FakeEnv env;
  env.put_file("soldier.txt", "last week's report");
  EXPECT_EQ(run_program(env, {}, "1.0.0"), 0);
  EXPECT_TRUE(env.has_file("soldier.dat"));
  // The roster has only just been created and holds no soldiers, so last week's report is replaced
  // by an empty one, while the export still gets its heading line.
  EXPECT_EQ(env.file("soldier.txt"), "");
  EXPECT_EQ(env.file("soldier.cdf").substr(0, 5), "Name,");
}

}  // namespace
}  // namespace musters
