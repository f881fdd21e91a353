// Runs of musters.exe under wine that only Windows has, or that reach the
// Win32 file services from outside: a file another program holds and shares
// nothing of, a read-only file for an ordinary user, a folder that is gone,
// a full disk, no standard output, folder names beyond ASCII.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "support/clean_run.h"
#include "support/failure_rig.h"
#include "support/reason_line.h"
#include "support/scratch.h"
#include "support/soldier_model.h"
#include "support/tmux_pane.h"

namespace musters::failure_rig {
namespace {

using platform::Refusal;
using testing::run_process;
using testing::ScratchDir;

const std::vector<std::string> RECORDS = living_soldiers(3);

// hold_file.exe holding one file of `dir` while the object lives.
class HeldFile {
 public:
  HeldFile(const ScratchDir& dir, const std::string& name) : release_(dir.file("release")) {
    const std::string command = "cd '" + dir.path() + "' && WINEDEBUG=-all timeout " +
                                std::to_string(MUSTERS_RUN_LIMIT) + " wine '" MUSTERS_HOLD_EXE "' " +
                                name + " release";
    pipe_ = ::popen(command.c_str(), "r");
    char line[16] = {};
    held_ = pipe_ != nullptr && std::fgets(line, sizeof line, pipe_) != nullptr &&
            std::string(line).rfind("held", 0) == 0;
  }
  ~HeldFile() {
    testing::write_file(release_, "");
    if (pipe_ != nullptr) ::pclose(pipe_);
  }
  HeldFile(const HeldFile&) = delete;
  HeldFile& operator=(const HeldFile&) = delete;

  bool held() const { return held_; }

