// Every system call that musters makes on its three files, failed in turn:
// the calls of a clean run are listed with strace, then the program is run
// once per call and error with strace failing that call alone, by the name
// the trace gave it, so that the sweep fails the calls this processor and C
// library make. Each run must end in time and without a crash, print one
// report (two where the closing of the other output file fails as well) and
// for each the line that says what failed with the system's words, exit
// with the error number, leave soldier.dat as it was, and leave each output
// file holding exactly the bytes handed to it before the failure, less those
// of the transfer that failed.
//
// What the files must hold comes from a model of the run: the records are
// handed to the channels in order, each output channel writes in blocks of
// 512 bytes and empties its file at its first write. The model predicts the
// clean run's calls, which are checked against the trace first, and gives
// for every call how many bytes each channel had been handed by then. What
// a failed call ends in is this system's sorting of the error for that
// file service, then the failure rules for the channel operation making it.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/platform.h"
#include "runtime/failure.h"
#include "runtime/failure_rules.h"
#include "support/scratch.h"
#include "support/soldier_model.h"
#include "support/text_compare.h"
#include "support/tools.h"

namespace {

using musters::ChannelStep;
using musters::platform::Access;
using musters::platform::Operation;
using musters::platform::Refusal;
using musters::testing::exists;
using musters::testing::read_file;
using musters::testing::run_process;
using musters::testing::RunResult;
using musters::testing::same_text;
using musters::testing::ScratchDir;
using musters::testing::SoldierDraft;
using musters::testing::write_file;

constexpr std::size_t BLOCK = 512;
constexpr std::size_t RECORD = 68;

enum FileIndex : std::size_t { RosterFile, ReportFile, ExportFile };
constexpr std::array<const char*, 3> FILE_NAMES = {"soldier.dat", "soldier.txt", "soldier.cdf"};

// Look: what a name is, learnt before it is opened; LookFs: what file
// system it is on, before soldier.dat is asked for writing; Stat and
// SetFlags: what an open learns from its descriptor and the clearing of
// O_NONBLOCK, all part of opening; Hold, the lock an output file is held by
// from its open on; Identify: what soldier.dat names after an output was
// opened, a look at its name like any other.
enum class Kind {
  Look,
  LookFs,
  Open,
  Stat,
  SetFlags,
  Hold,
  Identify,
  Create,
  Close,
  Read,
  Write,
  Truncate
};

const char* kind_name(Kind kind) {
  switch (kind) {
    case Kind::Look:
    case Kind::Identify:  // the trace spells the two alike
      return "look";
    case Kind::LookFs:
      return "lookfs";
    case Kind::Open:
      return "open";
    case Kind::Stat:
      return "stat";
    case Kind::SetFlags:
      return "setflags";
    case Kind::Hold:
      return "hold";
    case Kind::Create:
      return "create";
    case Kind::Close:
      return "close";
    case Kind::Read:
      return "read";
    case Kind::Write:
      return "write";
    case Kind::Truncate:
      return "truncate";
  }
  return "?";
}

// What a traced call does, by the family of its name: processors and C
// libraries spell the same call differently (newfstatat, fstat, statx;
// fcntl, fcntl64; ftruncate, ftruncate64; statfs, statfs64). None: a call
// the sweep does not know.
std::optional<Kind> kind_of(std::string_view name, std::string_view args) {
  if (name.starts_with("open")) {
    return args.find("O_CREAT") != std::string_view::npos ? Kind::Create : Kind::Open;
  }
  if (name.starts_with("statfs")) return Kind::LookFs;
  if (name.find("stat") != std::string_view::npos) {
    // A descriptor's own, or a name's.
    const bool of_descriptor =
        name == "fstat" || name == "fstat64" || args.find("AT_EMPTY_PATH") != std::string_view::npos;
    return of_descriptor ? Kind::Stat : Kind::Look;
  }
  if (name.starts_with("fcntl") && args.find("F_SETFL") != std::string_view::npos) {
    return Kind::SetFlags;
  }
  if (name == "flock") return Kind::Hold;
  if (name == "close") return Kind::Close;
  if (name.starts_with("pread")) return Kind::Read;
  if (name == "write") return Kind::Write;
  if (name.starts_with("ftruncate")) return Kind::Truncate;
  return std::nullopt;
}

// A call on one of the three files, with the state of the run when it is made.
struct Call {
  Kind kind;
  std::size_t file;
  std::size_t length = 0;  // bytes asked by a write
  // Bytes handed to the two output channels and to the console so far.
  std::array<std::size_t, 2> handed{};
  std::size_t listed = 0;
  // Bytes the two output files have stored so far.
  std::array<std::size_t, 2> written{};
  // Which files are bound to a channel, which were closed at the end, and
  // which exist because the run created them empty.
  std::array<bool, 3> bound{};
  std::array<bool, 3> closed{};
  std::array<bool, 3> created{};
  // A close that ends a channel, not the one right after creating a file.
  bool final_close = false;
  // A read past the empty name that ended the roster, for the notes only.
  bool look_ahead = false;
  // The system call as the clean run's trace spells it: the name a failure
  // of this call is injected by.
  std::string name{};
};

std::string describe(const Call& call) {
  std::ostringstream out;
  out << kind_name(call.kind) << " " << FILE_NAMES[call.file];
  if (call.kind == Kind::Write) out << " " << call.length;
  return out.str();
}

// What the run writes, piece by piece.
struct Roster {
  std::vector<std::string> records;  // each 68 bytes, zeros filling a partial one
  std::vector<bool> short_read;
  std::string listing, report, exported;
};

Roster roster_of(const std::string& bytes) {
  Roster r;
  const musters::testing::ModelOutputs model = musters::testing::model_run(bytes);
  r.listing = model.listing;
  r.report = model.report;
  r.exported = model.exported;
  for (std::size_t at = 0;; at += RECORD) {
    std::string record = at < bytes.size() ? bytes.substr(at, RECORD) : std::string();
    r.short_read.push_back(record.size() < RECORD);
    record.resize(RECORD, '\0');
    r.records.push_back(record);
    if (record[16] == '\0' || r.short_read.back()) break;
  }
  return r;
}

// The run as the channels see it, producing the calls it must make.
class RunModel {
 public:
  RunModel(const Roster& roster, std::array<bool, 3> existing) : existing_(existing) {
    for (std::size_t f : {RosterFile, ReportFile, ExportFile}) open(f);
    hand(ExportFile, musters::testing::MODEL_HEADER_LINE.size());
    for (std::size_t r = 0; r < roster.records.size(); ++r) {
      emit(Kind::Read, RosterFile);
      const std::string& record = roster.records[r];
      if (record[16] == '\0') break;
      listed_ += musters::testing::model_listing(record).size();
      const bool dead = record[0] == '\xFF' && record[1] == '\xFF';
      if (!dead) {
        hand(ReportFile, musters::testing::model_block(record).size());
        hand(ExportFile, musters::testing::model_row(record).size());
      }
      if (roster.short_read[r]) break;
    }
    // Ended at a whole record with an empty name: the rest of the file is
    // looked at (these rosters hold far less than one look reads).
    if (!roster.short_read.back() && roster.records.back()[16] == '\0') {
      emit(Kind::Read, RosterFile);
      calls_.back().look_ahead = true;
    }
    close(RosterFile);
    close(ReportFile);
    close(ExportFile);
  }

