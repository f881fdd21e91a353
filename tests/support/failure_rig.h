// What the failure runs of the real binary share: rosters, the expected
// report lines (the failure of each situation by the failure rules, at its
// place of call), a small tmpfs of our own, and the checks made on the three
// files after a run.
#ifndef MUSTERS_TESTS_FAILURE_FAILURE_RIG_H_
#define MUSTERS_TESTS_FAILURE_FAILURE_RIG_H_

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"
#include "runtime/failure.h"
#include "runtime/failure_rules.h"
#include "support/report_line.h"
#include "support/scratch.h"
#include "support/soldier_model.h"
#include "support/text_compare.h"
#include "support/tools.h"

namespace musters::failure_rig {

using platform::Operation;
using testing::exists;
using testing::location_text;
using testing::read_file;
using testing::report_line;
using testing::RunResult;
using testing::write_file;

// The failure that the system's error `code`, given by its call `call` in
// the channel operation `step`, ends in: sorted as this system sorts it,
// then by the failure rules. The build machine's sorting: the runs of
// musters.exe under wine state the refusal instead.
inline FailureNumber failure_for(int code, Operation call, ChannelStep step) {
  return failure_of(platform::sort_system_error(code, call), step);
}

// A write of a block that stored fewer bytes than asked, without an error.
inline FailureNumber short_write_failure() {
  return failure_of(platform::Refusal::DiskFull, ChannelStep::Write);
}

// `count` living soldiers, each record different, every block and row of its
// own length (about 330 and 95 bytes).
inline std::vector<std::string> living_soldiers(int count) {
  std::vector<std::string> records;
  for (int i = 0; i < count; ++i) {
    testing::SoldierDraft draft;
    draft.rank = static_cast<std::int16_t>(i % 4);
    draft.missions = static_cast<std::int16_t>(i * 7);
    draft.kills = static_cast<std::int16_t>(i * 3);
    char name[27];
    std::snprintf(name, sizeof name, "Soldier %04d", i);
    draft.name = name;
    draft.armour = static_cast<std::uint8_t>(i % 3);
    draft.time_units = {static_cast<std::uint8_t>(40 + i % 50), static_cast<std::uint8_t>(i % 9)};
    draft.stamina = {static_cast<std::uint8_t>(i % 200), 1};
    draft.bravery = {static_cast<std::uint8_t>(i % 7), 2};
    records.push_back(testing::record_bytes(draft));
  }
  return records;
}

inline std::string joined(const std::vector<std::string>& records) {
  std::string roster;
  for (const std::string& record : records) roster += record;
  return roster;
}

// What a run leaves when soldier.txt can take only `report_room` bytes and
// soldier.cdf only `export_room`: soldier.txt fails at the first 512-byte
// block that does not fit, the clean-up closes soldier.cdf, which fails in
// its turn when it cannot take what it holds; each write fails with
// `failure`. Given why each write fails (the system's words), the lines on
// standard error are part of it.
struct Outcome {
  std::string standard_output;
  std::string standard_error;
  std::string report;
  std::string exported;
};

// The line on standard error after a failed write of `file`; none when
// `why` is not given.
inline std::string write_failed(std::string_view file, std::string_view why) {
  if (why.empty()) return {};
  return "musters: " + std::string(file) + ": cannot write: " + std::string(why) + "\n";
}

inline Outcome after_report_fills(const std::vector<std::string>& records, std::size_t report_room,
                                  std::size_t export_room, FailureNumber failure,
                                  std::string_view report_why = {},
                                  std::string_view export_why = {}) {
  // The block that does not fit goes out when the byte after it is handed on.
  const std::size_t failing_byte = (report_room / 512 + 1) * 512;
  Outcome out;
  std::string full_report;
  std::string exported(testing::MODEL_HEADER_LINE);
  for (const std::string& record : records) {
    const std::string block = testing::model_block(record);
    out.standard_output += testing::model_listing(record);
    if (failing_byte < full_report.size() + block.size()) {
      const std::string_view before(block.data(), failing_byte - full_report.size());
      std::uint16_t line = 1;
      for (std::size_t at = before.find("\r\n"); at != std::string_view::npos;
           at = before.find("\r\n", at + 2)) {
        ++line;
      }
      out.standard_output += report_line(failure, site::report_line(line));
      out.standard_error += write_failed("soldier.txt", report_why);
      full_report += block;
      out.report = full_report.substr(0, report_room);
      // soldier.cdf must not have failed during the run.
      if (((exported.size() - 1) / 512) * 512 > export_room) {
        throw std::logic_error("soldier.cdf would fail first");
      }
      if (exported.size() > export_room) {
        out.standard_output += report_line(failure, site::FAILURE_CLEAN_UP);
        out.standard_error += write_failed("soldier.cdf", export_why);
        exported.resize(export_room);
      }
      out.exported = exported;
      return out;
    }
    full_report += block;
    exported += testing::model_row(record);
  }
  throw std::logic_error("soldier.txt never fills");
}

// What a run leaves when soldier.cdf can take only `export_room` bytes and
// soldier.txt takes everything: soldier.cdf fails at the first 512-byte
// block that does not fit, and the clean-up closes soldier.txt with every
// block handed to it, the failing soldier's included.
inline Outcome after_export_fills(const std::vector<std::string>& records, std::size_t export_room,
                                  FailureNumber failure, std::string_view why = {}) {
  const std::size_t failing_byte = (export_room / 512 + 1) * 512;
  Outcome out;
  std::string exported(testing::MODEL_HEADER_LINE);
  for (const std::string& record : records) {
    out.standard_output += testing::model_listing(record);
    out.report += testing::model_block(record);
    exported += testing::model_row(record);
    if (failing_byte < exported.size()) {
      // The row is one print statement: one place of call.
      out.standard_output += report_line(failure, site::EXPORT_ROW);
      out.standard_error += write_failed("soldier.cdf", why);
      out.exported = exported.substr(0, export_room);
      return out;
    }
  }
  throw std::logic_error("soldier.cdf never fills");
}

// The three files after a run; nullopt: the file must not exist.
struct Files {
  std::optional<std::string> roster, report, exported;
};

inline void expect_files(const std::string& directory, const Files& expected) {
  const auto check = [&](const char* name, const std::optional<std::string>& bytes) {
    const std::string path = directory + "/" + name;
    if (!bytes) {
      EXPECT_FALSE(exists(path)) << name << " was created";
      return;
    }
    const std::optional<std::string> actual = read_file(path);
    ASSERT_TRUE(actual.has_value()) << name << " is missing";
    EXPECT_TRUE(testing::same_text(name, *bytes, *actual));
  };
  check("soldier.dat", expected.roster);
  check("soldier.txt", expected.report);
  check("soldier.cdf", expected.exported);
}

inline void write_files(const std::string& directory, const Files& files) {
  if (files.roster) write_file(directory + "/soldier.dat", *files.roster);
  if (files.report) write_file(directory + "/soldier.txt", *files.report);
  if (files.exported) write_file(directory + "/soldier.cdf", *files.exported);
}

inline std::size_t page_size() { return static_cast<std::size_t>(::sysconf(_SC_PAGESIZE)); }

// A tmpfs of `pages` pages (and further mount options), mounted on a fresh
// directory and gone with the object. mounted() is false where this process
// may not mount.
class Tmpfs {
 public:
  explicit Tmpfs(std::size_t pages, const std::string& more_options = {}) {
    std::string pattern = (std::filesystem::temp_directory_path() / "musters-tmpfs-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
    std::string options = "size=" + std::to_string(pages * page_size()) + ",mode=0777";
    if (!more_options.empty()) options += "," + more_options;
    mounted_ = testing::shell("mount -t tmpfs -o " + options + " musters-test '" + path_ +
                              "' 2>/dev/null") == 0;
  }
  ~Tmpfs() {
    if (mounted_) testing::shell("umount '" + path_ + "'");
    ::rmdir(path_.c_str());
  }
  Tmpfs(const Tmpfs&) = delete;
  Tmpfs& operator=(const Tmpfs&) = delete;

  bool mounted() const { return mounted_; }
  const std::string& path() const { return path_; }
  bool remount_read_only() { return testing::shell("mount -o remount,ro '" + path_ + "'") == 0; }

 private:
  std::string path_;
  bool mounted_ = false;
};

// Runs the program with no more than `handles` file handles: the three
// standard streams and handles - 3 more. Handles that the test runner lets
// leak into the process are closed first, so the count is the same anywhere.
inline std::vector<std::string> with_handles(int handles) {
  return {"bash", "-c",
          "for fd in $(ls /proc/$$/fd); do if [ \"$fd\" -gt 2 ]; then eval \"exec $fd>&-\"; fi; "
          "done; exec prlimit --nofile=" +
              std::to_string(handles) + " -- \"$@\"",
          "with_handles"};
}

// strace can trace (and inject faults into) a child here.
inline bool strace_works() {
  static const bool WORKS = testing::shell("strace -f -qq -o /dev/null true 2>/dev/null") == 0;
  return WORKS;
}

// strace that makes `syscall` fail with `error` on the file `path`, from its
// `when`th call on (when 0: every call).
inline std::vector<std::string> inject(const std::string& syscall, const std::string& error,
                                       const std::string& path, int when = 0) {
  std::string rule = "inject=" + syscall + ":error=" + error;
  if (when > 0) rule += ":when=" + std::to_string(when) + "+";
  // The leak checker of a sanitized build cannot work under ptrace.
  return {
      "strace",           "-f", "-qq", "-o", "/dev/null", "-E", "ASAN_OPTIONS=detect_leaks=0", "-e",
      "trace=" + syscall, "-e", rule,  "-P", path};
}

// No file handle free when `path` is opened, the `handles`th handle of the
// process. A sanitized build needs handles of its own while it reports, so
// there the lack of one is brought about by strace instead.
inline std::vector<std::string> no_free_handle_for(const std::string& path, int handles) {
#if defined(__SANITIZE_ADDRESS__)
  static_cast<void>(handles);
  return inject("openat", "EMFILE", path);
#else
  static_cast<void>(path);
  return with_handles(handles);
#endif
}

}  // namespace musters::failure_rig

#endif  // MUSTERS_TESTS_FAILURE_FAILURE_RIG_H_
