// How a refusal of the system, met by a step of the run, becomes what the
// user is shown: the report with the failure of its rule on standard
// output, the line that says what failed on standard error, and the exit
// status. Which failure each refusal of each channel operation gives is the
// failure rules' (runtime/failure_rules.h, stated in
// failure_rules_test.cc); each system's sorting of its own codes is tested
// beside it, in platform/.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "roster/roster_converter.h"
#include "runtime/failure_rules.h"
#include "support/fake_env.h"

namespace musters {
namespace {

using platform::Access;
using platform::Operation;
using platform::Refusal;
using testing::FakeEnv;

// Two records, so that soldier.txt (330 bytes a block) passes one 512-byte
// block during the run and soldier.cdf is written only when it is closed.
std::string two_records() {
  std::string roster;
  // Two names give 2 x 330 = 660 bytes of report, past the 512-byte block. With one name it would
  // stay at 330 and no full block would be ready during the run, which the rows that refuse a
  // write of soldier.txt count on.
  for (const char* name : {"Alpha", "Bravo"}) {
    // The length is passed together with the fill byte because the record is mostly NUL bytes, and
    // a plain literal would end at the first of them.
    std::string record(68, '\0');
    // The count replaced equals the length of the name, so the record keeps its 68 bytes: "Alpha"
    // takes bytes 16 to 20 and all the others stay NUL. A different count would shift the rest of
    // this record and the start of the next one.
    record.replace(16, std::string(name).size(), name);
    roster += record;
  }
  return roster;
}

// One row of the table: a fault to inject, the files to leave out, and the text expected on
// standard error. The failure number is not part of the row; the test derives it from the fault,
// so a row cannot disagree with the failure rules.
struct MappingCase {
  const char* what;
  // Used twice: it is injected into the environment, and it is the source of the expected failure
  // through refusal_met and step_met.
  FakeEnv::Fault fault;
  // An empty list puts all three files in place. A row whose fault is on Create has to list its
  // file here, since the file must be absent for the run to come to creating it.
  std::vector<const char*> missing;  // files that are not there at the start
  // Holds only the part after "musters: "; the test adds that prefix and the line end.
  const char* reason;          // the line on standard error; the fake's words are the refusal's name
  // Null means that no hint may appear, not that the hint goes unchecked, because standard error
  // is compared as a whole.
  const char* hint = nullptr;  // the line after it, where the next step is clear
};

// The channel operation that the fault meets: soldier.dat is the run's
// Record channel, the two others its Output channels.
ChannelStep step_met(const FakeEnv::Fault& fault) {
  // Only opening and creating depend on which channel is met. Reading, writing and closing map to
  // the same step whatever the file.
  const bool roster = fault.name == "soldier.dat";
  switch (fault.operation) {
    case Operation::Open:
    case Operation::Hold:
      return roster ? ChannelStep::OpenRecord : ChannelStep::OpenOutput;
    case Operation::Create:
      return roster ? ChannelStep::CreateRecord : ChannelStep::CreateOutput;
    case Operation::Read:
      return ChannelStep::Read;
    case Operation::Write:
    // Emptying a file shares the step of writing, so both give the same failure for the same
    // refusal. Only the line on standard error tells them apart: "cannot empty" against "cannot
    // write".
    case Operation::Truncate:
      return ChannelStep::Write;
    case Operation::Close:
      return ChannelStep::Close;
  }
  // Reached only by a value that none of the cases names. A new Operation needs its own case
  // above, or its rows would be judged as opens of the roster.
  return ChannelStep::OpenRecord;
}

// A write that stored fewer bytes than asked met a full disk.
Refusal refusal_met(const FakeEnv::Fault& fault) {
  // A stored count takes precedence over the refusal in the fault. The row that stores 100 bytes
  // carries Refusal::None, and is still judged as DiskFull.
  return fault.stored ? Refusal::DiskFull : fault.refusal;
}

// Shared by the rows where soldier.txt is missing and its creation meets AccessDenied or
// WriteProtected. A missing soldier.dat has a longer hint of its own, which also says that the
// roster is not there.
constexpr const char* CANNOT_CREATE_HERE =
    "musters cannot create files in this folder: run musters in a folder you can write to, with "
    "the roster copied there";

// Builds a fault that refuses each matching call, not just one of them. The count of roster opens
// further down depends on this: if a second open succeeded, the lowering of the access would stop
// early.
FakeEnv::Fault every(Operation operation, const char* name, Refusal refusal) {
  return FakeEnv::Fault{operation, name, 0, refusal, std::nullopt};
}

// Each row runs the whole program on a fake system with one fault, then checks the exit status,
// standard output and standard error. The first two are computed from the failure rules and only
// the third is written out in the table, so a changed rule is caught by the test of the rules and
// a changed wording by this one.
TEST(FailureMapping, EachRefusalEndsTheRunWithItsErrorInEveryOperation) {
  // clang-format off
  const std::vector<MappingCase> cases = {
      // soldier.dat, the Record channel.
      {"roster access refused", every(Operation::Open, "soldier.dat", Refusal::AccessDenied), {},
       "soldier.dat: cannot open for reading: AccessDenied"},
      {"roster locked", every(Operation::Open, "soldier.dat", Refusal::LockViolation), {},
       "soldier.dat: cannot open for reading: LockViolation",
       "another program has soldier.dat open (a spreadsheet showing it, say): close it there, then "
       "run musters again"},
      {"roster without a free handle",
       every(Operation::Open, "soldier.dat", Refusal::NoFreeHandle), {},
       "soldier.dat: cannot open for reading: NoFreeHandle"},
      {"roster refused otherwise", every(Operation::Open, "soldier.dat", Refusal::Other), {},
       "soldier.dat: cannot open for reading: Other"},
      {"roster path missing", every(Operation::Open, "soldier.dat", Refusal::PathNotFound), {},
       "soldier.dat: cannot open for reading: PathNotFound"},
      {"missing roster, creation refused",
       every(Operation::Create, "soldier.dat", Refusal::AccessDenied), {"soldier.dat"},
       "soldier.dat: cannot create: AccessDenied",
       "there is no soldier.dat here, and musters cannot create files in this folder: run musters "
       "in a folder you can write to, with the roster copied there as soldier.dat"},
      {"missing roster, directory full",
       every(Operation::Create, "soldier.dat", Refusal::DirectoryFull), {"soldier.dat"},
       "soldier.dat: cannot create: DirectoryFull"},
      {"missing roster, no free handle to create it",
       every(Operation::Create, "soldier.dat", Refusal::NoFreeHandle), {"soldier.dat"},
       "soldier.dat: cannot create: NoFreeHandle"},
      // soldier.txt and soldier.cdf, the Output channels.
      {"report access refused", every(Operation::Open, "soldier.txt", Refusal::AccessDenied), {},
       "soldier.txt: cannot open for writing: AccessDenied"},
      {"report locked", every(Operation::Open, "soldier.txt", Refusal::LockViolation), {},
       "soldier.txt: cannot open for writing: LockViolation",
       "another program has soldier.txt open (a spreadsheet showing it, say): close it there, then "
       "run musters again"},
      {"report write-protected", every(Operation::Open, "soldier.txt", Refusal::WriteProtected),
       {},
       "soldier.txt: cannot open for writing: WriteProtected"},
      {"report without a free handle",
       every(Operation::Open, "soldier.txt", Refusal::NoFreeHandle), {},
       "soldier.txt: cannot open for writing: NoFreeHandle"},
      {"export without a free handle",
       every(Operation::Open, "soldier.cdf", Refusal::NoFreeHandle), {},
       "soldier.cdf: cannot open for writing: NoFreeHandle"},
      {"report refused otherwise", every(Operation::Open, "soldier.txt", Refusal::Other), {},
       "soldier.txt: cannot open for writing: Other"},
      {"report path missing", every(Operation::Open, "soldier.txt", Refusal::PathNotFound), {},
       "soldier.txt: cannot open for writing: PathNotFound"},
      {"report name invalid", every(Operation::Open, "soldier.txt", Refusal::BadName), {},
       "soldier.txt: cannot open for writing: BadName"},
      {"report device not ready", every(Operation::Open, "soldier.txt", Refusal::DeviceNotReady),
       {},
       "soldier.txt: cannot open for writing: DeviceNotReady"},
      {"report medium unreadable", every(Operation::Open, "soldier.txt", Refusal::MediaError),
       {},
       "soldier.txt: cannot open for writing: MediaError"},
      {"report device fault", every(Operation::Open, "soldier.txt", Refusal::DeviceFault), {},
       "soldier.txt: cannot open for writing: DeviceFault"},
      {"report device missing",
       every(Operation::Open, "soldier.txt", Refusal::DeviceUnavailable), {},
       "soldier.txt: cannot open for writing: DeviceUnavailable"},
      {"report device error", every(Operation::Open, "soldier.txt", Refusal::DeviceIo), {},
       "soldier.txt: cannot open for writing: DeviceIo"},
      {"missing report, directory full",
       every(Operation::Create, "soldier.txt", Refusal::DirectoryFull), {"soldier.txt"},
       "soldier.txt: cannot create: DirectoryFull"},
      {"missing report, creation refused",
       every(Operation::Create, "soldier.txt", Refusal::AccessDenied), {"soldier.txt"},
       "soldier.txt: cannot create: AccessDenied", CANNOT_CREATE_HERE},
      {"missing report, medium write-protected",
       every(Operation::Create, "soldier.txt", Refusal::WriteProtected), {"soldier.txt"},
       "soldier.txt: cannot create: WriteProtected", CANNOT_CREATE_HERE},
      {"missing report, no free handle to create it",
       every(Operation::Create, "soldier.txt", Refusal::NoFreeHandle), {"soldier.txt"},
       "soldier.txt: cannot create: NoFreeHandle"},
      {"created report not found again",
       every(Operation::Open, "soldier.txt", Refusal::FileNotFound), {"soldier.txt"},
       "soldier.txt: cannot open after creating it: FileNotFound"},
      // Reading the roster.
      {"read cannot be positioned", every(Operation::Read, "soldier.dat", Refusal::BadPosition),
       {},
       "soldier.dat: cannot read: BadPosition"},
      {"read locked", every(Operation::Read, "soldier.dat", Refusal::LockViolation), {},
       "soldier.dat: cannot read: LockViolation"},
      {"read refused", every(Operation::Read, "soldier.dat", Refusal::AccessDenied), {},
       "soldier.dat: cannot read: AccessDenied"},
      {"read refused otherwise", every(Operation::Read, "soldier.dat", Refusal::Other), {},
       "soldier.dat: cannot read: Other"},
      {"read device error", every(Operation::Read, "soldier.dat", Refusal::DeviceIo), {},
       "soldier.dat: cannot read: DeviceIo"},
      {"read medium unreadable", every(Operation::Read, "soldier.dat", Refusal::MediaError), {},
       "soldier.dat: cannot read: MediaError"},
      {"read refused as if the disk were full",
       every(Operation::Read, "soldier.dat", Refusal::DiskFull), {},
       "soldier.dat: cannot read: DiskFull"},
      // Writing a block of soldier.txt.
      {"write disk full", every(Operation::Write, "soldier.txt", Refusal::DiskFull), {},
       "soldier.txt: cannot write: DiskFull"},
      {"write stores fewer bytes",
       FakeEnv::Fault{Operation::Write, "soldier.txt", 1, Refusal::None, std::size_t{100}}, {},
       "soldier.txt: cannot write: the disk is full"},
      {"write locked", every(Operation::Write, "soldier.txt", Refusal::LockViolation), {},
       "soldier.txt: cannot write: LockViolation"},
      {"write refused", every(Operation::Write, "soldier.txt", Refusal::AccessDenied), {},
       "soldier.txt: cannot write: AccessDenied"},
      {"write medium write-protected",
       every(Operation::Write, "soldier.txt", Refusal::WriteProtected), {},
       "soldier.txt: cannot write: WriteProtected"},
      {"write device error", every(Operation::Write, "soldier.txt", Refusal::DeviceIo), {},
       "soldier.txt: cannot write: DeviceIo"},
      {"emptying locked", every(Operation::Truncate, "soldier.txt", Refusal::LockViolation), {},
       "soldier.txt: cannot empty: LockViolation"},
      {"emptying refused", every(Operation::Truncate, "soldier.txt", Refusal::Other), {},
       "soldier.txt: cannot empty: Other"},
      // Closing soldier.cdf at the end of the run.
      {"close disk full", every(Operation::Close, "soldier.cdf", Refusal::DiskFull), {},
       "soldier.cdf: cannot close: DiskFull"},
      {"close device error", every(Operation::Close, "soldier.cdf", Refusal::DeviceIo), {},
       "soldier.cdf: cannot close: DeviceIo"},
      {"close refused otherwise", every(Operation::Close, "soldier.cdf", Refusal::Other), {},
       "soldier.cdf: cannot close: Other"},
  };
  // clang-format on
  for (const MappingCase& c : cases) {
    // Names the row in a failed expectation. The checks below are all EXPECT, so one bad row does
    // not keep the later ones from running.
    SCOPED_TRACE(c.what);
    // A new environment for each row, so that no file, fault or output of one row reaches the
    // next.
    FakeEnv env;
    const auto present = [&](const char* name) {
      for (const char* missing : c.missing) {
        // Compares the characters by way of std::string; comparing two const char* would compare
        // addresses.
        if (std::string(missing) == name) return false;
      }
      return true;
    };
    if (present("soldier.dat")) env.put_file("soldier.dat", two_records());
    // The old contents make the run open and empty a file that is already there, which the rows on
    // emptying need.
    if (present("soldier.txt")) env.put_file("soldier.txt", "old report");
    if (present("soldier.cdf")) env.put_file("soldier.cdf", "old export");
    env.inject(c.fault);
    // For the short write this is failure_of(DiskFull, Write), the same number as in the row
    // "write disk full", although the two rows expect different words on standard error.
    const FailureNumber failure = failure_of(refusal_met(c.fault), step_met(c.fault));
    // The exit status is the error number.
    EXPECT_EQ(run_musters(env), failure);
    // The expected text stops before the address, whose value is not checked. It is searched for
    // and not compared whole, since other output may stand around it.
    const std::string line =
        "\r\n" + std::string(failure_message(failure)) + " in module MUSTERS  at address ";
    EXPECT_NE(env.standard_output.find(line), std::string::npos) << env.standard_output;
    std::string lines = std::string("musters: ") + c.reason + "\n";
    if (c.hint != nullptr) lines += std::string("musters: hint: ") + c.hint + "\n";
    // Equality, not a search: an extra line, a missing hint or the two lines in the wrong order
    // fails the row.
    EXPECT_EQ(env.standard_error, lines);
  }
}

// The opens of a Record channel whose every open is refused so.
int record_opens(Refusal refusal) {
  // Starts at 1 for the first open, made with ReadWrite before any access is lowered.
  int opens = 1;
  // Each pass asks the rule for the access to try after this refusal, and an empty answer ends the
  // loop. Dereferencing access is valid each time, as it holds either the initial value or one
  // that has just passed has_value. If the rule lowered the access once and then gave up, the
  // result would be 2.
  for (std::optional<Access> access = Access::ReadWrite;
       (access = lowered_access(*access, refusal)).has_value();) {
    ++opens;
  }
  return opens;
}

// Compares the number of opens the fake saw with the number the lowering rule allows. The results
// of the runs are ignored here, since the table above covers how they end.
TEST(FailureMapping, OnlyTheRosterLowersTheAccessItAsksFor) {
  // Without a count above 1 the roster and the report would both be opened once, and the test
  // could not tell them apart. It is an ASSERT because the rest proves nothing if this fails.
  ASSERT_GT(record_opens(Refusal::AccessDenied), 1);
  FakeEnv roster_refused;
  roster_refused.put_file("soldier.dat", two_records());
  roster_refused.inject(every(Operation::Open, "soldier.dat", Refusal::AccessDenied));
  run_musters(roster_refused);
  EXPECT_EQ(roster_refused.calls(Operation::Open, "soldier.dat"),
            record_opens(Refusal::AccessDenied));

  // The same roster with another refusal: the expected count again comes from the rule, so the run
  // must pass on the refusal it actually met.
  FakeEnv roster_busy;
  roster_busy.put_file("soldier.dat", two_records());
  roster_busy.inject(every(Operation::Open, "soldier.dat", Refusal::NoFreeHandle));
  run_musters(roster_busy);
  EXPECT_EQ(roster_busy.calls(Operation::Open, "soldier.dat"), record_opens(Refusal::NoFreeHandle));

  FakeEnv report_refused;
  // The roster is intact and has no fault, so the run gets past it and reaches the report.
  report_refused.put_file("soldier.dat", two_records());
  report_refused.inject(every(Operation::Open, "soldier.txt", Refusal::AccessDenied));
  run_musters(report_refused);
  // A literal 1, not record_opens: the AccessDenied that has the roster opened again with less
  // access must end the attempt on an Output channel at once.
  EXPECT_EQ(report_refused.calls(Operation::Open, "soldier.txt"), 1);
}

}  // namespace
}  // namespace musters
