// What each GetLastError() code means: the codes each Win32 file call can
// give, sorted as the Windows layer sorts them for that call. A code sorted
// for the wrong call (no space taken for a full directory in a write, a
// missing file for a missing directory in a creation) shows here; what
// each refusal then ends in is the failure rules'
// (tests/unit/runtime/failure_rules_test.cc).
#include <gtest/gtest.h>
#include <windows.h>

#include <span>

#include "platform/platform.h"
#include "support/code_sorting.h"

namespace musters {
namespace {

using platform::Refusal;
using CodeCase = testing::CodeCase<DWORD>;

using namespace testing::calls;

// clang-format off
const CodeCase CASES[] = {
    // CreateFileW of an existing file, and of a missing one (OPEN_ALWAYS).
    {ERROR_ACCESS_DENIED, "ACCESS_DENIED", {OPEN, CREATE}, Refusal::AccessDenied},
    {ERROR_SHARING_VIOLATION, "SHARING_VIOLATION", {OPEN}, Refusal::LockViolation},
    {ERROR_LOCK_VIOLATION, "LOCK_VIOLATION", {OPEN}, Refusal::LockViolation},
    {ERROR_WRITE_PROTECT, "WRITE_PROTECT", {OPEN, CREATE}, Refusal::WriteProtected},
    // The open after the creation finds it gone; a creation that finds the
    // file missing (a link into a missing folder) misses the folder.
    {ERROR_FILE_NOT_FOUND, "FILE_NOT_FOUND", {OPEN}, Refusal::FileNotFound},
    {ERROR_FILE_NOT_FOUND, "FILE_NOT_FOUND", {CREATE}, Refusal::PathNotFound},
    {ERROR_PATH_NOT_FOUND, "PATH_NOT_FOUND", {OPEN, CREATE}, Refusal::PathNotFound},
    {ERROR_DIRECTORY, "DIRECTORY", {OPEN, CREATE}, Refusal::PathNotFound},
    {ERROR_TOO_MANY_OPEN_FILES, "TOO_MANY_OPEN_FILES", {OPEN, CREATE}, Refusal::NoFreeHandle},
    {ERROR_NOT_ENOUGH_MEMORY, "NOT_ENOUGH_MEMORY", {OPEN, CREATE}, Refusal::Other},
    // No room for a new name is a full folder.
    {ERROR_DISK_FULL, "DISK_FULL", {CREATE}, Refusal::DirectoryFull},
    {ERROR_HANDLE_DISK_FULL, "HANDLE_DISK_FULL", {CREATE}, Refusal::DirectoryFull},
    {ERROR_CANNOT_MAKE, "CANNOT_MAKE", {CREATE}, Refusal::DirectoryFull},
    {ERROR_INVALID_NAME, "INVALID_NAME", {OPEN, CREATE}, Refusal::BadName},
    {ERROR_BAD_PATHNAME, "BAD_PATHNAME", {OPEN, CREATE}, Refusal::BadName},
    {ERROR_FILENAME_EXCED_RANGE, "FILENAME_EXCED_RANGE", {OPEN, CREATE}, Refusal::BadName},
    {ERROR_NO_UNICODE_TRANSLATION, "NO_UNICODE_TRANSLATION", {OPEN, CREATE}, Refusal::BadName},
    {ERROR_NOT_READY, "NOT_READY", {OPEN, CREATE}, Refusal::DeviceNotReady},
    {ERROR_NO_MEDIA_IN_DRIVE, "NO_MEDIA_IN_DRIVE", {OPEN, READ}, Refusal::DeviceNotReady},
    {ERROR_UNRECOGNIZED_MEDIA, "UNRECOGNIZED_MEDIA", {OPEN}, Refusal::MediaError},
    {ERROR_INVALID_DRIVE, "INVALID_DRIVE", {OPEN, CREATE}, Refusal::DeviceUnavailable},
    {ERROR_BAD_UNIT, "BAD_UNIT", {OPEN}, Refusal::DeviceUnavailable},
    {ERROR_DEV_NOT_EXIST, "DEV_NOT_EXIST", {OPEN, WRITE}, Refusal::DeviceUnavailable},
    {ERROR_GEN_FAILURE, "GEN_FAILURE", {OPEN, CLOSE}, Refusal::DeviceIo},
    // LockFileEx: held by another run; unable to hold it otherwise.
    {ERROR_LOCK_VIOLATION, "LOCK_VIOLATION", {HOLD}, Refusal::LockViolation},
    {ERROR_INVALID_PARAMETER, "INVALID_PARAMETER", {HOLD}, Refusal::Other},
    {ERROR_NOT_ENOUGH_MEMORY, "NOT_ENOUGH_MEMORY", {HOLD}, Refusal::Other},
    // ReadFile at an offset: a read is also a positioning.
    {ERROR_NEGATIVE_SEEK, "NEGATIVE_SEEK", {READ}, Refusal::BadPosition},
    {ERROR_INVALID_PARAMETER, "INVALID_PARAMETER", {READ}, Refusal::BadPosition},
    {ERROR_LOCK_VIOLATION, "LOCK_VIOLATION", {READ}, Refusal::LockViolation},
    {ERROR_CRC, "CRC", {READ}, Refusal::MediaError},
    {ERROR_SECTOR_NOT_FOUND, "SECTOR_NOT_FOUND", {READ, WRITE}, Refusal::MediaError},
    {ERROR_READ_FAULT, "READ_FAULT", {READ}, Refusal::DeviceIo},
    {ERROR_ACCESS_DENIED, "ACCESS_DENIED", {READ}, Refusal::AccessDenied},
    {ERROR_INVALID_HANDLE, "INVALID_HANDLE", {READ}, Refusal::Other},
    // SetEndOfFile, WriteFile and CloseHandle: no room for bytes is a full
    // disk.
    {ERROR_DISK_FULL, "DISK_FULL", {WRITE, CLOSE}, Refusal::DiskFull},
    {ERROR_HANDLE_DISK_FULL, "HANDLE_DISK_FULL", {WRITE}, Refusal::DiskFull},
    {ERROR_CANNOT_MAKE, "CANNOT_MAKE", {WRITE}, Refusal::Other},
    {ERROR_LOCK_VIOLATION, "LOCK_VIOLATION", {TRUNCATE, WRITE}, Refusal::LockViolation},
    {ERROR_WRITE_PROTECT, "WRITE_PROTECT", {TRUNCATE, WRITE}, Refusal::WriteProtected},
    {ERROR_WRITE_FAULT, "WRITE_FAULT", {WRITE}, Refusal::DeviceFault},
    {ERROR_IO_DEVICE, "IO_DEVICE", {TRUNCATE, WRITE, CLOSE}, Refusal::DeviceIo},
    {ERROR_ACCESS_DENIED, "ACCESS_DENIED", {TRUNCATE}, Refusal::AccessDenied},
    {ERROR_USER_MAPPED_FILE, "USER_MAPPED_FILE", {TRUNCATE}, Refusal::Other},
    {ERROR_INVALID_PARAMETER, "INVALID_PARAMETER", {WRITE}, Refusal::Other},
    {ERROR_BROKEN_PIPE, "BROKEN_PIPE", {WRITE}, Refusal::Other},
    {ERROR_INVALID_HANDLE, "INVALID_HANDLE", {TRUNCATE, WRITE, CLOSE}, Refusal::Other},
};
// clang-format on

TEST(SystemErrorSorting, EachCodeMeansTheRefusalOfTheCallThatGaveIt) {
  testing::expect_each_code(std::span<const CodeCase>(CASES));
}

}  // namespace
}  // namespace musters