 private:
  std::string release_;
  FILE* pipe_ = nullptr;
  bool held_ = false;
};

// Wine's words for the Windows errors these runs meet.
constexpr std::string_view SHARING_VIOLATION = "Sharing violation.";
constexpr std::string_view ACCESS_DENIED = "Access denied.";
constexpr std::string_view PATH_NOT_FOUND = "Path not found.";
constexpr std::string_view DISK_FULL = "Disk full.";

// The line musters writes on standard error, which ends what the run's
// standard error holds: wine (a prefix it makes) or the shell (a folder
// gone) may have written lines of their own before it.
void expect_last_line(const RunResult& run, const std::string& line) {
  EXPECT_TRUE(run.standard_error.ends_with(line)) << run.standard_error << "\nwithout\n" << line;
}

// Held without sharing: a sharing violation, at every access a roster asks.
TEST(HeldWithoutSharing, IsALockViolationAtThatOpen) {
  struct Case {
    const char* held;
    CallSite site;
    ChannelStep step;
    const char* doing;
    Files before;
    Files after;
  };
  const std::string roster = joined(RECORDS);
  const Case cases[] = {
      {"soldier.dat",
       site::OPEN_ROSTER,
       ChannelStep::OpenRecord,
       "cannot open for reading",
       {roster, {}, {}},
       {roster, std::nullopt, std::nullopt}},
      {"soldier.txt",
       site::OPEN_REPORT,
       ChannelStep::OpenOutput,
       "cannot open for writing",
       {roster, "old report", {}},
       {roster, "old report", std::nullopt}},
      // soldier.txt was opened (and so created) before: closing it empties it.
      {"soldier.cdf",
       site::OPEN_EXPORT,
       ChannelStep::OpenOutput,
       "cannot open for writing",
       {roster, {}, "old export"},
       {roster, "", "old export"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.held);
    ScratchDir dir;
    write_files(dir.path(), c.before);
    RunResult run;
    {
      HeldFile holder(dir, c.held);
      ASSERT_TRUE(holder.held()) << "hold_file.exe could not hold " << c.held << " (wine is needed)";
      run = testing::run_musters(dir.path());
    }
    const FailureNumber failure = failure_of(Refusal::LockViolation, c.step);
    EXPECT_EQ(run.exit_status, failure);
    EXPECT_EQ(run.standard_output, report_line(failure, c.site));
    // Most often a spreadsheet that shows soldier.cdf: the hint says what to do.
    EXPECT_EQ(run.standard_error,
              testing::reason_line(c.held, c.doing, SHARING_VIOLATION) +
                  testing::hint_line("another program has " + std::string(c.held) +
                                     " open (a spreadsheet showing it, say): close it there, then "
                                     "run musters again"));
    std::filesystem::remove(dir.file("release"));
    expect_files(dir.path(), c.after);
  }
}

// A window that Explorer opened for musters.exe alone closes when it ends:
// there a normal run says how many soldiers went where, and waits for a key
// before the window goes. Started from a console that others share (a
// script's, cmd's) it ends at once, as it always did.
TEST(ConsoleOfItsOwn, KeepsTheWindowOpenUntilAKey) {
  ScratchDir work;
  const std::string roster = joined(RECORDS);
  write_file(work.file("soldier.dat"), roster);
  testing::PaneRun own;
  own.own_console = true;
  own.columns = 200;  // the summary's line whole
  testing::TmuxPane pane(own, work.path());
  pane.go();
  const std::string summary = "musters: 3 soldiers written to soldier.txt and soldier.cdf in " +
                              testing::folder_as_shown(work.path());
  ASSERT_TRUE(pane.wait_for_text("Press any key to close this window.")) << pane.screen_text();
  EXPECT_NE(pane.screen_text().find(summary), std::string::npos) << pane.screen_text();
  EXPECT_FALSE(
      testing::TmuxPane::wait_until([&] { return pane.finished(); }, std::chrono::milliseconds(1500)))
      << "the window did not wait for a key";
  pane.type("x");
  ASSERT_TRUE(testing::TmuxPane::wait_until([&] { return pane.finished(); })) << pane.screen_text();
  EXPECT_EQ(pane.exit_status(), "0\n");
  const testing::ModelOutputs expected = testing::model_run(roster);
  expect_files(work.path(), {roster, expected.report, expected.exported});
}

TEST(ConsoleOfItsOwn, ASharedConsoleEndsAtOnce) {
  struct Case {
    const char* what;
    bool from_cmd;
  };
  for (const Case& c : {Case{"started by another program", false}, Case{"started by cmd", true}}) {
    SCOPED_TRACE(c.what);
    ScratchDir work;
    write_file(work.file("soldier.dat"), joined(RECORDS));
    testing::PaneRun shared;
    shared.from_cmd = c.from_cmd;
    testing::TmuxPane pane(shared, work.path());
    pane.go();
    // No key is ever sent.
    ASSERT_TRUE(testing::TmuxPane::wait_until([&] { return pane.finished(); })) << pane.screen_text();
    EXPECT_EQ(pane.exit_status(), "0\n");
    ASSERT_TRUE(pane.wait_for_text(testing::END_MARK)) << pane.screen_text();
    EXPECT_EQ(pane.screen_text().find("Press any key"), std::string::npos) << pane.screen_text();
    EXPECT_EQ(pane.screen_text().find("soldiers written"), std::string::npos) << pane.screen_text();
  }
}

// Under wine the read-only attribute is the owner's write permission, which
// root ignores: the run is made as an ordinary user, with a wine prefix of
// its own.
TEST(ReadOnlyReport, IsAnAccessErrorForAnOrdinaryUser) {
  if (testing::shell("command -v setpriv >/dev/null") != 0)
    GTEST_SKIP() << "setpriv (util-linux) is needed";
  if (::geteuid() != 0) GTEST_SKIP() << "needs root, to run as another user";
  ScratchDir dir;
  ScratchDir home;
  // The build tree may be out of the user's reach (under /root): the user
  // runs a copy.
  const std::string exe = home.file("musters.exe");
  std::filesystem::copy_file(MUSTERS_WINDOWS_EXE, exe);
  ASSERT_EQ(::chown(home.path().c_str(), 65534, 65534), 0);
  const std::string roster = joined(RECORDS);
  write_files(dir.path(), {roster, "kept", std::nullopt});
  ASSERT_EQ(::chmod(dir.file("soldier.txt").c_str(), 0444), 0);
  const RunResult run =
      run_process({"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--", "env",
                   "HOME=" + home.path(), "WINEPREFIX=" + home.path() + "/wine", "WINEDEBUG=-all",
                   "LC_ALL=C.UTF-8", "timeout", std::to_string(MUSTERS_RUN_LIMIT), "wine", exe},
                  dir.path());
  const FailureNumber failure = failure_of(Refusal::AccessDenied, ChannelStep::OpenOutput);
  EXPECT_EQ(run.exit_status, failure) << run.standard_error;
  EXPECT_EQ(run.standard_output, report_line(failure, site::OPEN_REPORT));
  expect_last_line(run,
                   testing::reason_line("soldier.txt", "cannot open for writing", ACCESS_DENIED));
  expect_files(dir.path(), {roster, "kept", std::nullopt});
}

// A folder removed while the shell still stands in it.
TEST(RemovedFolder, IsPathNotFound) {
  ScratchDir dir;
  const std::string gone = dir.file("gone");
  const RunResult run =
      run_process({"sh", "-c", "mkdir \"$1\" && cd \"$1\" && rmdir \"$1\" && exec \"$2\"",
                   "in_removed", gone, testing::musters_binary()},
                  dir.path());
  // The roster is missing from a folder that is gone: creating it finds no folder.
  const FailureNumber failure = failure_of(Refusal::PathNotFound, ChannelStep::CreateRecord);
  EXPECT_EQ(run.exit_status, failure);
  EXPECT_EQ(run.standard_output, report_line(failure, site::OPEN_ROSTER));
  expect_last_line(run, testing::reason_line("soldier.dat", "cannot create", PATH_NOT_FOUND));
  EXPECT_FALSE(testing::exists(gone));
}

// No standard output at all, or one that takes nothing: the listing is
// lost, the run and its files are not.
TEST(StandardOutput, MissingOrFullIsNoFailure) {
  const char* const redirections[] = {">&-", ">/dev/full"};
  const std::string roster = joined(RECORDS);
  const testing::ModelOutputs expected = testing::model_run(roster);
  for (const char* redirection : redirections) {
    SCOPED_TRACE(redirection);
    ScratchDir dir;
    write_file(dir.file("soldier.dat"), roster);
    const RunResult run = run_process({"sh", "-c", std::string("exec \"$1\" ") + redirection,
                                       "without_output", testing::musters_binary()},
                                      dir.path());
    EXPECT_EQ(run.exit_status, 0) << run.standard_error;
    expect_files(dir.path(), {roster, expected.report, expected.exported});
  }
}

TEST(FullDisk, IsNoRoomWithEveryFileInOrder) {
  const std::vector<std::string> records = living_soldiers(20);
  const std::string roster = joined(records);
  // soldier.dat, soldier.txt and soldier.cdf get a page each; the second
  // page of soldier.txt is not there.
  Tmpfs disk(3);
  if (!disk.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here (needs root)";
  write_file(disk.path() + "/soldier.dat", roster);
  const FailureNumber failure = failure_of(Refusal::DiskFull, ChannelStep::Write);
  const Outcome expected =
      after_report_fills(records, page_size(), page_size(), failure, DISK_FULL, DISK_FULL);
  const RunResult run = testing::run_musters(disk.path());
  EXPECT_EQ(run.exit_status, failure);
  EXPECT_EQ(run.standard_output, expected.standard_output);
  EXPECT_EQ(run.standard_error, expected.standard_error);
  expect_files(disk.path(), {roster, expected.report, expected.exported});
}

// The reason line is English whatever the user's language: Windows is asked
// for its words in English (wine in a French locale answers in French when
// asked in the user's language).
TEST(ReasonLine, IsInEnglishInAFrenchLocale) {
  if (testing::shell("command -v localedef >/dev/null && [ -d /usr/share/i18n/locales ]") != 0)
    GTEST_FAIL() << "localedef and the locales' sources (Debian: locales) are needed";
  ScratchDir locales;
  ASSERT_EQ(testing::shell("localedef -i fr_FR -f UTF-8 '" + locales.file("fr_FR.UTF-8") +
                           "' >/dev/null 2>&1"),
            0);
  const std::vector<std::string> french = {"env",
                                           "LOCPATH=" + locales.path(),
                                           "LC_ALL=fr_FR.UTF-8",
                                           "WINEDEBUG=-all",
                                           "timeout",
                                           std::to_string(MUSTERS_RUN_LIMIT),
                                           "wine"};
  ScratchDir dir;
  // wine speaks French there.
  std::vector<std::string> type = french;
  type.insert(type.end(), {"cmd", "/c", "type", "missing"});
  const RunResult shown = run_process(type, dir.path());
  ASSERT_EQ(shown.standard_output.find("File not found"), std::string::npos)
      << "the locale did not make wine French: " << shown.standard_output;
  // A link into a folder that is not there: creating soldier.txt finds no file.
  std::filesystem::create_symlink(dir.file("gone/soldier.txt"), dir.file("soldier.txt"));
  write_file(dir.file("soldier.dat"), joined(RECORDS));
  std::vector<std::string> musters = french;
  musters.emplace_back(MUSTERS_WINDOWS_EXE);
  const RunResult run = run_process(musters, dir.path());
  EXPECT_EQ(run.exit_status, failure_of(Refusal::PathNotFound, ChannelStep::CreateOutput));
  expect_last_line(run, testing::reason_line("soldier.txt", "cannot create", "File not found."));
}

// A run on a few records in `inside`, a folder made for it, gives the
// files and the listing of any other folder.
void expect_run_in_folder(const std::string& inside) {
  const std::string roster = joined(RECORDS);
  const testing::ModelOutputs expected = testing::model_run(roster);
  std::filesystem::create_directories(inside);
  write_file(inside + "/soldier.dat", roster);
  const RunResult run = run_process({testing::musters_binary()}, inside);
  EXPECT_EQ(run.exit_status, 0) << run.standard_error;
  EXPECT_EQ(run.standard_output, expected.listing);
  expect_files(inside, {roster, expected.report, expected.exported});
}

TEST(FolderNames, BeyondAsciiWork) {
  const char* const folders[] = {
      "Zo\u00EB/\u0421\u043F\u0430\u0441\u0430\u0442\u0435\u043B\u044C\u043D\u044B\u0439 "
      "\u043E\u0442\u0440\u044F\u0434",
      "\u6551\u63F4\u968A", "caf\u00E9 \u00E0 la carte"};
  for (const char* folder : folders) {
    SCOPED_TRACE(folder);
    ScratchDir dir;
    expect_run_in_folder(dir.file(folder));
  }
}

// Wine starts a program in a folder of at most 258 characters (a longer one
// it replaces by C:\windows), so the program run from outside meets the
// longest: its files' full names are 270 characters, past MAX_PATH. Longer
// folders are run in-process (tests/unit/platform/win32_env_test.cc).
TEST(FolderNames, TheLongestWineStartsInWorks) {
  ScratchDir dir;
  // Wine names the folder Z: and its Unix path.
  constexpr std::size_t LONGEST = 258 - 2;
  std::string inside = dir.path();
  // A slash and a name of at most 60 letters per folder.
  const std::size_t needed = LONGEST - inside.size();
  const std::size_t folders = (needed + 60) / 61;
  for (std::size_t k = 0; k < folders; ++k) {
    const std::size_t share = needed / folders + (k < needed % folders ? 1 : 0);
    inside += "/" + std::string(share - 1, 'x');
  }
  ASSERT_EQ(inside.size(), LONGEST);
  expect_run_in_folder(inside);
}

}  // namespace
}  // namespace musters::failure_rig
