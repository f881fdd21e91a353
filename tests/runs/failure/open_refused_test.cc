// Opens that the system refuses, under real conditions: no free file handle
// at each of the three opens, read-only files for an unprivileged user, a
// read-only file system and a directory that can take no further entry.
// The report comes before any record is listed, so it is all that standard
// output holds.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/failure_rig.h"
#include "support/reason_line.h"

namespace musters::failure_rig {
namespace {

const std::string STALE_REPORT(10'000, 'r');
const std::string STALE_EXPORT(3'000, 'e');

// What a file holds after the run.
enum class After { Stale, Empty, Converted, Missing };

std::optional<std::string> contents(After after, const std::string& stale,
                                    const std::string& converted) {
  switch (after) {
    case After::Stale:
      return stale;
    case After::Empty:
      return std::string();
    case After::Converted:
      return converted;
    case After::Missing:
      return std::nullopt;
  }
  return std::nullopt;
}

// Access rights bind only a user other than root; a user who is not root
// already is one.
bool running_as_root() { return ::geteuid() == 0; }

std::vector<std::string> unprivileged() {
  if (!running_as_root()) return {};
  return {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"};
}

struct RefusedCase {
  const char* label;
  std::function<std::vector<std::string>(const std::string& directory)> wrapper;
  bool needs_strace;
  mode_t roster_mode, report_mode, export_mode;
  std::optional<FailureNumber> failure;  // none: a normal run
  CallSite site;
  std::string reason;  // the line on standard error
  After report, exported;
};

std::string opening(const char* file, const char* doing, int error) {
  return testing::reason_line(file, doing, std::strerror(error));
}

// What follows the reason when a missing file cannot be created here.
constexpr std::string_view ROSTER_CANNOT_BE_MADE =
    "there is no soldier.dat here, and musters cannot create files in this folder: run musters in "
    "a folder you can write to, with the roster copied there as soldier.dat";
constexpr std::string_view OUTPUT_CANNOT_BE_MADE =
    "musters cannot create files in this folder: run musters in a folder you can write to, with "
    "the roster copied there";

TEST(OpenRefused, InAnOrdinaryDirectory) {
  ASSERT_TRUE(testing::have_tools({"strace", "setpriv", "prlimit"}));
  const std::vector<RefusedCase> cases = {
      // The loader needs a handle of its own before the program runs, so the
      // lack of one at the first open is brought about by strace.
      {"no free handle for soldier.dat",
       [](const std::string& d) { return inject("openat", "EMFILE", d + "/soldier.dat"); }, true,
       0644, 0644, 0644, failure_for(EMFILE, Operation::Open, ChannelStep::OpenRecord),
       site::OPEN_ROSTER, opening("soldier.dat", "cannot open for reading", EMFILE), After::Stale,
       After::Stale},
      // Standard streams and soldier.dat take the only handles allowed.
      {"no free handle for soldier.txt",
       [](const std::string& d) { return no_free_handle_for(d + "/soldier.txt", 4); }, false, 0644,
       0644, 0644, failure_for(EMFILE, Operation::Open, ChannelStep::OpenOutput), site::OPEN_REPORT,
       opening("soldier.txt", "cannot open for writing", EMFILE), After::Stale, After::Stale},
      // soldier.txt was opened, so the clean-up empties it.
      {"no free handle for soldier.cdf",
       [](const std::string& d) { return no_free_handle_for(d + "/soldier.cdf", 5); }, false, 0644,
       0644, 0644, failure_for(EMFILE, Operation::Open, ChannelStep::OpenOutput), site::OPEN_EXPORT,
       opening("soldier.cdf", "cannot open for writing", EMFILE), After::Empty, After::Stale},
      {"read-only soldier.txt", [](const std::string&) { return unprivileged(); }, false, 0644, 0444,
       0644, failure_for(EACCES, Operation::Open, ChannelStep::OpenOutput), site::OPEN_REPORT,
       opening("soldier.txt", "cannot open for writing", EACCES), After::Stale, After::Stale},
      {"read-only soldier.cdf", [](const std::string&) { return unprivileged(); }, false, 0644, 0644,
       0444, failure_for(EACCES, Operation::Open, ChannelStep::OpenOutput), site::OPEN_EXPORT,
       opening("soldier.cdf", "cannot open for writing", EACCES), After::Empty, After::Stale},
      // Writing alone can never serve a read: refused at its open, as the
      // access that lowered it, before an output is touched.
      {"write-only soldier.dat", [](const std::string&) { return unprivileged(); }, false, 0200, 0644,
       0644, failure_for(EACCES, Operation::Open, ChannelStep::OpenRecord), site::OPEN_ROSTER,
       testing::reason_line("soldier.dat", "cannot open for reading",
                            "it may be written but not read"),
       After::Stale, After::Stale},
      // Read access is all the roster needs.
      {"read-only soldier.dat",
       [](const std::string&) { return unprivileged(); },
       false,
       0444,
       0644,
       0644,
       std::nullopt,
       {},
       "",
       After::Converted,
       After::Converted},
  };
  const std::vector<std::string> records = living_soldiers(3);
  const std::string roster = joined(records);
  const testing::ModelOutputs converted = testing::model_run(roster);
  for (const RefusedCase& c : cases) {
    SCOPED_TRACE(c.label);
    if (c.needs_strace && !strace_works()) {
      ADD_FAILURE() << "strace cannot trace a child here; case not run";
      continue;
    }
    testing::ScratchDir dir;
    write_files(dir.path(), {roster, STALE_REPORT, STALE_EXPORT});
    ASSERT_EQ(::chmod(dir.file("soldier.dat").c_str(), c.roster_mode), 0);
    ASSERT_EQ(::chmod(dir.file("soldier.txt").c_str(), c.report_mode), 0);
    ASSERT_EQ(::chmod(dir.file("soldier.cdf").c_str(), c.export_mode), 0);
    if (running_as_root()) {
      // The unprivileged user owns the files: their modes are what bind.
      ASSERT_EQ(::chown(dir.file("soldier.dat").c_str(), 65534, 65534), 0);
      ASSERT_EQ(::chown(dir.file("soldier.txt").c_str(), 65534, 65534), 0);
      ASSERT_EQ(::chown(dir.file("soldier.cdf").c_str(), 65534, 65534), 0);
    }

    const RunResult run = testing::run_musters(dir.path(), c.wrapper(dir.path()));

    EXPECT_EQ(run.exit_status, c.failure.value_or(0));
    EXPECT_EQ(run.standard_output,
              c.failure ? testing::report_line(*c.failure, c.site) : converted.listing);
    EXPECT_EQ(run.standard_error, c.reason);
    expect_files(dir.path(), {roster, contents(c.report, STALE_REPORT, converted.report),
                              contents(c.exported, STALE_EXPORT, converted.exported)});
  }
}

// A folder the user may read but not write, as a shared or system folder
// often is: a missing file cannot be made there, and the hint says where
// to run instead. Nothing is created.
TEST(OpenRefused, InAFolderTheUserCannotWrite) {
  ASSERT_TRUE(testing::have_tools({"setpriv"}));
  if (!running_as_root()) GTEST_SKIP() << "needs root, to run as another user";
  const std::string roster = joined(living_soldiers(3));
  struct FolderCase {
    const char* label;
    Files before;
    ChannelStep step;
    CallSite site;
    std::string reason;
  };
  const FolderCase cases[] = {
      {"no soldier.dat",
       {std::nullopt, std::nullopt, std::nullopt},
       ChannelStep::CreateRecord,
       site::OPEN_ROSTER,
       opening("soldier.dat", "cannot create", EACCES) + testing::hint_line(ROSTER_CANNOT_BE_MADE)},
      {"no soldier.txt",
       {roster, std::nullopt, std::nullopt},
       ChannelStep::CreateOutput,
       site::OPEN_REPORT,
       opening("soldier.txt", "cannot create", EACCES) + testing::hint_line(OUTPUT_CANNOT_BE_MADE)},
  };
  for (const FolderCase& c : cases) {
    SCOPED_TRACE(c.label);
    testing::ScratchDir dir;
    const std::string folder = dir.file("shared");
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    write_files(folder, c.before);
    ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);

    const RunResult run = testing::run_musters(folder, unprivileged());

    const FailureNumber failure = failure_for(EACCES, Operation::Create, c.step);
    EXPECT_EQ(run.exit_status, failure);
    EXPECT_EQ(run.standard_output, report_line(failure, c.site));
    EXPECT_EQ(run.standard_error, c.reason);
    expect_files(folder, c.before);
  }
}

struct TmpfsCase {
  const char* label;
  std::string options;  // more tmpfs options
  bool read_only;       // remounted read-only once the files are there
  bool roster_there, outputs_there;
  FailureNumber failure;
  CallSite site;
  std::string reason;
};

TEST(OpenRefused, OnARestrictedFileSystem) {
  ASSERT_TRUE(testing::have_tools({"mount", "umount"}));
  const std::vector<TmpfsCase> cases = {
      // soldier.dat is opened for reading; soldier.txt cannot be written.
      {"read-only, every file there", "", true, true, true,
       failure_for(EROFS, Operation::Open, ChannelStep::OpenOutput), site::OPEN_REPORT,
       opening("soldier.txt", "cannot open for writing", EROFS)},
      {"read-only, no output file yet", "", true, true, false,
       failure_for(EROFS, Operation::Create, ChannelStep::CreateOutput), site::OPEN_REPORT,
       opening("soldier.txt", "cannot create", EROFS) + testing::hint_line(OUTPUT_CANNOT_BE_MADE)},
      {"read-only, no soldier.dat", "", true, false, false,
       failure_for(EROFS, Operation::Create, ChannelStep::CreateRecord), site::OPEN_ROSTER,
       opening("soldier.dat", "cannot create", EROFS) + testing::hint_line(ROSTER_CANNOT_BE_MADE)},
      // The root directory and soldier.dat take every inode there is.
      {"no room for a new entry", "nr_inodes=2", false, true, false,
       failure_for(ENOSPC, Operation::Create, ChannelStep::CreateOutput), site::OPEN_REPORT,
       opening("soldier.txt", "cannot create", ENOSPC)},
  };
  const std::string roster = joined(living_soldiers(3));
  for (const TmpfsCase& c : cases) {
    SCOPED_TRACE(c.label);
    Tmpfs disk(16, c.options);
    if (!disk.mounted()) {
      GTEST_SKIP() << "cannot mount a tmpfs here (needs root)";
    }
    const Files before{c.roster_there ? std::optional(roster) : std::nullopt,
                       c.outputs_there ? std::optional(STALE_REPORT) : std::nullopt,
                       c.outputs_there ? std::optional(STALE_EXPORT) : std::nullopt};
    write_files(disk.path(), before);
    if (c.read_only) {
      ASSERT_TRUE(disk.remount_read_only());
    }

    const RunResult run = testing::run_musters(disk.path());

    EXPECT_EQ(run.exit_status, c.failure);
    EXPECT_EQ(run.standard_output, testing::report_line(c.failure, c.site));
    EXPECT_EQ(run.standard_error, c.reason);
    expect_files(disk.path(), before);
  }
}

// An overlay (containers, live systems) copies a file of its lower layer
// whole into its upper layer when it is opened for writing: a roster that
// is only read must be read where it lies, whether or not the upper layer
// could hold a copy.
class Overlay {
 public:
  explicit Overlay(std::size_t upper_pages) : upper_(upper_pages) {
    if (!upper_.mounted()) return;
    std::filesystem::create_directory(upper_.path() + "/upper");
    std::filesystem::create_directory(upper_.path() + "/work");
    mounted_ = testing::shell("mount -t overlay musters-test -o lowerdir='" + lower_.path() +
                              "',upperdir='" + upper_.path() + "/upper',workdir='" + upper_.path() +
                              "/work' '" + merged_.path() + "' 2>/dev/null") == 0;
  }
  ~Overlay() {
    if (mounted_) testing::shell("umount '" + merged_.path() + "'");
  }
  Overlay(const Overlay&) = delete;
  Overlay& operator=(const Overlay&) = delete;

  bool mounted() const { return mounted_; }
  const std::string& lower() const { return lower_.path(); }
  std::string upper() const { return upper_.path() + "/upper"; }
  const std::string& merged() const { return merged_.path(); }

 private:
  testing::ScratchDir lower_;
  Tmpfs upper_;
  testing::ScratchDir merged_;
  bool mounted_ = false;
};

TEST(OpenRefused, OnAnOverlayTheRosterIsReadWhereItLies) {
  ASSERT_TRUE(testing::have_tools({"mount", "umount"}));
  // 300 KiB of soldiers, nearly all dead: the outputs stay small.
  std::string roster;
  for (int i = 0; i < 4500; ++i) {
    testing::SoldierDraft draft;
    draft.rank = static_cast<std::int16_t>(i % 500 == 0 ? 2 : -1);
    draft.name = "Soldier " + std::to_string(i);
    roster += testing::record_bytes(draft);
  }
  const testing::ModelOutputs converted = testing::model_run(roster);
  struct Case {
    const char* label;
    std::size_t upper_pages;
  };
  for (const Case c : {Case{"an upper layer too small for a copy", 16},
                       Case{"an upper layer with room for one", 1024}}) {
    SCOPED_TRACE(c.label);
    Overlay overlay(c.upper_pages);
    if (!overlay.mounted()) {
      GTEST_SKIP() << "cannot mount an overlay here (needs root)";
    }
    write_file(overlay.lower() + "/soldier.dat", roster);

    const RunResult run = testing::run_musters(overlay.merged());

    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.standard_error, "");
    EXPECT_TRUE(testing::same_text("the listing", converted.listing, run.standard_output));
    expect_files(overlay.merged(), {roster, converted.report, converted.exported});
    EXPECT_FALSE(exists(overlay.upper() + "/soldier.dat")) << "soldier.dat was copied up";
    EXPECT_EQ(read_file(overlay.lower() + "/soldier.dat"), roster);
  }
}

TEST(OpenRefused, InADirectoryThatWasRemoved) {
  testing::ScratchDir dir;
  const bool stray_before = exists("/soldier.dat");

  const RunResult run =
      testing::run_process({"bash", "-c", R"(mkdir gone && cd gone && rmdir ../gone && exec "$0")",
                            testing::musters_binary()},
                           dir.path());

  // The directory of the name is gone when the missing roster is created.
  const FailureNumber failure = failure_for(ENOENT, Operation::Create, ChannelStep::CreateRecord);
  EXPECT_EQ(run.exit_status, failure);
  EXPECT_EQ(run.standard_output, testing::report_line(failure, site::OPEN_ROSTER));
  EXPECT_EQ(run.standard_error, opening("soldier.dat", "cannot create", ENOENT));
  // The files must not turn up in some other directory instead.
  if (!stray_before) {
    EXPECT_FALSE(exists("/soldier.dat"));
  }
}

}  // namespace
}  // namespace musters::failure_rig
