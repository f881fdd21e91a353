// The three names are only names: a link may make two of them one file, and
// a name may hold a directory, a FIFO or a device. Each case is a run of the
// real binary in a scratch directory, bounded in time and in file size (a run
// that read its own report back would otherwise grow it without end).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "support/reason_line.h"
#include "support/scratch.h"
#include "support/soldier_model.h"

namespace {

using musters::testing::exists;
using musters::testing::read_file;
using musters::testing::RunResult;
using musters::testing::ScratchDir;
using musters::testing::write_file;

const std::string ROSTER = musters::testing::roster_bytes({
    {.rank = 2, .missions = 14, .kills = 9, .name = "Ada", .armour = 1},
    {.rank = 1, .missions = 3, .name = "Bruno"},
});
const std::string STALE(1000, 's');

// What a file must hold after the run.
enum class After { Missing, Empty, Stale, Report, Export };

struct LinkCase {
  const char* label;
  // Makes the directory's entries; soldier.dat's bytes live at `roster_at`.
  std::function<void(const std::string& dir)> set_up;
  const char* roster_at;
  int status;
  const char* message;  // of the report; null for a normal run
  const char* location;
  std::string reason;  // the line on standard error
  // Where the report and the export must end up, and what they hold.
  const char* report_at;
  After report;
  const char* export_at;
  After exported;
};

void PrintTo(const LinkCase& c, std::ostream* os) { *os << c.label; }

std::string in(const std::string& dir, const std::string& name) { return dir + "/" + name; }

void link_to(const std::string& dir, const std::string& name, const std::string& target) {
  ASSERT_EQ(::symlink(target.c_str(), in(dir, name).c_str()), 0) << name;
}

void roster_in(const std::string& dir, const std::string& name = "soldier.dat") {
  write_file(in(dir, name), ROSTER);
}

using musters::testing::NOT_A_FILE;
using musters::testing::reason_line;
using musters::testing::system_words;

std::string same_as(const char* name, const char* other) {
  return reason_line(name, "cannot open for writing",
                     std::string(musters::testing::SAME_FILE_AS) + other);
}

// POSIX opens a directory for reading, and the channel turns it down;
// Windows refuses it as it refuses any access.
// Windows refuses a folder opened as a file as any access; the name is
// looked at on every system.
std::string directory_roster() {
  return reason_line("soldier.dat", "cannot open for reading", musters::testing::A_DIRECTORY) +
         musters::testing::folder_in_the_way("soldier.dat");
}

const LinkCase CASES[] = {
    // The report linked to the roster, in every way a user could.
    {"ReportSymlinkToRoster",
     [](const std::string& d) {
       roster_in(d);
       link_to(d, "soldier.txt", "soldier.dat");
       write_file(in(d, "soldier.cdf"), STALE);
     },
     "soldier.dat", 55, "File already open", "1000:0020", same_as("soldier.txt", "soldier.dat"),
     nullptr, After::Missing, "soldier.cdf", After::Stale},
    {"ReportHardLinkToRoster",
     [](const std::string& d) {
       roster_in(d);
       ASSERT_EQ(::link(in(d, "soldier.dat").c_str(), in(d, "soldier.txt").c_str()), 0);
     },
     "soldier.dat", 55, "File already open", "1000:0020", same_as("soldier.txt", "soldier.dat"),
     nullptr, After::Missing, "soldier.cdf", After::Missing},
    {"ReportChainOfLinksToRoster",
     [](const std::string& d) {
       roster_in(d);
       std::filesystem::create_directory(in(d, "sub"));
       link_to(d, "sub/middle", "../soldier.dat");
       link_to(d, "soldier.txt", "sub/middle");
     },
     "soldier.dat", 55, "File already open", "1000:0020", same_as("soldier.txt", "soldier.dat"),
     nullptr, After::Missing, "soldier.cdf", After::Missing},
    {"ReportLinkThroughASubdirectory",
     [](const std::string& d) {
       roster_in(d);
       std::filesystem::create_directory(in(d, "sub"));
       link_to(d, "up", "sub/..");
       link_to(d, "soldier.txt", "up/soldier.dat");
     },
     "soldier.dat", 55, "File already open", "1000:0020", same_as("soldier.txt", "soldier.dat"),
     nullptr, After::Missing, "soldier.cdf", After::Missing},
    // The export linked to the roster or to the report: the report was opened
    // and is left empty.
    {"ExportSymlinkToRoster",
     [](const std::string& d) {
       roster_in(d);
       write_file(in(d, "soldier.txt"), STALE);
       link_to(d, "soldier.cdf", "soldier.dat");
     },
     "soldier.dat", 55, "File already open", "1000:0030", same_as("soldier.cdf", "soldier.dat"),
     "soldier.txt", After::Empty, nullptr, After::Missing},
    {"ExportHardLinkToRoster",
     [](const std::string& d) {
       roster_in(d);
       ASSERT_EQ(::link(in(d, "soldier.dat").c_str(), in(d, "soldier.cdf").c_str()), 0);
     },
     "soldier.dat", 55, "File already open", "1000:0030", same_as("soldier.cdf", "soldier.dat"),
     "soldier.txt", After::Empty, nullptr, After::Missing},
    {"ExportSymlinkToReport",
     [](const std::string& d) {
       roster_in(d);
       write_file(in(d, "soldier.txt"), STALE);
       link_to(d, "soldier.cdf", "soldier.txt");
     },
     "soldier.dat", 55, "File already open", "1000:0030", same_as("soldier.cdf", "soldier.txt"),
     "soldier.txt", After::Empty, nullptr, After::Missing},
    {"ExportHardLinkToReport",
     [](const std::string& d) {
       roster_in(d);
       write_file(in(d, "soldier.txt"), STALE);
       ASSERT_EQ(::link(in(d, "soldier.txt").c_str(), in(d, "soldier.cdf").c_str()), 0);
     },
     "soldier.dat", 55, "File already open", "1000:0030", same_as("soldier.cdf", "soldier.txt"),
     "soldier.txt", After::Empty, nullptr, After::Missing},
    // Links to other files are written and read through.
    {"ReportLinkedElsewhere",
     [](const std::string& d) {
       roster_in(d);
       std::filesystem::create_directory(in(d, "out"));
       write_file(in(d, "out/report.txt"), STALE);
       link_to(d, "soldier.txt", "out/report.txt");
     },
     "soldier.dat", 0, nullptr, nullptr, "", "out/report.txt", After::Report, "soldier.cdf",
     After::Export},
    {"ReportLinkedToAFileNotYetThere",
     [](const std::string& d) {
       roster_in(d);
       std::filesystem::create_directory(in(d, "out"));
       link_to(d, "soldier.txt", "out/report.txt");
       link_to(d, "soldier.cdf", in(d, "out/export.cdf"));
     },
     "soldier.dat", 0, nullptr, nullptr, "", "out/report.txt", After::Report, "out/export.cdf",
     After::Export},
    {"ExportLinkedIntoAMissingDirectory",
     [](const std::string& d) {
       roster_in(d);
       link_to(d, "soldier.cdf", "nowhere/export.cdf");
     },
     "soldier.dat", 76, "Path not found", "1000:0030",
     reason_line("soldier.cdf", "cannot create", system_words(ENOENT, "File not found.")),
     "soldier.txt", After::Empty, nullptr, After::Missing},
    {"RosterLinkedElsewhere",
     [](const std::string& d) {
       std::filesystem::create_directory(in(d, "data"));
       roster_in(d, "data/roster.dat");
       link_to(d, "soldier.dat", "data/roster.dat");
     },
     "data/roster.dat", 0, nullptr, nullptr, "", "soldier.txt", After::Report, "soldier.cdf",
     After::Export},
    // Names that hold no file: refused at their open, nothing waits.
    {"RosterIsADirectory",
     [](const std::string& d) { std::filesystem::create_directory(in(d, "soldier.dat")); }, nullptr,
     75, "Path/File access error", "1000:0010", directory_roster(), "soldier.txt", After::Missing,
     "soldier.cdf", After::Missing},
    {"RosterIsAFifo",
     [](const std::string& d) { ASSERT_EQ(::mkfifo(in(d, "soldier.dat").c_str(), 0666), 0); },
     nullptr, 54, "Bad file mode", "1000:0010",
     reason_line("soldier.dat", "cannot open for reading", NOT_A_FILE), "soldier.txt", After::Missing,
     "soldier.cdf", After::Missing},
    {"ReportIsAFifo",
     [](const std::string& d) {
       roster_in(d);
       ASSERT_EQ(::mkfifo(in(d, "soldier.txt").c_str(), 0666), 0);
     },
     "soldier.dat", 54, "Bad file mode", "1000:0020",
     reason_line("soldier.txt", "cannot open for writing", NOT_A_FILE), nullptr, After::Missing,
     "soldier.cdf", After::Missing},
    {"ExportIsAFifo",
     [](const std::string& d) {
       roster_in(d);
       ASSERT_EQ(::mkfifo(in(d, "soldier.cdf").c_str(), 0666), 0);
     },
     "soldier.dat", 54, "Bad file mode", "1000:0030",
     reason_line("soldier.cdf", "cannot open for writing", NOT_A_FILE), "soldier.txt", After::Empty,
     nullptr, After::Missing},
    {"ReportLinkedToADevice",
     [](const std::string& d) {
       roster_in(d);
       link_to(d, "soldier.txt", "/dev/null");
     },
     "soldier.dat", 54, "Bad file mode", "1000:0020",
     reason_line("soldier.txt", "cannot open for writing", NOT_A_FILE), nullptr, After::Missing,
     "soldier.cdf", After::Missing},
};

void expect_holds(const std::string& dir, const char* name, After after) {
  if (name == nullptr) return;
  const musters::testing::ModelOutputs model = musters::testing::model_run(ROSTER);
  const std::optional<std::string> got = read_file(in(dir, name));
  switch (after) {
    case After::Missing:
      EXPECT_FALSE(exists(in(dir, name))) << name << " was created";
      return;
    case After::Empty:
      EXPECT_EQ(got.value_or("<missing>"), "") << name;
      return;
    case After::Stale:
      EXPECT_EQ(got.value_or("<missing>"), STALE) << name;
      return;
    case After::Report:
      EXPECT_EQ(got.value_or("<missing>"), model.report) << name;
      return;
    case After::Export:
      EXPECT_EQ(got.value_or("<missing>"), model.exported) << name;
      return;
  }
}

class LinksAndSpecialFiles : public ::testing::TestWithParam<LinkCase> {};

TEST_P(LinksAndSpecialFiles, RunEndsAsTheCaseSays) {
  const LinkCase& c = GetParam();
  ScratchDir dir;
  c.set_up(dir.path());
  ASSERT_FALSE(HasFailure());
  const RunResult result = musters::testing::run_musters_bounded(
      dir.path(), {}, {.seconds = 20, .max_file_bytes = 1 << 20});
  ASSERT_NE(result.exit_status, 124) << "the run did not end in time";
  EXPECT_EQ(result.exit_status, c.status);
  EXPECT_EQ(result.standard_error, c.reason);
  if (c.message == nullptr) {
    EXPECT_EQ(result.standard_output, musters::testing::model_run(ROSTER).listing);
  } else {
    EXPECT_EQ(result.standard_output, "\r\n" + std::string(c.message) +
                                          " in module MUSTERS  at address " + c.location + "\r\n");
  }
  if (c.roster_at != nullptr) {
    EXPECT_EQ(read_file(in(dir.path(), c.roster_at)).value_or("<missing>"), ROSTER)
        << "the roster changed";
  }
  expect_holds(dir.path(), c.report_at, c.report);
  expect_holds(dir.path(), c.export_at, c.exported);
}

INSTANTIATE_TEST_SUITE_P(Names, LinksAndSpecialFiles, ::testing::ValuesIn(CASES),
                         [](const auto& param_info) { return std::string(param_info.param.label); });

}  // namespace
