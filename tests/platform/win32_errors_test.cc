// The Windows sorting of GetLastError() codes into refusals.
#include <gtest/gtest.h>
#include <windows.h>

#include <vector>

#include "platform/platform.h"
#include "support/fake_env.h"

namespace musters {
namespace {

using platform::Operation;
using platform::Refusal;
using platform::sort_system_error;
using testing::refusal_name;

// Checks a table of Windows error codes against the refusals that sort_system_error gives for
// them. Each row pairs a code with the operation that met it, since the same code can mean
// different things to an open, a create, a read or a write. One loop passes every row through the
// function and compares the refusals by name, so a new case needs only a new row.
struct SortCase {
  // DWORD is the type GetLastError() returns; the loop casts it to int for the call.
  DWORD code;
  // Spelled out by hand because the ERROR_ macros leave only a number behind; it serves the
  // failure message alone and must be kept in step with the code.
  const char* code_name;
  Operation operation;
  Refusal expected;
};

TEST(SystemErrorSorting, EachCodeMeansWhatTheOperationMakesOfIt) {
  // The key is code and operation together. ERROR_FILE_NOT_FOUND (2) is FileNotFound on Open, but
  // PathNotFound on Create, where the file's own absence is no obstacle and only its folder can be
  // missing. Likewise ERROR_INVALID_PARAMETER is BadPosition on Read and Other on Write. A pair
  // without a row here is not checked.
  const std::vector<SortCase> cases = {
      {ERROR_FILE_NOT_FOUND, "FILE_NOT_FOUND", Operation::Open, Refusal::FileNotFound},
      {ERROR_FILE_NOT_FOUND, "FILE_NOT_FOUND", Operation::Create, Refusal::PathNotFound},
      {ERROR_PATH_NOT_FOUND, "PATH_NOT_FOUND", Operation::Open, Refusal::PathNotFound},
      {ERROR_PATH_NOT_FOUND, "PATH_NOT_FOUND", Operation::Create, Refusal::PathNotFound},
      {ERROR_ACCESS_DENIED, "ACCESS_DENIED", Operation::Open, Refusal::AccessDenied},
      {ERROR_ACCESS_DENIED, "ACCESS_DENIED", Operation::Create, Refusal::AccessDenied},
      {ERROR_SHARING_VIOLATION, "SHARING_VIOLATION", Operation::Open, Refusal::LockViolation},
      {ERROR_LOCK_VIOLATION, "LOCK_VIOLATION", Operation::Read, Refusal::LockViolation},
      {ERROR_LOCK_VIOLATION, "LOCK_VIOLATION", Operation::Write, Refusal::LockViolation},
      {ERROR_WRITE_PROTECT, "WRITE_PROTECT", Operation::Open, Refusal::WriteProtected},
      {ERROR_WRITE_PROTECT, "WRITE_PROTECT", Operation::Write, Refusal::WriteProtected},
      {ERROR_NOT_READY, "NOT_READY", Operation::Open, Refusal::DeviceNotReady},
      {ERROR_CRC, "CRC", Operation::Read, Refusal::MediaError},
      {ERROR_SECTOR_NOT_FOUND, "SECTOR_NOT_FOUND", Operation::Write, Refusal::MediaError},
      {ERROR_WRITE_FAULT, "WRITE_FAULT", Operation::Write, Refusal::DeviceFault},
      {ERROR_READ_FAULT, "READ_FAULT", Operation::Read, Refusal::DeviceIo},
      {ERROR_GEN_FAILURE, "GEN_FAILURE", Operation::Close, Refusal::DeviceIo},
      {ERROR_INVALID_DRIVE, "INVALID_DRIVE", Operation::Open, Refusal::DeviceUnavailable},
      {ERROR_BAD_UNIT, "BAD_UNIT", Operation::Open, Refusal::DeviceUnavailable},
      {ERROR_TOO_MANY_OPEN_FILES, "TOO_MANY_OPEN_FILES", Operation::Open, Refusal::NoFreeHandle},
      // No space: for a new name the directory, for bytes the disk.
      {ERROR_DISK_FULL, "DISK_FULL", Operation::Create, Refusal::DirectoryFull},
      {ERROR_HANDLE_DISK_FULL, "HANDLE_DISK_FULL", Operation::Create, Refusal::DirectoryFull},
      {ERROR_DISK_FULL, "DISK_FULL", Operation::Write, Refusal::DiskFull},
      {ERROR_HANDLE_DISK_FULL, "HANDLE_DISK_FULL", Operation::Write, Refusal::DiskFull},
      {ERROR_DISK_FULL, "DISK_FULL", Operation::Close, Refusal::DiskFull},
      {ERROR_INVALID_NAME, "INVALID_NAME", Operation::Open, Refusal::BadName},
      {ERROR_FILENAME_EXCED_RANGE, "FILENAME_EXCED_RANGE", Operation::Create, Refusal::BadName},
      // A read is also a positioning.
      {ERROR_NEGATIVE_SEEK, "NEGATIVE_SEEK", Operation::Read, Refusal::BadPosition},
      {ERROR_INVALID_PARAMETER, "INVALID_PARAMETER", Operation::Read, Refusal::BadPosition},
      {ERROR_INVALID_PARAMETER, "INVALID_PARAMETER", Operation::Write, Refusal::Other},
      {ERROR_BROKEN_PIPE, "BROKEN_PIPE", Operation::Write, Refusal::Other},
      {ERROR_INVALID_HANDLE, "INVALID_HANDLE", Operation::Write, Refusal::Other},
      {ERROR_NOT_ENOUGH_MEMORY, "NOT_ENOUGH_MEMORY", Operation::Open, Refusal::Other},
  };
  // EXPECT, not ASSERT, lets the loop go on after a mismatch, so one run reports every row that
  // differs.
  for (const SortCase& c : cases) {
    // EXPECT_STREQ compares the characters, not the pointers, and prints both names on failure.
    // Two refusals are told apart only if refusal_name gives them different texts. The operation
    // appears in the message as its enumerator's number.
    EXPECT_STREQ(refusal_name(sort_system_error(static_cast<int>(c.code), c.operation)),
                 refusal_name(c.expected))
        << c.code_name << " in operation " << static_cast<int>(c.operation);
  }
}

}  // namespace
}  // namespace musters
