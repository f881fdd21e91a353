// The three names are only names: a link may make two of them one file, and
// a name may hold a directory, a FIFO or a device. Each case is a run of the
// real binary in a scratch directory, bounded in time and in file size (a run
// that read its own report back would otherwise grow it without end).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "runtime/failure.h"
#include "runtime/failure_rules.h"
#include "support/reason_line.h"
#include "support/report_line.h"
#include "support/scratch.h"
#include "support/soldier_model.h"
#include "support/tools.h"

namespace {

namespace site = musters::site;
using musters::ChannelStep;
using musters::failure_of;
using musters::platform::Refusal;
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
  std::optional<musters::FailureNumber> failure;  // none: a normal run
  musters::CallSite site;                         // of the report
  std::string reason;                             // the line on standard error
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
using musters::testing::report_line;
using musters::testing::system_words;

// An output that is another of the three files: the channels' own refusal.
constexpr musters::FailureNumber ALREADY_OPEN = musters::error::FILE_ALREADY_OPEN;
// A run without a report has no place of call to show.
constexpr musters::CallSite NO_SITE{};

std::string same_as(const char* name, const char* other) {
  return reason_line(name, "cannot open for writing",
                     std::string(musters::testing::SAME_FILE_AS) + other);
}

// POSIX opens a directory for reading, and the channel turns it down;
// Windows refuses it as it refuses any access.
// Windows refuses a folder opened as a file as any access; the name is
// looked at on every system. Either way it is refused as access is.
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
     "soldier.dat", ALREADY_OPEN, site::OPEN_REPORT, same_as("soldier.txt", "soldier.dat"), nullptr,
     After::Missing, "soldier.cdf", After::Stale},
    {"ReportHardLinkToRoster",
     [](const std::string& d) {
       roster_in(d);
       ASSERT_EQ(::link(in(d, "soldier.dat").c_str(), in(d, "soldier.txt").c_str()), 0);
     },
     "soldier.dat", ALREADY_OPEN, site::OPEN_REPORT, same_as("soldier.txt", "soldier.dat"), nullptr,
     After::Missing, "soldier.cdf", After::Missing},
    {"ReportChainOfLinksToRoster",
     [](const std::string& d) {
       roster_in(d);
       std::filesystem::create_directory(in(d, "sub"));
       link_to(d, "sub/middle", "../soldier.dat");
       link_to(d, "soldier.txt", "sub/middle");
     },
     "soldier.dat", ALREADY_OPEN, site::OPEN_REPORT, same_as("soldier.txt", "soldier.dat"), nullptr,
     After::Missing, "soldier.cdf", After::Missing},
    {"ReportLinkThroughASubdirectory",
     [](const std::string& d) {
       roster_in(d);
       std::filesystem::create_directory(in(d, "sub"));
       link_to(d, "up", "sub/..");
       link_to(d, "soldier.txt", "up/soldier.dat");
     },
     "soldier.dat", ALREADY_OPEN, site::OPEN_REPORT, same_as("soldier.txt", "soldier.dat"), nullptr,
     After::Missing, "soldier.cdf", After::Missing},
    // The export linked to the roster or to the report: the report was opened
    // and is left empty.
    {"ExportSymlinkToRoster",
     [](const std::string& d) {
       roster_in(d);
       write_file(in(d, "soldier.txt"), STALE);
       link_to(d, "soldier.cdf", "soldier.dat");
     },
     "soldier.dat", ALREADY_OPEN, site::OPEN_EXPORT, same_as("soldier.cdf", "soldier.dat"),
     "soldier.txt", After::Empty, nullptr, After::Missing},
    {"ExportHardLinkToRoster",
     [](const std::string& d) {
       roster_in(d);
       ASSERT_EQ(::link(in(d, "soldier.dat").c_str(), in(d, "soldier.cdf").c_str()), 0);
     },
     "soldier.dat", ALREADY_OPEN, site::OPEN_EXPORT, same_as("soldier.cdf", "soldier.dat"),
     "soldier.txt", After::Empty, nullptr, After::Missing},
    {"ExportSymlinkToReport",
     [](const std::string& d) {
       roster_in(d);
       write_file(in(d, "soldier.txt"), STALE);
       link_to(d, "soldier.cdf", "soldier.txt");
     },
     "soldier.dat", ALREADY_OPEN, site::OPEN_EXPORT, same_as("soldier.cdf", "soldier.txt"),
     "soldier.txt", After::Empty, nullptr, After::Missing},
    {"ExportHardLinkToReport",
     [](const std::string& d) {
       roster_in(d);
       write_file(in(d, "soldier.txt"), STALE);
       ASSERT_EQ(::link(in(d, "soldier.txt").c_str(), in(d, "soldier.cdf").c_str()), 0);
     },
     "soldier.dat", ALREADY_OPEN, site::OPEN_EXPORT, same_as("soldier.cdf", "soldier.txt"),
     "soldier.txt", After::Empty, nullptr, After::Missing},
    // Links to other files are written and read through.
    {"ReportLinkedElsewhere",
     [](const std::string& d) {
       roster_in(d);
       std::filesystem::create_directory(in(d, "out"));
       write_file(in(d, "out/report.txt"), STALE);
       link_to(d, "soldier.txt", "out/report.txt");
     },
     "soldier.dat", std::nullopt, NO_SITE, "", "out/report.txt", After::Report, "soldier.cdf",
     After::Export},
    {"ReportLinkedToAFileNotYetThere",
     [](const std::string& d) {
       roster_in(d);
       std::filesystem::create_directory(in(d, "out"));
       link_to(d, "soldier.txt", "out/report.txt");
       link_to(d, "soldier.cdf", in(d, "out/export.cdf"));
     },
     "soldier.dat", std::nullopt, NO_SITE, "", "out/report.txt", After::Report, "out/export.cdf",
     After::Export},
    {"ExportLinkedIntoAMissingDirectory",
     [](const std::string& d) {
       roster_in(d);
       link_to(d, "soldier.cdf", "nowhere/export.cdf");
     },
     "soldier.dat", failure_of(Refusal::PathNotFound, ChannelStep::CreateOutput), site::OPEN_EXPORT,
     reason_line("soldier.cdf", "cannot create", system_words(ENOENT, "File not found.")),
     "soldier.txt", After::Empty, nullptr, After::Missing},
    {"RosterLinkedElsewhere",
     [](const std::string& d) {
       std::filesystem::create_directory(in(d, "data"));
       roster_in(d, "data/roster.dat");
       link_to(d, "soldier.dat", "data/roster.dat");
     },
     "data/roster.dat", std::nullopt, NO_SITE, "", "soldier.txt", After::Report, "soldier.cdf",
     After::Export},
    // Names that hold no file: refused at their open, nothing waits. A FIFO
    // or a device is refused for its kind.
    {"RosterIsADirectory",
     [](const std::string& d) { std::filesystem::create_directory(in(d, "soldier.dat")); }, nullptr,
     failure_of(Refusal::AccessDenied, ChannelStep::OpenRecord), site::OPEN_ROSTER,
     directory_roster(), "soldier.txt", After::Missing, "soldier.cdf", After::Missing},
    {"RosterIsAFifo",
     [](const std::string& d) { ASSERT_EQ(::mkfifo(in(d, "soldier.dat").c_str(), 0666), 0); },
     nullptr, failure_of(Refusal::SpecialFile, ChannelStep::OpenRecord), site::OPEN_ROSTER,
     reason_line("soldier.dat", "cannot open for reading", NOT_A_FILE), "soldier.txt", After::Missing,
     "soldier.cdf", After::Missing},
    {"ReportIsAFifo",
     [](const std::string& d) {
       roster_in(d);
       ASSERT_EQ(::mkfifo(in(d, "soldier.txt").c_str(), 0666), 0);
     },
     "soldier.dat", failure_of(Refusal::SpecialFile, ChannelStep::OpenOutput), site::OPEN_REPORT,
     reason_line("soldier.txt", "cannot open for writing", NOT_A_FILE), nullptr, After::Missing,
     "soldier.cdf", After::Missing},
    {"ExportIsAFifo",
     [](const std::string& d) {
       roster_in(d);
       ASSERT_EQ(::mkfifo(in(d, "soldier.cdf").c_str(), 0666), 0);
     },
     "soldier.dat", failure_of(Refusal::SpecialFile, ChannelStep::OpenOutput), site::OPEN_EXPORT,
     reason_line("soldier.cdf", "cannot open for writing", NOT_A_FILE), "soldier.txt", After::Empty,
     nullptr, After::Missing},
    {"ReportLinkedToADevice",
     [](const std::string& d) {
       roster_in(d);
       link_to(d, "soldier.txt", "/dev/null");
     },
     "soldier.dat", failure_of(Refusal::SpecialFile, ChannelStep::OpenOutput), site::OPEN_REPORT,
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
  EXPECT_EQ(result.exit_status, c.failure.value_or(0));
  EXPECT_EQ(result.standard_error, c.reason);
  if (!c.failure) {
    EXPECT_EQ(result.standard_output, musters::testing::model_run(ROSTER).listing);
  } else {
    EXPECT_EQ(result.standard_output, report_line(*c.failure, c.site));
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

// Waits up to ten seconds for `condition`, looking every 20 ms.
bool within_seconds(const std::function<bool()>& condition) {
  for (int tries = 0; tries < 500; ++tries) {
    if (condition()) return true;
    ::usleep(20000);
  }
  return false;
}

std::string process_file(int pid, const std::string& name) {
  return "/proc/" + std::to_string(pid) + "/" + name;
}

// Whether a running process has a descriptor open on `path`. By name, not
// by number: a test runner may hand its children descriptors of its own.
bool has_open(int pid, const std::string& path) {
  std::error_code error;
  for (const auto& fd : std::filesystem::directory_iterator(process_file(pid, "fd"), error)) {
    std::error_code gone;
    if (std::filesystem::read_symlink(fd.path(), gone) == path) return true;
  }
  return false;
}

// Asleep without the FIFO open: in its open, waiting for its other end
// (the script does nothing else before it).
bool blocked_opening(int pid, const std::string& fifo) {
  const std::string stat = read_file(process_file(pid, "stat")).value_or("");
  const auto after_name = stat.rfind(") ");
  return after_name != std::string::npos && stat.compare(after_name + 2, 1, "S") == 0 &&
         !has_open(pid, fifo);
}

// A program at the other end of a FIFO waits in its open until someone
// opens this end. musters never opens it, so the program is neither woken
// nor cut off: a writer woken and then left would die of SIGPIPE at its next
// write, a reader woken would read an end.
TEST(SpecialFiles, AFifoIsRefusedWithoutWakingTheProgramAtItsOtherEnd) {
  if (musters::testing::WINDOWS_BINARY) {
    GTEST_SKIP() << "Windows has no FIFOs, and no way to tell the Unix ones that wine shows it "
                    "from files without opening them";
  }
  struct Case {
    const char* fifo;
    const char* waiting;  // the program at the other end, as a shell script
    musters::CallSite site;
    ChannelStep step;
    const char* doing;
    const char* sent;      // what the test writes to release a reader
    const char* received;  // what it reads from a writer it releases
  };
  const Case cases[] = {
      {"soldier.dat", "exec 9>soldier.dat; sleep 1; echo saved >&9", site::OPEN_ROSTER,
       ChannelStep::OpenRecord, "cannot open for reading", nullptr, "saved\n"},
      {"soldier.txt", "exec 9<soldier.txt; cat <&9", site::OPEN_REPORT, ChannelStep::OpenOutput,
       "cannot open for writing", "read\n", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fifo);
    ScratchDir dir;
    if (std::string(c.fifo) != "soldier.dat") roster_in(dir.path());
    ASSERT_EQ(::mkfifo(in(dir.path(), c.fifo).c_str(), 0666), 0);
    const std::string fifo = in(std::filesystem::canonical(dir.path()).string(), c.fifo);
    musters::testing::StartedProcess other({"sh", "-c", c.waiting}, dir.path());
    ASSERT_TRUE(within_seconds([&] { return blocked_opening(other.pid(), fifo); }))
        << "the program never came to wait at the FIFO";

    const RunResult result = musters::testing::run_musters_bounded(dir.path());

    // Refused for its kind.
    const musters::FailureNumber refused = failure_of(Refusal::SpecialFile, c.step);
    EXPECT_EQ(result.exit_status, refused);
    EXPECT_EQ(result.standard_output, report_line(refused, c.site));
    EXPECT_EQ(result.standard_error, reason_line(c.fifo, c.doing, NOT_A_FILE));
    // Still waiting where it was: never woken.
    ::usleep(200000);
    EXPECT_FALSE(other.ended()) << "the program at the other end has ended";
    EXPECT_TRUE(blocked_opening(other.pid(), fifo)) << "the program at the other end was woken";
    // Released by an end of our own, it goes on as it would have. Opened
    // without waiting, as a program woken before may be gone already.
    std::string got;
    const int end = ::open(in(dir.path(), c.fifo).c_str(),
                           (c.sent != nullptr ? O_WRONLY : O_RDONLY) | O_NONBLOCK);
    if (end >= 0) {
      ::fcntl(end, F_SETFL, 0);
      if (c.sent != nullptr) {
        EXPECT_EQ(::write(end, c.sent, std::strlen(c.sent)),
                  static_cast<ssize_t>(std::strlen(c.sent)));
      } else {
        char buffer[64];
        for (ssize_t n = 0; (n = ::read(end, buffer, sizeof buffer)) > 0;)
          got.append(buffer, static_cast<std::size_t>(n));
      }
      ::close(end);
    }
    const RunResult other_ended = other.finish(20);
    EXPECT_EQ(other_ended.exit_status, 0) << "141 is SIGPIPE";
    if (c.received != nullptr) {
      EXPECT_EQ(got, c.received);
    } else {
      EXPECT_EQ(other_ended.standard_output, c.sent);
    }
  }
}

// The first child of a process, 0 when it has none.
int child_of(int pid) {
  const std::string children =
      read_file(process_file(pid, "task/" + std::to_string(pid) + "/children")).value_or("");
  return std::atoi(children.c_str());
}

// A program that saves the roster writes a new file and renames it over
// soldier.dat, and may do so while musters opens its files. An output
// linked to soldier.dat then leads to the new roster, which the open of the
// roster never saw: it must still be refused, and the new roster kept. Made
// certain by strace, which holds musters up right after the roster is
// opened (its first fcntl) while the test saves the new one.
TEST(Renames, ARosterSavedBetweenTheOpensIsNeverWrittenOver) {
  if (musters::testing::WINDOWS_BINARY) {
    GTEST_SKIP() << "strace would hold up wine's calls, not the program's; the Windows layer's "
                    "part is played in-process (win32_env_test.cc) and the rule in channels_test.cc";
  }
  ASSERT_TRUE(musters::testing::have_tools({"strace"}));
  const std::string saved = musters::testing::roster_bytes({{.rank = 3, .name = "Saved"}});
  struct Case {
    const char* output;
    musters::CallSite site;
    const char* other;  // the other output, and what it holds afterwards
    After other_after;
  };
  // soldier.txt was opened before soldier.cdf was refused, and is left
  // empty, as when it is refused for a link that was there all along.
  const Case cases[] = {{"soldier.txt", site::OPEN_REPORT, "soldier.cdf", After::Stale},
                        {"soldier.cdf", site::OPEN_EXPORT, "soldier.txt", After::Empty}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.output);
    ScratchDir dir;
    const std::string path = std::filesystem::canonical(dir.path()).string();
    roster_in(path);
    link_to(path, c.output, "soldier.dat");
    write_file(in(path, c.other), STALE);
    musters::testing::StartedProcess traced(
        {"strace", "-f", "-qq", "-o", "/dev/null", "-E", "ASAN_OPTIONS=detect_leaks=0", "-P",
         in(path, "soldier.dat"), "-e", "trace=fcntl", "-e", "inject=fcntl:delay_exit=2000000:when=1",
         musters::testing::musters_binary()},
        path);
    int musters_pid = 0;
    ASSERT_TRUE(within_seconds([&] {
      musters_pid = child_of(traced.pid());
      return musters_pid > 0 && has_open(musters_pid, in(path, "soldier.dat"));
    })) << "musters never opened soldier.dat";
    write_file(in(path, "soldier.new"), saved);
    ASSERT_EQ(std::rename(in(path, "soldier.new").c_str(), in(path, "soldier.dat").c_str()), 0);
    // Opened so far: the roster, which has lost its name, and nothing else.
    ASSERT_FALSE(has_open(musters_pid, in(path, "soldier.dat")) ||
                 has_open(musters_pid, in(path, "soldier.txt")))
        << "the roster was saved too late to test anything";

    const RunResult result = traced.finish(30);

    EXPECT_EQ(result.exit_status, ALREADY_OPEN);
    EXPECT_EQ(result.standard_output, report_line(ALREADY_OPEN, c.site));
    EXPECT_EQ(result.standard_error, same_as(c.output, "soldier.dat"));
    EXPECT_EQ(read_file(in(path, "soldier.dat")).value_or("<missing>"), saved)
        << "the saved roster was written over";
    expect_holds(path, c.other, c.other_after);
  }
}

}  // namespace