  const std::vector<Call>& calls() const { return calls_; }

 private:
  void emit(Kind kind, std::size_t file, std::size_t length = 0, bool final_close = false) {
    Call call{kind, file, length, handed_, listed_, written_, bound_, closed_, created_, final_close};
    calls_.push_back(call);
  }

  void open(std::size_t file) {
    if (!existing_[file]) {
      emit(Kind::Look, file);
      emit(Kind::Create, file);
      created_[file] = true;
      emit(Kind::Close, file);
    }
    emit(Kind::Look, file);
    if (file == RosterFile) emit(Kind::LookFs, file);
    emit(Kind::Open, file);
    emit(Kind::Stat, file);
    emit(Kind::SetFlags, file);
    if (file != RosterFile) emit(Kind::Hold, file);
    bound_[file] = true;
    if (file != RosterFile) emit(Kind::Identify, RosterFile);
  }

  void flush(std::size_t file) {
    const std::size_t o = file - 1;
    if (!emptied_[o]) {
      emit(Kind::Truncate, file);
      emptied_[o] = true;
    }
    if (buffered_[o] > 0) {
      emit(Kind::Write, file, buffered_[o]);
      written_[o] += buffered_[o];
      buffered_[o] = 0;
    }
  }

  // The buffer is written when the byte after a full one is handed.
  void hand(std::size_t file, std::size_t count) {
    const std::size_t o = file - 1;
    while (count > 0) {
      if (buffered_[o] == BLOCK) flush(file);
      const std::size_t take = std::min(count, BLOCK - buffered_[o]);
      buffered_[o] += take;
      handed_[o] += take;
      count -= take;
    }
  }

