// How a refusal of the system becomes the failure the user is shown: the
// failure number each refusal gives in each operation and channel mode. (Each
// system's sorting of its own codes is tested beside it, in platform/.)
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/platform.h"
#include "roster/roster_converter.h"
#include "support/fake_env.h"

namespace musters {
namespace {

using platform::Operation;
using platform::Refusal;
using testing::FakeEnv;

// Two records, so that soldier.txt (330 bytes a block) passes one 512-byte
// block during the run and soldier.cdf is written only when it is closed.
std::string two_records() {
  std::string roster;
  for (const char* name : {"Alpha", "Bravo"}) {
    std::string record(68, '\0');
    record.replace(16, std::string(name).size(), name);
    roster += record;
  }
  return roster;
}

struct MappingCase {
  const char* what;
  std::vector<FakeEnv::Fault> faults;
  std::vector<const char*> missing;  // files that are not there at the start
  int status;                        // exit status, which is the error number
  const char* message;
  const char* reason;          // the line on standard error; the fake's words are the refusal's name
  const char* hint = nullptr;  // the line after it, where the next step is clear
};

constexpr const char* CANNOT_CREATE_HERE =
    "musters cannot create files in this folder: run musters in a folder you can write to, with "
    "the roster copied there";

FakeEnv::Fault every(Operation operation, const char* name, Refusal refusal) {
  return FakeEnv::Fault{operation, name, 0, refusal, std::nullopt};
}

TEST(FailureMapping, EachRefusalEndsTheRunWithItsErrorInEveryOperation) {
  // clang-format off
  const std::vector<MappingCase> cases = {
      // soldier.dat (Record): refused access is tried at all three levels.
      {"roster access refused", {every(Operation::Open, "soldier.dat", Refusal::AccessDenied)}, {},
       75, "Path/File access error",
       "soldier.dat: cannot open for reading: AccessDenied"},
      {"roster locked", {every(Operation::Open, "soldier.dat", Refusal::LockViolation)}, {}, 70,
       "Permission denied",
       "soldier.dat: cannot open for reading: LockViolation",
       "another program has soldier.dat open (a spreadsheet showing it, say): close it there, then "
       "run musters again"},
      {"roster without a free handle",
       {every(Operation::Open, "soldier.dat", Refusal::NoFreeHandle)}, {}, 75,
       "Path/File access error",
       "soldier.dat: cannot open for reading: NoFreeHandle"},
      {"roster refused otherwise", {every(Operation::Open, "soldier.dat", Refusal::Other)}, {}, 75,
       "Path/File access error",
       "soldier.dat: cannot open for reading: Other"},
      {"roster path missing", {every(Operation::Open, "soldier.dat", Refusal::PathNotFound)}, {},
       76, "Path not found",
       "soldier.dat: cannot open for reading: PathNotFound"},
      {"missing roster, creation refused",
       {every(Operation::Create, "soldier.dat", Refusal::AccessDenied)}, {"soldier.dat"}, 75,
       "Path/File access error",
       "soldier.dat: cannot create: AccessDenied",
       "there is no soldier.dat here, and musters cannot create files in this folder: run musters "
       "in a folder you can write to, with the roster copied there as soldier.dat"},
      {"missing roster, directory full",
       {every(Operation::Create, "soldier.dat", Refusal::DirectoryFull)}, {"soldier.dat"}, 67,
       "Too many files",
       "soldier.dat: cannot create: DirectoryFull"},
      {"missing roster, no free handle to create it",
       {every(Operation::Create, "soldier.dat", Refusal::NoFreeHandle)}, {"soldier.dat"}, 75,
       "Path/File access error",
       "soldier.dat: cannot create: NoFreeHandle"},
      // soldier.txt and soldier.cdf (Output).
      {"report access refused", {every(Operation::Open, "soldier.txt", Refusal::AccessDenied)}, {},
       75, "Path/File access error",
       "soldier.txt: cannot open for writing: AccessDenied"},
      {"report locked", {every(Operation::Open, "soldier.txt", Refusal::LockViolation)}, {}, 70,
       "Permission denied",
       "soldier.txt: cannot open for writing: LockViolation",
       "another program has soldier.txt open (a spreadsheet showing it, say): close it there, then "
       "run musters again"},
      {"report write-protected", {every(Operation::Open, "soldier.txt", Refusal::WriteProtected)},
       {}, 70, "Permission denied",
       "soldier.txt: cannot open for writing: WriteProtected"},
      {"report without a free handle",
       {every(Operation::Open, "soldier.txt", Refusal::NoFreeHandle)}, {}, 67, "Too many files",
       "soldier.txt: cannot open for writing: NoFreeHandle"},
      {"export without a free handle",
       {every(Operation::Open, "soldier.cdf", Refusal::NoFreeHandle)}, {}, 67, "Too many files",
       "soldier.cdf: cannot open for writing: NoFreeHandle"},
      {"report refused otherwise", {every(Operation::Open, "soldier.txt", Refusal::Other)}, {}, 67,
       "Too many files",
       "soldier.txt: cannot open for writing: Other"},
      {"report path missing", {every(Operation::Open, "soldier.txt", Refusal::PathNotFound)}, {},
       76, "Path not found",
       "soldier.txt: cannot open for writing: PathNotFound"},
      {"report name invalid", {every(Operation::Open, "soldier.txt", Refusal::BadName)}, {}, 64,
       "Bad file name",
       "soldier.txt: cannot open for writing: BadName"},
      {"report device not ready", {every(Operation::Open, "soldier.txt", Refusal::DeviceNotReady)},
       {}, 71, "Disk not ready",
       "soldier.txt: cannot open for writing: DeviceNotReady"},
      {"report medium unreadable", {every(Operation::Open, "soldier.txt", Refusal::MediaError)},
       {}, 72, "Disk-media error",
       "soldier.txt: cannot open for writing: MediaError"},
      {"report device fault", {every(Operation::Open, "soldier.txt", Refusal::DeviceFault)}, {},
       25, "Device fault",
       "soldier.txt: cannot open for writing: DeviceFault"},
      {"report device missing",
       {every(Operation::Open, "soldier.txt", Refusal::DeviceUnavailable)}, {}, 68,
       "Device unavailable",
       "soldier.txt: cannot open for writing: DeviceUnavailable"},
      {"report device error", {every(Operation::Open, "soldier.txt", Refusal::DeviceIo)}, {}, 57,
       "Device I/O error",
       "soldier.txt: cannot open for writing: DeviceIo"},
      {"missing report, directory full",
       {every(Operation::Create, "soldier.txt", Refusal::DirectoryFull)}, {"soldier.txt"}, 67,
       "Too many files",
       "soldier.txt: cannot create: DirectoryFull"},
      {"missing report, creation refused",
       {every(Operation::Create, "soldier.txt", Refusal::AccessDenied)}, {"soldier.txt"}, 75,
       "Path/File access error",
       "soldier.txt: cannot create: AccessDenied", CANNOT_CREATE_HERE},
      {"missing report, medium write-protected",
       {every(Operation::Create, "soldier.txt", Refusal::WriteProtected)}, {"soldier.txt"}, 70,
       "Permission denied",
       "soldier.txt: cannot create: WriteProtected", CANNOT_CREATE_HERE},
      {"missing report, no free handle to create it",
       {every(Operation::Create, "soldier.txt", Refusal::NoFreeHandle)}, {"soldier.txt"}, 67,
       "Too many files",
       "soldier.txt: cannot create: NoFreeHandle"},
      {"created report not found again",
       {every(Operation::Open, "soldier.txt", Refusal::FileNotFound)}, {"soldier.txt"}, 53,
       "File not found",
       "soldier.txt: cannot open after creating it: FileNotFound"},
      // Reading the roster.
      {"read cannot be positioned", {every(Operation::Read, "soldier.dat", Refusal::BadPosition)},
       {}, 63, "Bad record number",
       "soldier.dat: cannot read: BadPosition"},
      {"read locked", {every(Operation::Read, "soldier.dat", Refusal::LockViolation)}, {}, 70,
       "Permission denied",
       "soldier.dat: cannot read: LockViolation"},
      {"read refused", {every(Operation::Read, "soldier.dat", Refusal::AccessDenied)}, {}, 75,
       "Path/File access error",
       "soldier.dat: cannot read: AccessDenied"},
      {"read refused otherwise", {every(Operation::Read, "soldier.dat", Refusal::Other)}, {}, 75,
       "Path/File access error",
       "soldier.dat: cannot read: Other"},
      {"read device error", {every(Operation::Read, "soldier.dat", Refusal::DeviceIo)}, {}, 57,
       "Device I/O error",
       "soldier.dat: cannot read: DeviceIo"},
      {"read medium unreadable", {every(Operation::Read, "soldier.dat", Refusal::MediaError)}, {},
       72, "Disk-media error",
       "soldier.dat: cannot read: MediaError"},
      {"read refused as if the disk were full",
       {every(Operation::Read, "soldier.dat", Refusal::DiskFull)}, {}, 75, "Path/File access error",
       "soldier.dat: cannot read: DiskFull"},
      // Writing a block of soldier.txt.
      {"write disk full", {every(Operation::Write, "soldier.txt", Refusal::DiskFull)}, {}, 61,
       "Disk full",
       "soldier.txt: cannot write: DiskFull"},
      {"write stores fewer bytes",
       {FakeEnv::Fault{Operation::Write, "soldier.txt", 1, Refusal::None, std::size_t{100}}}, {},
       61, "Disk full",
       "soldier.txt: cannot write: the disk is full"},
      {"write locked", {every(Operation::Write, "soldier.txt", Refusal::LockViolation)}, {}, 70,
       "Permission denied",
       "soldier.txt: cannot write: LockViolation"},
      {"write refused", {every(Operation::Write, "soldier.txt", Refusal::AccessDenied)}, {}, 75,
       "Path/File access error",
       "soldier.txt: cannot write: AccessDenied"},
      {"write medium write-protected",
       {every(Operation::Write, "soldier.txt", Refusal::WriteProtected)}, {}, 70,
       "Permission denied",
       "soldier.txt: cannot write: WriteProtected"},
      {"write device error", {every(Operation::Write, "soldier.txt", Refusal::DeviceIo)}, {}, 57,
       "Device I/O error",
       "soldier.txt: cannot write: DeviceIo"},
      {"emptying locked", {every(Operation::Truncate, "soldier.txt", Refusal::LockViolation)}, {},
       70, "Permission denied",
       "soldier.txt: cannot empty: LockViolation"},
      {"emptying refused", {every(Operation::Truncate, "soldier.txt", Refusal::Other)}, {}, 75,
       "Path/File access error",
       "soldier.txt: cannot empty: Other"},
      // Closing soldier.cdf at the end of the run.
      {"close disk full", {every(Operation::Close, "soldier.cdf", Refusal::DiskFull)}, {}, 61,
       "Disk full",
       "soldier.cdf: cannot close: DiskFull"},
      {"close device error", {every(Operation::Close, "soldier.cdf", Refusal::DeviceIo)}, {}, 57,
       "Device I/O error",
       "soldier.cdf: cannot close: DeviceIo"},
      {"close refused otherwise", {every(Operation::Close, "soldier.cdf", Refusal::Other)}, {}, 75,
       "Path/File access error",
       "soldier.cdf: cannot close: Other"},
  };
  // clang-format on
  for (const MappingCase& c : cases) {
    SCOPED_TRACE(c.what);
    FakeEnv env;
    const auto present = [&](const char* name) {
      for (const char* missing : c.missing) {
        if (std::string(missing) == name) return false;
      }
      return true;
    };
    if (present("soldier.dat")) env.put_file("soldier.dat", two_records());
    if (present("soldier.txt")) env.put_file("soldier.txt", "old report");
    if (present("soldier.cdf")) env.put_file("soldier.cdf", "old export");
    for (const FakeEnv::Fault& fault : c.faults) env.inject(fault);
    EXPECT_EQ(run_musters(env), c.status);
    const std::string line = std::string("\r\n") + c.message + " in module MUSTERS  at address ";
    EXPECT_NE(env.standard_output.find(line), std::string::npos) << env.standard_output;
    std::string lines = std::string("musters: ") + c.reason + "\n";
    if (c.hint != nullptr) lines += std::string("musters: hint: ") + c.hint + "\n";
    EXPECT_EQ(env.standard_error, lines);
  }
}

TEST(FailureMapping, OnlyTheRosterLowersTheAccessItAsksFor) {
  FakeEnv roster_refused;
  roster_refused.put_file("soldier.dat", two_records());
  roster_refused.inject(every(Operation::Open, "soldier.dat", Refusal::AccessDenied));
  run_musters(roster_refused);
  EXPECT_EQ(roster_refused.calls(Operation::Open, "soldier.dat"), 3);

  FakeEnv roster_busy;
  roster_busy.put_file("soldier.dat", two_records());
  roster_busy.inject(every(Operation::Open, "soldier.dat", Refusal::NoFreeHandle));
  run_musters(roster_busy);
  EXPECT_EQ(roster_busy.calls(Operation::Open, "soldier.dat"), 1);

  FakeEnv report_refused;
  report_refused.put_file("soldier.dat", two_records());
  report_refused.inject(every(Operation::Open, "soldier.txt", Refusal::AccessDenied));
  run_musters(report_refused);
  EXPECT_EQ(report_refused.calls(Operation::Open, "soldier.txt"), 1);
}

}  // namespace
}  // namespace musters
