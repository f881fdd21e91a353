// What each GetLastError() code means to the user: the codes each Win32
// file call can give, sorted as the Windows layer sorts them, met by the
// channel operation that makes the call, and the failure the user is shown.
// A code sorted for the wrong operation (no space taken for a full
// directory in a write, a missing file for a missing directory in a
// creation) ends in the wrong failure here.
#include <gtest/gtest.h>
#include <windows.h>

#include <span>
#include <vector>

#include "platform/platform.h"
#include "support/refusal_rig.h"

namespace musters {
namespace {

using testing::CREATES;
using testing::Doing;
using testing::OPENS;
using testing::OUTPUT_OPENS;
using testing::RECORD_OPENS;
using testing::TRANSFERS;

using CodeCase = testing::CodeCase<DWORD>;

// clang-format off
const CodeCase CASES[] = {
    // CreateFileW of an existing file, and of a missing one (OPEN_ALWAYS).
    {ERROR_ACCESS_DENIED, "ACCESS_DENIED", OPENS, error::PATH_FILE_ACCESS_ERROR},
    {ERROR_SHARING_VIOLATION, "SHARING_VIOLATION", {Doing::OpenRecord, Doing::OpenOutput},
     error::PERMISSION_DENIED},
    {ERROR_LOCK_VIOLATION, "LOCK_VIOLATION", {Doing::OpenRecord, Doing::OpenOutput},
     error::PERMISSION_DENIED},
    {ERROR_WRITE_PROTECT, "WRITE_PROTECT", OPENS, error::PERMISSION_DENIED},
    // The open after the creation finds it gone; a creation that finds the
    // file missing (a link into a missing folder) misses the folder.
    {ERROR_FILE_NOT_FOUND, "FILE_NOT_FOUND", {Doing::ReopenRecord, Doing::ReopenOutput},
     error::FILE_NOT_FOUND},
    {ERROR_FILE_NOT_FOUND, "FILE_NOT_FOUND", CREATES, error::PATH_NOT_FOUND},
    {ERROR_PATH_NOT_FOUND, "PATH_NOT_FOUND", OPENS, error::PATH_NOT_FOUND},
    {ERROR_DIRECTORY, "DIRECTORY", OPENS, error::PATH_NOT_FOUND},
    {ERROR_TOO_MANY_OPEN_FILES, "TOO_MANY_OPEN_FILES", RECORD_OPENS, error::PATH_FILE_ACCESS_ERROR},
    {ERROR_TOO_MANY_OPEN_FILES, "TOO_MANY_OPEN_FILES", OUTPUT_OPENS, error::TOO_MANY_FILES},
    {ERROR_NOT_ENOUGH_MEMORY, "NOT_ENOUGH_MEMORY", RECORD_OPENS, error::PATH_FILE_ACCESS_ERROR},
    {ERROR_NOT_ENOUGH_MEMORY, "NOT_ENOUGH_MEMORY", OUTPUT_OPENS, error::TOO_MANY_FILES},
    // No room for a new name is a full folder, in either mode.
    {ERROR_DISK_FULL, "DISK_FULL", CREATES, error::TOO_MANY_FILES},
    {ERROR_HANDLE_DISK_FULL, "HANDLE_DISK_FULL", CREATES, error::TOO_MANY_FILES},
    {ERROR_CANNOT_MAKE, "CANNOT_MAKE", CREATES, error::TOO_MANY_FILES},
    {ERROR_INVALID_NAME, "INVALID_NAME", OPENS, error::BAD_FILE_NAME},
    {ERROR_BAD_PATHNAME, "BAD_PATHNAME", OPENS, error::BAD_FILE_NAME},
    {ERROR_FILENAME_EXCED_RANGE, "FILENAME_EXCED_RANGE", OPENS, error::BAD_FILE_NAME},
    {ERROR_NO_UNICODE_TRANSLATION, "NO_UNICODE_TRANSLATION", OPENS, error::BAD_FILE_NAME},
    {ERROR_NOT_READY, "NOT_READY", OPENS, error::DISK_NOT_READY},
    {ERROR_NO_MEDIA_IN_DRIVE, "NO_MEDIA_IN_DRIVE", {Doing::OpenRecord, Doing::Read},
     error::DISK_NOT_READY},
    {ERROR_UNRECOGNIZED_MEDIA, "UNRECOGNIZED_MEDIA", {Doing::OpenOutput}, error::DISK_MEDIA_ERROR},
    {ERROR_INVALID_DRIVE, "INVALID_DRIVE", OPENS, error::DEVICE_UNAVAILABLE},
    {ERROR_BAD_UNIT, "BAD_UNIT", {Doing::OpenRecord}, error::DEVICE_UNAVAILABLE},
    {ERROR_DEV_NOT_EXIST, "DEV_NOT_EXIST", {Doing::OpenOutput, Doing::Write},
     error::DEVICE_UNAVAILABLE},
    {ERROR_GEN_FAILURE, "GEN_FAILURE", {Doing::OpenRecord, Doing::CloseOutput},
     error::DEVICE_IO_ERROR},
    // LockFileEx: held by another run; unable to hold it otherwise.
    {ERROR_LOCK_VIOLATION, "LOCK_VIOLATION", {Doing::HoldOutput}, error::PERMISSION_DENIED},
    {ERROR_INVALID_PARAMETER, "INVALID_PARAMETER", {Doing::HoldOutput}, error::TOO_MANY_FILES},
    {ERROR_NOT_ENOUGH_MEMORY, "NOT_ENOUGH_MEMORY", {Doing::HoldOutput}, error::TOO_MANY_FILES},
    // ReadFile at an offset: a read is also a positioning.
    {ERROR_NEGATIVE_SEEK, "NEGATIVE_SEEK", {Doing::Read}, error::BAD_RECORD_NUMBER},
    {ERROR_INVALID_PARAMETER, "INVALID_PARAMETER", {Doing::Read}, error::BAD_RECORD_NUMBER},
    {ERROR_LOCK_VIOLATION, "LOCK_VIOLATION", {Doing::Read}, error::PERMISSION_DENIED},
    {ERROR_CRC, "CRC", {Doing::Read}, error::DISK_MEDIA_ERROR},
    {ERROR_SECTOR_NOT_FOUND, "SECTOR_NOT_FOUND", {Doing::Read, Doing::Write},
     error::DISK_MEDIA_ERROR},
    {ERROR_READ_FAULT, "READ_FAULT", {Doing::Read}, error::DEVICE_IO_ERROR},
    {ERROR_ACCESS_DENIED, "ACCESS_DENIED", {Doing::Read}, error::PATH_FILE_ACCESS_ERROR},
    {ERROR_INVALID_HANDLE, "INVALID_HANDLE", {Doing::Read}, error::PATH_FILE_ACCESS_ERROR},
    // SetEndOfFile, WriteFile and CloseHandle: no room for bytes is a full
    // disk.
    {ERROR_DISK_FULL, "DISK_FULL", {Doing::Write, Doing::CloseOutput}, error::DISK_FULL},
    {ERROR_HANDLE_DISK_FULL, "HANDLE_DISK_FULL", {Doing::Write}, error::DISK_FULL},
    {ERROR_CANNOT_MAKE, "CANNOT_MAKE", {Doing::Write}, error::PATH_FILE_ACCESS_ERROR},
    {ERROR_LOCK_VIOLATION, "LOCK_VIOLATION", {Doing::Empty, Doing::Write}, error::PERMISSION_DENIED},
    {ERROR_WRITE_PROTECT, "WRITE_PROTECT", {Doing::Empty, Doing::Write}, error::PERMISSION_DENIED},
    {ERROR_WRITE_FAULT, "WRITE_FAULT", {Doing::Write}, error::DEVICE_FAULT},
    {ERROR_IO_DEVICE, "IO_DEVICE", TRANSFERS, error::DEVICE_IO_ERROR},
    {ERROR_ACCESS_DENIED, "ACCESS_DENIED", {Doing::Empty}, error::PATH_FILE_ACCESS_ERROR},
    {ERROR_USER_MAPPED_FILE, "USER_MAPPED_FILE", {Doing::Empty}, error::PATH_FILE_ACCESS_ERROR},
    {ERROR_INVALID_PARAMETER, "INVALID_PARAMETER", {Doing::Write}, error::PATH_FILE_ACCESS_ERROR},
    {ERROR_BROKEN_PIPE, "BROKEN_PIPE", {Doing::Write}, error::PATH_FILE_ACCESS_ERROR},
    {ERROR_INVALID_HANDLE, "INVALID_HANDLE", TRANSFERS, error::PATH_FILE_ACCESS_ERROR},
};
// clang-format on

TEST(SystemErrorSorting, EachCodeEndsInTheFailureOfTheOperationThatMetIt) {
  testing::expect_each_code(std::span<const CodeCase>(CASES));
}

}  // namespace
}  // namespace musters