  void close(std::size_t file) {
    if (file != RosterFile) flush(file);
    emit(Kind::Close, file, 0, true);
    bound_[file] = false;
    closed_[file] = true;
  }

  std::array<bool, 3> existing_;
  std::vector<Call> calls_;
  std::array<std::size_t, 2> handed_{}, written_{}, buffered_{};
  std::array<bool, 2> emptied_{};
  std::size_t listed_ = 0;
  std::array<bool, 3> bound_{}, closed_{}, created_{};
};

// A directory set up for one run of a scenario.
struct Scenario {
  const char* label;
  std::string roster;  // soldier.dat; empty with roster_missing
  bool roster_missing = false;
  std::string stale_report;  // soldier.txt before the run; empty: missing
  std::string stale_export;
  // Standard error after a clean run: the notes on the roster's shape, with
  // FOLDER for the workspace's full name.
  std::string notes;
};

// What standard error must hold in `folder`.
std::string in_folder(std::string text, const std::string& folder) {
  if (const std::size_t at = text.find("FOLDER"); at != std::string::npos) {
    text.replace(at, 6, folder);
  }
  return text;
}

void PrintTo(const Scenario& s, std::ostream* os) { *os << s.label; }

class Workspace {
 public:
  explicit Workspace(const Scenario& s) {
    path_ = std::filesystem::canonical(dir_.path()).string();
    if (!s.roster_missing) write_file(file(RosterFile), s.roster);
    if (!s.stale_report.empty()) write_file(file(ReportFile), s.stale_report);
    if (!s.stale_export.empty()) write_file(file(ExportFile), s.stale_export);
  }
  std::string file(std::size_t f) const { return path_ + "/" + FILE_NAMES[f]; }
  const std::string& path() const { return path_; }
  std::string trace_file() const { return trace_dir_.path() + "/trace"; }

  // Where standard output and standard error go when they are traced too.
  std::string listing_file() const { return trace_dir_.path() + "/listing"; }
  std::string errors_file() const { return trace_dir_.path() + "/errors"; }

  // musters under strace, tracing the three files (and, with
  // `streams_traced`, its standard output and error, which then go to files
  // of their own), with the given injection.
  RunResult run(const std::vector<std::string>& injections, bool streams_traced = false) const {
    std::vector<std::string> argv = {"timeout", "-k", "5",  "60", "strace", "-f",
                                     "-qq",     "-y", "-s", "0",  "-o",     trace_file()};
    if (streams_traced) {
      // Redirected before strace starts, so only musters's own calls count.
      argv.insert(argv.begin(), {"sh", "-c", R"(out=$1 err=$2; shift 2; exec "$@" >"$out" 2>"$err")",
                                 "sh", listing_file(), errors_file()});
      for (const std::string& stream : {listing_file(), errors_file()}) {
        argv.emplace_back("-P");
        argv.push_back(stream);
      }
    }
    // LeakSanitizer cannot work under a tracer; the other checks can.
    const char* asan = std::getenv("ASAN_OPTIONS");
    argv.emplace_back("-E");
    argv.push_back(std::string("ASAN_OPTIONS=") + (asan != nullptr ? std::string(asan) + ":" : "") +
                   "detect_leaks=0");
    for (std::size_t f : {RosterFile, ReportFile, ExportFile}) {
      argv.emplace_back("-P");
      argv.push_back(file(f));
    }
    for (const std::string& injection : injections) {
      argv.emplace_back("-e");
      argv.push_back(injection);
    }
    argv.push_back(musters::testing::musters_binary());
    return run_process(argv, path_);
  }

  std::string trace() const { return read_file(trace_file()).value_or(""); }

 private:
  ScratchDir dir_;
  ScratchDir trace_dir_;
  std::string path_;
};

// The calls in a trace, in order; a call that the model does not know makes
// the listing fail, so that a new kind of call cannot escape the sweep.
std::vector<Call> traced_calls(const std::string& trace, const Workspace& w) {
  std::vector<Call> calls;
  std::istringstream lines(trace);
  // With -f, each line begins with the process id.
  static const std::regex LINE_FORM(R"(^(?:\d+ +)?(\w+)\((.*)\) += (-?\d+).*$)");
  for (std::string line; std::getline(lines, line);) {
    std::smatch m;
    if (!std::regex_match(line, m, LINE_FORM)) {
      ADD_FAILURE() << "trace line not understood: " << line;
      continue;
    }
    const std::string name = m[1];
    const std::string args = m[2];
    const std::optional<Kind> kind = kind_of(name, args);
    if (!kind) {
      ADD_FAILURE() << "a call the sweep does not know: " << line;
      continue;
    }
    Call call{*kind, RosterFile};
    call.name = name;
    bool found = false;
    for (std::size_t f : {RosterFile, ReportFile, ExportFile}) {
      if (line.find(w.file(f)) != std::string::npos) {
        EXPECT_FALSE(found) << "two files in one call: " << line;
        call.file = f;
        found = true;
      }
    }
    EXPECT_TRUE(found) << line;
    if (call.kind == Kind::Write) call.length = std::stoul(args.substr(args.rfind(", ") + 2));
    calls.push_back(call);
  }
  return calls;
}

std::size_t injected_count(const std::string& trace) {
  std::size_t count = 0;
  for (std::size_t at = 0; (at = trace.find("(INJECTED)", at)) != std::string::npos; ++at) ++count;
  return count;
}

struct ErrorCase {
  const char* name;  // as strace spells it
};
constexpr std::array<ErrorCase, 3> ERRORS = {{{"EIO"}, {"ENOSPC"}, {"EACCES"}}};

// The code strace makes a call fail with.
int error_code(std::string_view error) {
  if (error == "EIO") return EIO;
  if (error == "ENOSPC") return ENOSPC;
  return EACCES;
}

// A traced call as the failure rules see it: the file service it is part
// of, whose refusal the system sorts, and the channel operation making it.
struct Meaning {
  Operation service;
  ChannelStep step;
};

// None for a call whose refusal leaves the run as it was (see expected_for).
std::optional<Meaning> meaning_of(const Call& call) {
  const bool output = call.file != RosterFile;
  const ChannelStep open = output ? ChannelStep::OpenOutput : ChannelStep::OpenRecord;
  switch (call.kind) {
    case Kind::Look:
    case Kind::Open:
    case Kind::Stat:
    case Kind::SetFlags:
      return Meaning{Operation::Open, open};
    case Kind::Hold:
      return Meaning{Operation::Hold, open};
    case Kind::Create:
      return Meaning{Operation::Create,
                     output ? ChannelStep::CreateOutput : ChannelStep::CreateRecord};
    case Kind::Close:
      // The creation closes the file it made.
      if (!call.final_close) {
        return Meaning{Operation::Close,
                       output ? ChannelStep::CreateOutput : ChannelStep::CreateRecord};
      }
      return Meaning{Operation::Close, ChannelStep::Close};
    case Kind::Read:
      return Meaning{Operation::Read, ChannelStep::Read};
    case Kind::Write:
      return Meaning{Operation::Write, ChannelStep::Write};
    case Kind::Truncate:
      return Meaning{Operation::Truncate, ChannelStep::Write};
    case Kind::LookFs:
    case Kind::Identify:
      return std::nullopt;
  }
  return std::nullopt;
}

// What the line on standard error says was being done when the call failed.
std::string doing(const Call& call) {
  const bool output = call.file != RosterFile;
  switch (call.kind) {
    case Kind::Look:
    case Kind::LookFs:
    case Kind::Identify:
    case Kind::Open:
    case Kind::Stat:
    case Kind::SetFlags:
      if (call.created[call.file]) return "cannot open after creating it";
      return output ? "cannot open for writing" : "cannot open for reading";
    case Kind::Hold:
      return "cannot lock";
    case Kind::Create:
      return "cannot create";
    case Kind::Close:
      return call.final_close ? "cannot close" : "cannot create";
    case Kind::Read:
      return "cannot read";
    case Kind::Write:
      return "cannot write";
    case Kind::Truncate:
      return "cannot empty";
  }
  return "?";
}

std::string reason_line(std::size_t file, std::string_view doing, std::string_view why) {
  return "musters: " + std::string(FILE_NAMES[file]) + ": " + std::string(doing) + ": " +
         std::string(why) + "\n";
}

std::string reason_line(std::size_t file, std::string_view doing, int error) {
  return reason_line(file, doing, std::strerror(error));
}

// The hint after the reason: a file that cannot be created for want of
// access (the close that ends the creation counts as part of it).
std::string hint_after(const Call& call, std::string_view error) {
  const bool creating = call.kind == Kind::Create || (call.kind == Kind::Close && !call.final_close);
  if (!creating || error != "EACCES") return "";
  if (call.file == RosterFile) {
    return "musters: hint: there is no soldier.dat here, and musters cannot create files in this "
           "folder: run musters in a folder you can write to, with the roster copied there as "
           "soldier.dat\n";
  }
  return "musters: hint: musters cannot create files in this folder: run musters in a folder you "
         "can write to, with the roster copied there\n";
}

struct Expected {
  int status = 0;
  std::size_t reports = 1;
  // Calls the trace shows failed: one per report, unless a failure changed
  // nothing.
  std::size_t injected = 1;
  // The line of each report, in order.
  std::string standard_error;
  std::size_t listed = 0;
  // Contents of the three files; nullopt: the file must not exist.
  std::array<std::optional<std::string>, 3> files;
};

// The words of a roster that may only be written.
constexpr std::string_view WRITE_ONLY = "it may be written but not read";

// A file that no channel holds, as the disk has it at that moment.
std::optional<std::string> untouched(const Scenario& s, const Call& at, std::size_t f) {
  if (at.created[f]) return std::string();
  if (f == RosterFile) return s.roster_missing ? std::nullopt : std::optional(s.roster);
  const std::string& stale = f == ReportFile ? s.stale_report : s.stale_export;
  return stale.empty() ? std::nullopt : std::optional(stale);
}

// The outcome of a failure of call `failing` (an index into the model's
// calls), which says `reason` on standard error. `then_on`: every later
// write fails too, as on a full disk.
Expected expected_outcome(const Scenario& s, const Roster& roster, const std::vector<Call>& calls,
                          std::size_t failing, int status, std::string reason, bool then_on = false) {
  const Call& at = calls[failing];
  Expected e;
  e.status = status;
  e.standard_error = std::move(reason);
  e.listed = at.listed;
  e.files[RosterFile] = untouched(s, at, RosterFile);
  for (std::size_t f : {ReportFile, ExportFile}) {
    const std::size_t o = f - 1;
    const std::string& correct = f == ReportFile ? roster.report : roster.exported;
    if (at.closed[f]) {
      e.files[f] = correct;
      continue;
    }
    if (!at.bound[f]) {
      e.files[f] = untouched(s, at, f);
      continue;
    }
    if (at.file == f && at.kind == Kind::Truncate) {
      // Not emptied, so nothing of the buffer is written over the old bytes.
      e.files[f] = untouched(s, at, f);
    } else if (at.file == f && at.kind == Kind::Write) {
      e.files[f] = correct.substr(0, at.written[o]);
    } else if (at.file == f && at.kind == Kind::Close) {
      e.files[f] = correct;
    } else if (then_on && at.handed[o] > at.written[o]) {
      // Its own write at the clean-up fails as well, and is reported.
      e.files[f] = correct.substr(0, at.written[o]);
      ++e.reports;
      ++e.injected;
      e.standard_error += reason_line(f, "cannot write", ENOSPC);
    } else {
      e.files[f] = correct.substr(0, at.handed[o]);
    }
  }
  return e;
}

// A run that the failure did not change: status 0, every output whole, and
// the notes of a clean run.
Expected harmless(const Scenario& s, const Roster& roster) {
  Expected e;
  e.reports = 0;
  e.standard_error = s.notes;
  e.listed = roster.listing.size();
  e.files = {s.roster_missing ? std::string() : s.roster, roster.report, roster.exported};
  return e;
}

class FaultSweep : public ::testing::TestWithParam<Scenario> {
 protected:
  // Runs the scenario with the given injections and checks one outcome.
  static void check_run(const std::vector<std::string>& injections, const Expected& e,
                        const std::string& label, const Roster& roster) {
    const Scenario& s = GetParam();
    Workspace w(s);
    const RunResult result = w.run(injections);
    SCOPED_TRACE(label);
    ASSERT_NE(result.exit_status, 124) << "the run did not end in time";
    ASSERT_LT(result.exit_status, 124) << "the run crashed: " << result.standard_error;
    EXPECT_EQ(result.standard_error, in_folder(e.standard_error, w.path()));
    EXPECT_EQ(injected_count(w.trace()), e.injected) << w.trace();
    EXPECT_EQ(result.exit_status, e.status);

    // The listing up to the failure, then the reports and nothing else.
    const std::string& out = result.standard_output;
    ASSERT_GE(out.size(), e.listed);
    EXPECT_TRUE(
        same_text("the listing", roster.listing.substr(0, e.listed), out.substr(0, e.listed)));
    std::string reports;
    for (std::size_t i = 0; i < e.reports; ++i) {
      reports +=
          "\r\n" +
          std::string(musters::failure_message(static_cast<musters::FailureNumber>(e.status))) +
          " in module MUSTERS  at address XXXX:XXXX\r\n";
    }
    const std::string shown = std::regex_replace(
        out.substr(e.listed), std::regex("address [0-9A-F]{4}:[0-9A-F]{4}"), "address XXXX:XXXX");
    EXPECT_EQ(shown, reports) << "standard output after the listing";

    for (std::size_t f : {RosterFile, ReportFile, ExportFile}) {
      const std::optional<std::string> got = read_file(w.file(f));
      if (!e.files[f]) {
        EXPECT_FALSE(exists(w.file(f))) << FILE_NAMES[f] << " exists";
        continue;
      }
      ASSERT_TRUE(got.has_value()) << FILE_NAMES[f] << " is missing";
      const std::string& want = *e.files[f];
      if (*got == want) continue;
      std::size_t differs = 0;
      while (differs < got->size() && differs < want.size() && (*got)[differs] == want[differs]) {
        ++differs;
      }
      ADD_FAILURE() << FILE_NAMES[f] << ": " << got->size() << " bytes, want " << want.size()
                    << "; they differ from byte " << differs;
    }
  }
};

SoldierDraft soldier(std::int16_t rank, std::string name) {
  SoldierDraft draft;
  draft.rank = rank;
  draft.name = std::move(name);
  return draft;
}

std::string roster_bytes(int living, bool dead_among, const std::string& tail) {
  std::string bytes;
  for (int i = 0; i < living; ++i) {
    SoldierDraft draft;
    draft.rank = static_cast<std::int16_t>(i % 5);
    draft.missions = static_cast<std::int16_t>(i * 11);
    draft.kills = static_cast<std::int16_t>(i * 5 - 7);
    draft.name = "Soldier " + std::to_string(i);
    draft.armour = static_cast<std::uint8_t>(i % 3);
    draft.time_units = {static_cast<std::uint8_t>(40 + i), static_cast<std::uint8_t>(i)};
    draft.bravery = {static_cast<std::uint8_t>(i * 3), 4};
    bytes += musters::testing::record_bytes(draft);
    if (dead_among && i == 2) {
      bytes += musters::testing::record_bytes(soldier(-1, "Fallen"));
    }
  }
  return bytes + tail;
}

// Checks the model against the clean run and gives the calls of that run,
// each with its name from the trace.
std::vector<Call> clean_calls(const Scenario& s, const Roster& roster) {
  Workspace w(s);
  const RunResult clean = w.run({});
  EXPECT_EQ(clean.exit_status, 0) << clean.standard_error;
  EXPECT_EQ(clean.standard_error, in_folder(s.notes, w.path()));
  EXPECT_TRUE(same_text("standard output", roster.listing, clean.standard_output));
  EXPECT_TRUE(
      same_text("soldier.txt", roster.report, read_file(w.file(ReportFile)).value_or("<missing>")));
  EXPECT_TRUE(
      same_text("soldier.cdf", roster.exported, read_file(w.file(ExportFile)).value_or("<missing>")));
  if (!s.roster_missing) {
    // Blocks written in the middle of the run, for both files.
    EXPECT_GT(roster.report.size(), 2 * BLOCK);
    EXPECT_GT(roster.exported.size(), BLOCK);
  }

  const std::vector<Call> traced = traced_calls(w.trace(), w);
  const RunModel model(roster, {!s.roster_missing, !s.stale_report.empty(), !s.stale_export.empty()});
  std::string got;
  std::string want;
  for (const Call& c : traced) got += describe(c) + "\n";
  for (const Call& c : model.calls()) want += describe(c) + "\n";
  EXPECT_EQ(got, want) << "the calls of the clean run";
  std::vector<Call> calls = model.calls();
  for (std::size_t i = 0; i < calls.size() && i < traced.size(); ++i) calls[i].name = traced[i].name;
  return calls;
}

// What a failure of call `i` with `error` ends in.
Expected expected_for(const Scenario& s, const Roster& roster, const std::vector<Call>& calls,
                      std::size_t i, std::string_view error) {
  const Call& call = calls[i];
  const std::optional<Meaning> meaning = meaning_of(call);
  // Nothing to learn there: the run goes on as if it had not asked.
  if (!meaning) return harmless(s, roster);
  if (call.look_ahead) {
    // A look that is refused only leaves out what it would have told: the
    // run ends as a clean one, without that note.
    Expected e = harmless(s, roster);
    e.standard_error = "";
    return e;
  }
  const Refusal refusal = musters::platform::sort_system_error(error_code(error), meaning->service);
  const int failure = musters::failure_of(refusal, meaning->step);
  // The roster's open asks for reading and writing first (the calls of the
  // model are those of that open); refused so, it may ask for less.
  if (meaning->step == ChannelStep::OpenRecord) {
    const std::optional<Access> next = musters::lowered_access(Access::ReadWrite, refusal);
    // Granted reading only: all the run needs.
    if (next == Access::ReadOnly) return harmless(s, roster);
    if (next == Access::WriteOnly) {
      // Granted writing only, which cannot serve a read: refused at its
      // open as the access that lowered it, as it stands (created, when it
      // was missing).
      const std::string_view doing_then =
          s.roster_missing ? "cannot open after creating it" : "cannot open for reading";
      Expected e = expected_outcome(s, roster, calls, i, failure,
                                    reason_line(RosterFile, doing_then, WRITE_ONLY));
      e.files[RosterFile] = s.roster_missing ? std::string() : s.roster;
      return e;
    }
  }
  return expected_outcome(
      s, roster, calls, i, failure,
      reason_line(call.file, doing(call), error_code(error)) + hint_after(call, error));
}

TEST_P(FaultSweep, EachCallFailsInTurn) {
  ASSERT_TRUE(musters::testing::have_tools({"strace", "timeout"}));
  const Scenario& s = GetParam();
  const Roster roster = roster_of(s.roster);
  const std::vector<Call> calls = clean_calls(s, roster);
  ASSERT_FALSE(HasFailure()) << "the clean run does not match the model";

  int cases = 0;
  // strace counts the calls of each name on the three files.
  std::map<std::string, int> nth;
  for (std::size_t i = 0; i < calls.size(); ++i) {
    const Call& call = calls[i];
    const int n = ++nth[call.name];
    for (const ErrorCase& error : ERRORS) {
      const std::string_view name = error.name;
      // No system refuses a read for want of space.
      if (call.kind == Kind::Read && name == "ENOSPC") continue;
      const Expected e = expected_for(s, roster, calls, i, name);
      const std::string injection =
          "inject=" + call.name + ":error=" + std::string(name) + ":when=" + std::to_string(n);
      check_run({injection}, e, describe(call) + " " + injection, roster);
      ++cases;
      if (HasFailure()) return;
    }
  }
  RecordProperty("cases", cases);
}

// A signal's handler may interrupt any call (FUSE and NFS let it, whatever
// SA_RESTART asks): each call of a clean run, its standard streams' too, is
// interrupted once in turn, and the run must end as the clean one did.
TEST_P(FaultSweep, EachCallInterruptedOnceChangesNothing) {
  ASSERT_TRUE(musters::testing::have_tools({"strace", "timeout", "sh"}));
  const Scenario& s = GetParam();
  const Roster roster = roster_of(s.roster);
  std::vector<std::string> names;
  {
    Workspace clean(s);
    ASSERT_EQ(clean.run({}, true).exit_status, 0);
    static const std::regex CALL(R"(^(?:\d+ +)?(\w+)\()");
    std::istringstream lines(clean.trace());
    for (std::string line; std::getline(lines, line);) {
      std::smatch m;
      if (std::regex_search(line, m, CALL)) names.push_back(m[1]);
    }
  }
  // The streams' calls among them, and a call of each file service.
  for (const char* expected : {"write", "fcntl", "openat", "pread64", "close", "flock"}) {
    EXPECT_NE(std::find(names.begin(), names.end(), expected), names.end()) << expected;
  }
  std::map<std::string, int> nth;
  for (const std::string& name : names) {
    const std::string injection =
        "inject=" + name + ":error=EINTR:when=" + std::to_string(++nth[name]);
    SCOPED_TRACE(injection);
    Workspace w(s);
    const RunResult result = w.run({injection}, true);
    ASSERT_EQ(result.exit_status, 0) << read_file(w.errors_file()).value_or("");
    EXPECT_EQ(injected_count(w.trace()), 1u) << w.trace();
    EXPECT_EQ(read_file(w.errors_file()).value_or("<missing>"), in_folder(s.notes, w.path()));
    EXPECT_TRUE(same_text("the listing", roster.listing, read_file(w.listing_file()).value_or("")));
    EXPECT_EQ(read_file(w.file(RosterFile)), s.roster_missing ? std::string() : s.roster);
    EXPECT_TRUE(
        same_text("soldier.txt", roster.report, read_file(w.file(ReportFile)).value_or("<missing>")));
    EXPECT_TRUE(same_text("soldier.cdf", roster.exported,
                          read_file(w.file(ExportFile)).value_or("<missing>")));
    if (HasFailure()) return;
  }
  RecordProperty("cases", static_cast<int>(names.size()));
}

// A disk that fills and stays full: every write from the nth on is refused,
// so the clean-up's write of the other output file fails too and is
// reported after the first.
class DiskFullSweep : public FaultSweep {};

TEST_P(DiskFullSweep, EveryWriteFromTheNthOnFails) {
  ASSERT_TRUE(musters::testing::have_tools({"strace", "timeout"}));
  const Scenario& s = GetParam();
  const Roster roster = roster_of(s.roster);
  const std::vector<Call> calls = clean_calls(s, roster);
  ASSERT_FALSE(HasFailure()) << "the clean run does not match the model";
  int n = 0;
  std::size_t two_reports = 0;
  for (std::size_t i = 0; i < calls.size(); ++i) {
    if (calls[i].kind != Kind::Write) continue;
    ++n;
    const int failure = musters::failure_of(
        musters::platform::sort_system_error(ENOSPC, Operation::Write), ChannelStep::Write);
    const Expected e = expected_outcome(s, roster, calls, i, failure,
                                        reason_line(calls[i].file, "cannot write", ENOSPC), true);
    if (e.reports == 2) ++two_reports;
    const std::string injection =
        "inject=" + calls[i].name + ":error=ENOSPC:when=" + std::to_string(n) + "+";
    check_run({injection}, e, describe(calls[i]) + " " + injection, roster);
    if (HasFailure()) return;
  }
  EXPECT_GT(two_reports, 0u) << "no case where both output files fail";
  RecordProperty("cases", n);
}

const Scenario OUTPUTS_MISSING{
    // Output files missing: each is created; the roster ends at a record
    // whose name begins with byte 0, with a record after it never read.
    "OutputsMissing",
    roster_bytes(10, true,
                 musters::testing::record_bytes(soldier(1, "")) +
                     musters::testing::record_bytes(soldier(0, "Never Read"))),
    false,
    "",
    "",
    "musters: note: the roster ended at record 12 (at byte 748), whose name is empty, but 1 later "
    "record holds a name; it was not read\n"};

const Scenario OUTPUTS_STALE{
    // Output files with old contents longer than the new ones; the roster
    // ends in a partial record that is still converted.
    "OutputsStale",
    roster_bytes(9, false, musters::testing::record_bytes(soldier(3, "Tail")).substr(0, 30)),
    false,
    std::string(5000, 't'),
    std::string(3000, 'c'),
    "musters: note: soldier.dat is 642 bytes, not a whole number of 68-byte records: the last 30 "
    "bytes, after record 9, were read as a partial record, the missing bytes as 0\n"};

// soldier.dat missing: it is created empty, and only the export's header is
// written, at the close.
const Scenario ROSTER_MISSING{
    "RosterMissing",
    "",
    true,
    "",
    "",
    "musters: note: there was no soldier.dat in FOLDER: an empty one was created there, and no "
    "soldiers were read; put the roster there as soldier.dat and run musters again\n"};

std::string scenario_name(const ::testing::TestParamInfo<Scenario>& param_info) {
  return param_info.param.label;
}

INSTANTIATE_TEST_SUITE_P(Sweep, FaultSweep,
                         ::testing::Values(OUTPUTS_MISSING, OUTPUTS_STALE, ROSTER_MISSING),
                         scenario_name);
INSTANTIATE_TEST_SUITE_P(Sweep, DiskFullSweep, ::testing::Values(OUTPUTS_MISSING, OUTPUTS_STALE),
                         scenario_name);

}  // namespace
